// FileReplacement: a file written beside its target, under the target's name with ".part"
// added, and moved onto the target only when complete, so a reader never sees half a file
// and a failed write leaves none. The folder may be shared with other users (an office folder
// every member can write): the temporary name is created anew, never opened when something
// stands there already, never through a link, and only as a regular file, so a link, FIFO or
// folder planted there cannot redirect the write or make it wait. Relies on POSIX calls only.
#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "platform/common/message.h"

namespace catalogo {

// A file that cannot be written, or a temporary name that something already holds. The
// message names the file and says why.
class FileWriteError : public MessageError {
 public:
  using MessageError::MessageError;
};

class FileReplacement {
 public:
  // Creates `target` + ".part", empty, with the mode the umask leaves of 0666. Throws
  // FileWriteError when anything is already at that name (saying what it is and to remove
  // it) or when it cannot be created.
  explicit FileReplacement(std::string target);
  // Removes the temporary file unless commit() has moved it into place.
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // The temporary file as a stream (seekable, for headers written last).
  std::ostream& stream();
  const std::string& temporary_path() const { return temporary_; }
  // The errno of the first write of stream()'s bytes that failed; 0 while none has.
  int write_error() const;

  // Hands what stream() holds to the file, for a reader of the temporary file before
  // commit(). Throws FileWriteError when it cannot be written; the temporary file is then
  // removed.
  void flush();

  // Flushes, writes through to the disk and renames the file onto the target (replacing a
  // link there, never writing through it). REQUIRES: not committed yet. Throws
  // FileWriteError when any step fails; the temporary file is then removed and the target
  // left as it was.
  void commit();

 private:
  class Buffer;

  // Closes and removes the temporary file.
  void discard();
  [[noreturn]] void fail(const Message& what, int error);

  std::string target_;
  std::string temporary_;
  int descriptor_ = -1;
  bool committed_ = false;
  std::unique_ptr<Buffer> buffer_;
  std::unique_ptr<std::ostream> stream_;
};

}  // namespace catalogo
