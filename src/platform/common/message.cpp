/*
 * Builds messages as trees and turns them into text. render() walks a tree depth first: a node
 * without an id is its own text followed by its children, while a node with one has its rendered
 * children put into the translated id by filled(). english() is the same walk with callables that
 * translate nothing.
 */
#include "platform/common/message.h"

#include <utility>

namespace catalogo {

Message Message::of(const char* id, std::vector<Message> arguments) {
  Message message;
  // Only the pointer is kept, so the id must outlive the message and its copies, as a string
  // literal does.
  message.id_ = id;
  message.arguments_ = std::move(arguments);
  return message;
}

Message Message::counted(const char* singular, const char* plural, std::int64_t n, std::vector<Message> arguments) {
  Message message = of(singular, std::move(arguments));
  message.plural_ = plural;
  message.count_ = n;
  return message;
}

std::string Message::render(const Translate& translate, const Value& value) const {
  if (id_ == nullptr) {
    std::string text = value(text_);
    for (const auto& next : arguments_) text += next.render(translate, value);
    return text;
  }
  std::vector<std::string> arguments;
  arguments.reserve(arguments_.size());
  for (const auto& argument : arguments_) arguments.push_back(argument.render(translate, value));
  return filled(translate(id_, plural_, count_), arguments);
}

std::string Message::english() const {
  return render([](const char* singular, const char* plural,
                   std::int64_t n) { return std::string(plural != nullptr && n != 1 ? plural : singular); },
                [](const std::string& text) { return text; });
}

Message operator+(Message first, Message next) {
  // Without an id, arguments are simply shown in turn, so `next` can join them. With an id they
  // fill placeholders, and an added one would not show, so both go under a new node.
  if (first.id_ == nullptr) {
    first.arguments_.push_back(std::move(next));
    return first;
  }
  Message both;
  both.arguments_ = {std::move(first), std::move(next)};
  return both;
}

std::string filled(std::string text, const std::vector<std::string>& arguments) {
  // One pass, so that a value holding "{2}" is shown as it is.
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto close = text[at] == '{' ? text.find('}', at) : std::string::npos;
    std::size_t number = 0;
    bool digits = close != std::string::npos && close > at + 1;
    for (std::size_t i = at + 1; digits && i < close; ++i) {
      digits = text[i] >= '0' && text[i] <= '9';
      number = number * 10 + static_cast<std::size_t>(text[i] - '0');
    }
    // A number with no argument, such as "{0}", stays as written: just the brace is copied and the
    // scan goes on after it.
    if (digits && number >= 1 && number <= arguments.size()) {
      out += arguments[number - 1];
      at = close + 1;
    } else {
      out += text[at++];
    }
  }
  return out;
}

}  // namespace catalogo
