// The error log the default error handler appends to when the user quits: a plain text file,
// one entry per Quit with the date, the time, the message and the call chain. It goes to
// "catalogo-error.log" in the current folder, or under the state folder
// ($XDG_STATE_HOME/catalogo, else ~/.local/state/catalogo) when the current folder cannot be
// written. Holds no secrets: the entries carry only what the message box showed. A link, a
// FIFO or anything else but a regular file in the log's place is passed over (the next
// folder takes the entry); a new log is made readable by its user only.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/clock/clock.h"

namespace catalogo {

class ErrorLog {
 public:
  // The folders to try, in order: the current folder, then the state folder.
  ErrorLog(std::filesystem::path working_folder, std::filesystem::path state_folder);

  // The log of a process: the current folder and the user's state folder from the
  // environment.
  static ErrorLog for_process();

  // Appends an entry stamped with `when`. Returns the file written, or nullopt when neither
  // folder could take it (the report is still shown on the screen).
  std::optional<std::filesystem::path> append(const LocalDateTime& when, const std::string& report) const;

 private:
  std::filesystem::path working_folder_;
  std::filesystem::path state_folder_;
};

}  // namespace catalogo
