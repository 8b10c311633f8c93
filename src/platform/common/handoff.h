// Handoff: things given by one thread to another in order, a few at a time: put() waits
// while `waiting` are not taken yet, so that memory stays bounded whatever the whole. The
// giver closes it after the last; the taker may leave early, and the giver's next put() then
// says so. Relies on the standard thread library only.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace catalogo {

template <class T>
class Handoff {
 public:
  explicit Handoff(std::size_t waiting) : waiting_(waiting) {}

  // Waits for room; false (the thing dropped) once the taker has left.
  bool put(T&& thing) {
    std::unique_lock<std::mutex> hold(mutex_);
    changed_.wait(hold, [&] { return left_ || things_.size() < waiting_; });
    if (left_) return false;
    things_.push_back(std::move(thing));
    hold.unlock();
    changed_.notify_all();
    return true;
  }

  // The next thing, waiting for it; nullopt once the giver has closed and all are taken.
  std::optional<T> take() {
    std::unique_lock<std::mutex> hold(mutex_);
    changed_.wait(hold, [&] { return closed_ || !things_.empty(); });
    if (things_.empty()) return std::nullopt;
    T thing = std::move(things_.front());
    things_.pop_front();
    hold.unlock();
    changed_.notify_all();
    return thing;
  }

  // The giver's end: nothing is put after.
  void close() {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      closed_ = true;
    }
    changed_.notify_all();
  }

  // The taker's end: what waits is dropped, and every put() from now on is refused.
  void leave() {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      left_ = true;
      things_.clear();
    }
    changed_.notify_all();
  }

 private:
  const std::size_t waiting_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<T> things_;
  bool closed_ = false;
  bool left_ = false;
};

}  // namespace catalogo
