// A message a user reads, held as its id and arguments until the command line renders it in
// the user's language (interchange/messages.h): the layers that meet a fault raise one and
// never translate. The id is the English text with {1}, {2} … where the arguments go (the id
// that the Spanish catalogue translates); an argument is a value shown as it is or a message
// of its own; a message that counts something carries its plural id and the count.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace catalogo {

class Message {
 public:
  Message() = default;
  // A value shown as it is (a file name, an account number, a quoted value).
  Message(std::string text) : text_(std::move(text)) {}  // NOLINT(google-explicit-constructor)
  Message(const char* text) : text_(text) {}             // NOLINT(google-explicit-constructor)

  // The message `id`, its {1}, {2} … filled by `arguments`.
  static Message of(const char* id, std::vector<Message> arguments = {});
  // The same for a count `n`: `singular` or `plural` as the language's rule for n says.
  static Message counted(const char* singular, const char* plural, std::int64_t n, std::vector<Message> arguments = {});

  // The text of the message in a language: `translate` gives the form of an id (for a count,
  // of the singular and plural ids at n); `value` the form of a value shown as it is.
  using Translate = std::function<std::string(const char* singular, const char* plural, std::int64_t n)>;
  using Value = std::function<std::string(const std::string& text)>;
  std::string render(const Translate& translate, const Value& value) const;
  // The message in English, its values as they are (for logs and what()).
  std::string english() const;

  bool empty() const { return id_ == nullptr && text_.empty() && arguments_.empty(); }

  // This message followed by `next`, as one.
  friend Message operator+(Message first, Message next);

 private:
  const char* id_ = nullptr;  // nullptr: text_, then the arguments in turn
  const char* plural_ = nullptr;
  std::int64_t count_ = 0;
  std::string text_;
  std::vector<Message> arguments_;
};

// Short names for the two kinds of message, as the layers raise them.
inline Message msg(const char* id, std::vector<Message> arguments = {}) {
  return Message::of(id, std::move(arguments));
}
inline Message msg_count(const char* singular, const char* plural, std::int64_t n,
                         std::vector<Message> arguments = {}) {
  return Message::counted(singular, plural, n, std::move(arguments));
}

// `id` as it is: marks a message id held in a table or a field, translated where it is used.
constexpr const char* message_id(const char* id) { return id; }

// The two ids of a message that counts, as they are (held in a table, like message_id).
struct PluralIds {
  const char* singular;
  const char* plural;
};
constexpr PluralIds plural_ids(const char* singular, const char* plural) { return {singular, plural}; }

// `text` with its {1}, {2} … replaced by `arguments`.
std::string filled(std::string text, const std::vector<std::string>& arguments);

// A typed error that carries its message: what() is the English, message() is rendered in the
// user's language where the error is caught.
class MessageError : public std::runtime_error {
 public:
  explicit MessageError(Message message) : std::runtime_error(message.english()), message_(std::move(message)) {}
  const Message& message() const { return message_; }

 private:
  Message message_;
};

}  // namespace catalogo
