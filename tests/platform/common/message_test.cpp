// A message held as its id and arguments: rendered in English as the id filled in, and in
// another language through the translation it is given, plural forms by the count, values
// as they are (or converted), messages within messages translated too.
#include "platform/common/message.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace catalogo {
namespace {

// A small Spanish catalogue, and values shown in capitals so their conversion shows.
std::string spanish(const Message& message) {
  static const std::map<std::string, std::string> catalogue = {
      {"{1}, line {2}: {3}", "{1}, línea {2}: {3}"},
      {"{1} is not a number", "{1} no es un número"},
      {"{1} account", "{1} cuenta"},
      {"{1} accounts", "{1} cuentas"},
  };
  return message.render(
      [](const char* singular, const char* plural, std::int64_t n) {
        const char* id = plural != nullptr && n != 1 ? plural : singular;
        const auto found = catalogue.find(id);
        return found == catalogue.end() ? std::string(id) : found->second;
      },
      [](const std::string& text) {
        std::string upper = text;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return upper;
      });
}

TEST(Message, RendersInEnglishAndThroughATranslation) {
  const Message nested = msg("{1}, line {2}: {3}", {"a.csv", "6", msg("{1} is not a number", {"\"x\""})});
  const struct {
    Message message;
    std::string english;
    std::string translated;
  } cases[] = {
      {nested, "a.csv, line 6: \"x\" is not a number", "A.CSV, línea 6: \"X\" no es un número"},
      {msg_count("{1} account", "{1} accounts", 1, {"1"}), "1 account", "1 cuenta"},
      {msg_count("{1} account", "{1} accounts", 2, {"2"}), "2 accounts", "2 cuentas"},
      {msg_count("{1} account", "{1} accounts", 0, {"0"}), "0 accounts", "0 cuentas"},
      // A value that looks like a mark is shown as it is, not filled in again.
      {msg("{1} is not a number", {"{1}{2}"}), "{1}{2} is not a number", "{1}{2} no es un número"},
      // An id without a Spanish form stays English; a missing argument leaves its mark.
      {msg("{1}, line {2}: {3}", {"b.csv"}), "b.csv, line {2}: {3}", "B.CSV, línea {2}: {3}"},
      {Message("place: ") + msg("{1} is not a number", {"y"}), "place: y is not a number", "PLACE: Y no es un número"},
      {msg("{1} is not a number", {"1"}) + Message("; ") + msg("{1} is not a number", {"2"}),
       "1 is not a number; 2 is not a number", "1 no es un número; 2 no es un número"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.english);
    EXPECT_EQ(c.message.english(), c.english);
    EXPECT_EQ(spanish(c.message), c.translated);
  }
  EXPECT_TRUE(Message().empty());
  EXPECT_FALSE(Message("x").empty());
}

TEST(Message, AnErrorCarriesItsMessageAndSaysItInEnglish) {
  const MessageError error(msg("{1} is not a number", {"z"}));
  EXPECT_STREQ(error.what(), "z is not a number");
  EXPECT_EQ(spanish(error.message()), "Z no es un número");
}

}  // namespace
}  // namespace catalogo
