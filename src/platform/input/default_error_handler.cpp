/*
 * Settles a RuntimeError as an ErrorAction or a thrown ProgramQuit. handle first tests the silent
 * cases, then calls ask, which draws the box, loops on keys and restores the screen before it
 * returns an index. choices builds the list for both handle and ask from the same ErrorInfo, so
 * that index names the same option in each. Only Quit goes on to the call chain, the clock and the
 * log.
 */
#include "platform/input/default_error_handler.h"

#include <algorithm>
#include <cctype>

#include "platform/input/wait.h"
#include "platform/terminal/key_codes.h"

namespace catalogo {
namespace {

constexpr int kOsSharingViolation = 32;
constexpr const char* kBoxColour = "W+/R";
constexpr std::uint8_t kChosenAttr = 0x70;  // black on white

// "app/catbrow.cpp" from the compiler's path of the source file.
std::string module_name(const std::string& file) {
  const auto at = file.rfind("src/");
  // The last src/ counts, so a parent folder of that name is not taken for the source root.
  return at == std::string::npos ? file : file.substr(at + 4);
}

std::string site_text(const CallSite& site) {
  return site.routine + "(" + std::to_string(site.line) + ") in " + module_name(site.module);
}

}  // namespace

DefaultErrorHandler::DefaultErrorHandler(Console& console, Keyboard& keyboard, const Variables& variables,
                                         const Clock& clock, ErrorLog log, BoxPainter paint_box)
    : console_(console),
      keyboard_(keyboard),
      variables_(variables),
      clock_(clock),
      log_(std::move(log)),
      paint_box_(std::move(paint_box)) {}

std::vector<std::string> DefaultErrorHandler::message_lines(const ErrorInfo& info) {
  std::vector<std::string> lines{RuntimeError::first_line(info)};
  if (info.os_code != 0) lines.push_back("(DOS Error " + std::to_string(info.os_code) + ")");
  return lines;
}

std::vector<std::string> DefaultErrorHandler::choices(const ErrorInfo& info) {
  // Quit is unconditional, so the list is never empty. ask picks by first letter and handle
  // compares whole words, so a new option needs its own capital initial and a branch in handle.
  std::vector<std::string> list{"Quit"};
  if (info.can_retry) list.emplace_back("Retry");
  if (info.can_default) list.emplace_back("Default");
  return list;
}

Message DefaultErrorHandler::report(const ErrorInfo& info, const std::vector<CallSite>& chain) {
  std::string text;
  for (const auto& line : message_lines(info)) text += line + "\n";
  text += "\n";
  for (std::size_t i = 0; i < chain.size(); ++i) {
    CallSite site = chain[i];
    // Only file and line come from the error; the routine name stays the chain's, and an empty
    // chain gives no "Error at" line.
    if (i == 0 && info.where.line() != 0) {
      site = CallSite{site.routine, info.where.file_name(), static_cast<int>(info.where.line())};
    }
    text += i == 0 ? "Error at " + site_text(site) + ":\n" : "Called from : " + site_text(site) + "\n";
  }
  if (info.detail.empty()) return text;
  return Message(text) + msg("Detail: {1}", {info.detail}) + Message("\n");
}

ErrorAction DefaultErrorHandler::handle(const RuntimeError& error) {
  const ErrorInfo& info = error.info();
  if (info.kind == ErrorKind::Open && info.os_code == kOsSharingViolation && info.can_default) {
    neterr_ = true;
    return ErrorAction::Default;
  }
  if (info.kind == ErrorKind::Lock && info.can_retry) return ErrorAction::Retry;
  if (info.kind == ErrorKind::DivideByZero && info.can_default) return ErrorAction::Default;

  const std::string chosen = choices(info)[ask(info)];
  if (chosen == "Retry") return ErrorAction::Retry;
  if (chosen == "Default") return ErrorAction::Default;
  const Message text = report(info, variables_.call_chain());
  // Appended before the throw, so that the message can name the file written; the log takes the
  // English text.
  const auto log = log_.append(clock_.now(), text.english());
  throw ProgramQuit(text + (log ? msg("Error log: {1}", {log->string()}) : msg("Error log: could not be written")) +
                    Message("\n"));
}

std::size_t DefaultErrorHandler::ask(const ErrorInfo& info) {
  const auto lines = message_lines(info);
  const auto options = choices(info);
  std::string buttons;
  std::vector<int> offsets;
  for (const auto& option : options) {
    if (!buttons.empty()) buttons += "  ";
    // With all three options the offsets are 0, 8 and 17.
    offsets.push_back(static_cast<int>(buttons.size()));
    buttons += " " + option + " ";
  }
  int width = static_cast<int>(buttons.size());
  for (const auto& line : lines) width = std::max(width, static_cast<int>(line.size()));
  // The 37 characters of "Error ADSCDX/1234  Open error: CATCUE" give a width of 41 and, with
  // MAXCOL() at 79, left 19 and right 59.
  width = std::min(width + 4, console_.MAXCOL() - 1);  // two columns of frame and margin each side
  // Four rows besides the text: two of frame, a blank one and the buttons.
  const int height = static_cast<int>(lines.size()) + 4;
  const int left = (console_.MAXCOL() + 1 - width) / 2;
  const int top = 8;
  const int right = left + width - 1;
  const int bottom = top + height - 1;

  // Everything the box and its shadow cover comes back afterwards, as do colour and cursor.
  const std::string under = console_.SAVESCREEN(top, left, bottom + 1, right + 2);
  const std::string colour = console_.SETCOLOR();
  const int cursor = console_.SETCURSOR(kCursorNone);

  paint_box_(console_, top, left, bottom, right, kBoxColour);
  console_.SETCOLOR(kBoxColour);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int row = top + 1 + static_cast<int>(i);
    // Cut to the inner width, so a long message cannot run over the frame.
    console_.say(row, left + 2, lines[i].substr(0, static_cast<std::size_t>(width - 4)));
  }
  const int button_row = bottom - 1;
  const int button_left = left + (width - static_cast<int>(buttons.size())) / 2;
  std::size_t current = 0;
  // One past the last index stands for no choice yet.
  std::size_t choice = options.size();
  while (choice == options.size()) {
    // Redrawing the whole row first takes the highlight off the option left behind.
    console_.write_at(button_row, button_left, buttons, console_.standard_attr());
    console_.write_at(button_row, button_left + offsets[current], " " + options[current] + " ", kChosenAttr);
    const int key = keyboard_.wait_key();
    if (run_key_handler(key)) continue;
    if (key == key::kLeft && current > 0) --current;
    if (key == key::kRight && current + 1 < options.size()) ++current;
    if (key == key::kHome) current = 0;
    if (key == key::kEnd) current = options.size() - 1;
    if (key == key::kEnter) choice = current;
    // The range keeps std::toupper to values it is defined for; r becomes R and picks Retry when
    // it is offered.
    for (std::size_t i = 0; i < options.size() && key > 0 && key < 256; ++i) {
      if (std::toupper(key) == options[i][0]) choice = i;
    }
  }

  console_.RESTSCREEN(top, left, bottom + 1, right + 2, under);
  console_.SETCOLOR(colour);
  console_.SETCURSOR(cursor);
  return choice;
}

}  // namespace catalogo
