// The entry field (__GET): a text of fixed width at a screen position, bound to a value it
// reads when the edit starts and writes back when the edit ends with a storing key. It holds
// its edit buffer and editing position and carries out the editing keys; moving between
// fields, the insert mode and the cursor belong to the read loop (read_modal.h). Relies on
// the console for drawing and on the colour setting in force when the field is created.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/console/console.h"
#include "platform/store/work_area.h"

namespace catalogo {

// What a field edits: read its value, write a new one.
struct GetBinding {
  std::function<std::string()> get;
  std::function<void(const std::string&)> set;
};

// A text the caller owns. REQUIRES: `text` outlives the field.
GetBinding bind_text(std::string& text);
// A field of the current record of `area`, at its full width; writing it is a FIELDPUT,
// so the caller holds the record's lock. REQUIRES: `area` outlives the entry field.
GetBinding bind_field(WorkArea& area, const std::string& field);

// The characters a field takes: any, or the digits only (as a picture of 9s takes them).
enum class Accepts { Anything, Digits };

class Get {
 public:
  // __GET: a field at the console's cursor position, as wide as the bound value's text now,
  // drawn in the enhanced colour while edited and in the unselected colour otherwise, both
  // taken from the colour setting in force now. Nothing is drawn until DISPLAY.
  // REQUIRES: `console` outlives the field.
  Get(Console& console, std::string name, GetBinding binding, Accepts accepts = Accepts::Anything);

  const std::string& NAME() const { return name_; }
  int ROW() const { return row_; }
  int COL() const { return col_; }
  int width() const { return static_cast<int>(buffer_.size()); }
  bool HASFOCUS() const { return focus_; }
  // The edit buffer: the text shown while the field is edited.
  const std::string& BUFFER() const { return buffer_; }
  // The editing position, 0 … width() - 1.
  int position() const { return pos_; }
  // Something was typed or deleted since the edit started.
  bool CHANGED() const { return changed_; }

  // Shows the edit buffer in the enhanced colour while the field is edited, the bound value
  // in the unselected colour otherwise. The cursor is not moved.
  Get& DISPLAY();

  // Starts (or starts again) the edit: the bound value, padded or cut to the width, becomes
  // the buffer and the value Esc and Ctrl+U give back; the position is the first.
  void SETFOCUS();
  // Ends the edit and shows the field as not edited: its bound value, so that an edit ended
  // without ASSIGN (Esc) shows the value it started with.
  void KILLFOCUS();
  // Writes the buffer into the bound value when something was typed or deleted.
  void ASSIGN();

  // Carries out an editing key: a character (32-255 except 127, digits only in a field that
  // takes only them) typed over or into the text (`insert`), the moves within the field and
  // the deletions. True when the key was a
  // character typed into the last position, which ends the field. Other keys do nothing.
  // REQUIRES: HASFOCUS().
  bool edit(int key, bool insert);

 private:
  void type(char ch, bool insert);
  void erase(int from, int to);  // removes [from, to), blanks coming in at the end
  void word_left();
  void word_right();
  void end();
  int text_end() const;  // the position after the last non-blank character, 0 when all blank

  Console* console_;
  std::string name_;
  GetBinding binding_;
  Accepts accepts_;
  int row_;
  int col_;
  std::uint8_t enhanced_;
  std::uint8_t unselected_;
  std::string buffer_;
  std::string original_;
  int pos_ = 0;
  bool focus_ = false;
  bool changed_ = false;
  bool clear_on_type_ = false;  // after Ctrl+U the next character typed blanks the field first
};

// GETLIST: the fields a read loop goes through, in order.
using GetList = std::vector<Get>;

}  // namespace catalogo
