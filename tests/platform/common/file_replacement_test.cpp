// FileReplacement in a folder others may write: the file appears whole or not at all, and
// nothing planted at the temporary name is followed, waited on or written through.
#include "platform/common/file_replacement.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>

#include "support/temp_folder.h"

namespace catalogo {
namespace {

namespace fs = std::filesystem;

// The helpers take bare file names and resolve them inside the test's own temporary folder.
// write() replaces what a file held before.
class FileReplacementTest : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return (folder_.path() / name).string(); }
  void write(const std::string& name, const std::string& text) const { std::ofstream(path(name)) << text; }
  std::string text(const std::string& name) const { return testing::read_file(path(name)); }

  testing::TempFolder folder_{"catalogo-replace"};
};

// Output goes to the target's name plus ".part" until commit() puts that file in the target's
// place, so a reader of the target sees the old content or the complete new one.
TEST_F(FileReplacementTest, TheTargetAppearsWholeOnlyOnCommitWithTheSeekedHeader) {
  write("salida.dbf", "old");
  {
    // The inner block makes the destructor run before the last checks, which shows that it leaves
    // a committed file alone.
    FileReplacement file(path("salida.dbf"));
    file.stream() << "0000 and a body longer than the header";
    // Seeking back overwrites without truncating: "HEAD" takes the place of the four characters
    // "0000" and the body after it stays.
    file.stream().seekp(0);
    file.stream() << "HEAD";
    EXPECT_EQ(text("salida.dbf"), "old");
    file.commit();
  }
  EXPECT_EQ(text("salida.dbf"), "HEAD and a body longer than the header");
  EXPECT_FALSE(fs::exists(path("salida.dbf.part")));
}

TEST_F(FileReplacementTest, ALargeFileGoesThroughTheBufferWhole) {
  const std::string line(1000, 'x');
  {
    FileReplacement file(path("grande.csv"));
    for (int i = 0; i < 500; ++i) file.stream() << line << '\n';
    file.commit();
  }
  // Each line is 1000 characters and a newline, so 500 lines make 500,500 bytes.
  EXPECT_EQ(fs::file_size(path("grande.csv")), 500u * 1001u);
}

// Many buffers' worth, each byte where it was written, and a header seeked to and written
// last over the start (as a DBF's record count is).
TEST_F(FileReplacementTest, ManyBuffersKeepEveryByteInOrderAndTheHeaderSeekedLast) {
  std::string expected;
  // Multiples of 7919 keep the text from repeating, so a lost or swapped block would show. The
  // size, 321 bytes over 5 MiB, leaves a partly filled block at the end.
  for (int i = 0; expected.size() < (std::size_t{5} << 20) + 321; ++i) {
    expected += std::to_string(i * 7919) + (i % 13 == 0 ? "\n" : ",");
  }
  {
    FileReplacement file(path("grande.dbf"));
    // Pieces of 4093 bytes do not line up with blocks whose size is a power of two, so writes also
    // fall across their edges.
    for (std::size_t at = 0; at < expected.size(); at += 4093) file.stream() << expected.substr(at, 4093);
    file.stream().seekp(4);
    file.stream() << "HEAD";
    file.commit();
  }
  expected.replace(4, 4, "HEAD");
  // Comparing inside EXPECT_TRUE keeps a failure from printing both texts of five megabytes.
  EXPECT_TRUE(text("grande.dbf") == expected) << "the file differs from what was written";
}

// A write the file system refuses (here the process's file-size limit) fails the flush with
// the system's reason, and nothing is left, however many buffers went before.
TEST_F(FileReplacementTest, AWriteTheFileSystemRefusesFailsTheFlushAndLeavesNoFile) {
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  // By default SIGXFSZ ends the process, so it has to be ignored before the limit is lowered.
  const auto ignored = std::signal(SIGXFSZ, SIG_IGN);  // the refusal comes as EFBIG
  rlimit limit = before;
  // Only the soft limit is lowered, to 3 MiB. The hard limit stays as it was, which lets an
  // ordinary process raise the soft one again afterwards.
  limit.rlim_cur = 3 << 20;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  // The error text is kept here and checked only after the limit and the signal handler, which
  // apply to the whole process, have been put back.
  std::string failure;
  {
    FileReplacement file(path("salida.csv"));
    const std::string line(999, 'x');
    // These 8,000,000 bytes run well past the limit. The loop is outside the try, so a refused
    // write must not throw from the stream: the error is expected from flush().
    for (int i = 0; i < 8000; ++i) file.stream() << line << '\n';
    try {
      file.flush();
    } catch (const FileWriteError& error) {
      failure = error.what();
    }
  }
  ::setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, ignored);
  EXPECT_EQ(failure, path("salida.csv.part") + ": cannot be written: " + std::strerror(EFBIG));
  EXPECT_FALSE(fs::exists(path("salida.csv.part")));
  EXPECT_FALSE(fs::exists(path("salida.csv")));
}

TEST_F(FileReplacementTest, WithoutCommitNothingIsLeftAndTheTargetIsAsItWas) {
  write("salida.csv", "old");
  {
    FileReplacement file(path("salida.csv"));
    file.stream() << "half";
    // Flushing the stream does not publish anything. It is the destructor, running without a
    // commit, that removes the temporary file.
    file.stream().flush();
    EXPECT_TRUE(fs::exists(path("salida.csv.part")));
  }
  EXPECT_FALSE(fs::exists(path("salida.csv.part")));
  EXPECT_EQ(text("salida.csv"), "old");
}

TEST_F(FileReplacementTest, ALinkAtTheTargetIsReplacedNotWrittenThrough) {
  write("victima.txt", "mine");
  // The target is a link to another file. Opening it for writing would change that file, whereas
  // the commit replaces the link itself with a regular file.
  fs::create_symlink(path("victima.txt"), path("salida.csv"));
  FileReplacement file(path("salida.csv"));
  file.stream() << "exported";
  file.commit();
  EXPECT_EQ(text("victima.txt"), "mine");
  EXPECT_FALSE(fs::is_symlink(path("salida.csv")));
  EXPECT_EQ(text("salida.csv"), "exported");
}

TEST_F(FileReplacementTest, TheModeIsWhatTheUmaskLeaves) {
  // A new file asks for 0666 and the umask takes bits away: 0022 leaves 0644, 0002 leaves 0664 and
  // 0077 leaves 0600. From the second round on the target already exists, so this also shows that
  // the mode does not come from the file being replaced.
  for (mode_t mask : {0022, 0002, 0077}) {
    const mode_t old = ::umask(mask);
    {
      FileReplacement file(path("salida.csv"));
      // Nothing was written, yet a commit still creates the target, as an empty file.
      file.commit();
    }
    ::umask(old);
    struct stat status {};
    ASSERT_EQ(::stat(path("salida.csv").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask) << std::oct << mask;
  }
}

// Whatever stands at the temporary name is refused by name and left alone, and so is the
// file a link there points to; a FIFO is never opened, so nothing waits for a reader.
TEST_F(FileReplacementTest, AnythingPlantedAtTheTemporaryNameIsRefusedAndLeftAlone) {
  // The kind is compared word for word with the error text, so it must match the wording
  // FileReplacement uses.
  struct Plant {
    const char* kind;
    std::function<void(const std::string&)> make;
  };
  const std::string victim = path("victima.txt");
  // Both links must be refused, the one to an existing file and the dangling one. A creating open
  // that followed the dangling link would make the file it names.
  const Plant plants[] = {
      {"a symbolic link", [&](const std::string& at) { fs::create_symlink(victim, at); }},
      {"a symbolic link", [&](const std::string& at) { fs::create_symlink(path("no-such-file"), at); }},
      {"a FIFO", [](const std::string& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0); }},
      {"a folder", [](const std::string& at) { fs::create_directory(at); }},
      {"a file", [](const std::string& at) { std::ofstream(at) << "left by another export"; }},
  };
  for (const Plant& plant : plants) {
    SCOPED_TRACE(plant.kind);
    write("victima.txt", "mine");
    const std::string target = path("salida.csv");
    const std::string temporary = target + ".part";
    plant.make(temporary);
    try {
      FileReplacement file(target);
      // Reached only if the constructor did not throw. The refusal has to come there, before the
      // caller can write anything.
      ADD_FAILURE() << "the planted name was opened";
    } catch (const FileWriteError& error) {
      EXPECT_EQ(std::string(error.what()), temporary + ": " + plant.kind +
                                               " is already there; nothing was written (remove it if no other "
                                               "export is writing " +
                                               target + ", then try again)");
    }
    EXPECT_EQ(text("victima.txt"), "mine");
    EXPECT_FALSE(fs::exists(target));
    // symlink_status looks at the link itself. With the path alone, exists() would follow the
    // dangling link and report that nothing is there.
    EXPECT_TRUE(fs::exists(fs::symlink_status(temporary)));
    // Clears the name for the next plant. For a link this removes the link and not the file it
    // points to.
    fs::remove_all(temporary);
  }
}

TEST_F(FileReplacementTest, AFailedRenameSaysSoAndLeavesNoTemporaryFile) {
  // A folder that is not empty stands at the target, so a file cannot be renamed over it.
  fs::create_directories(path("salida.csv/ocupada"));
  FileReplacement file(path("salida.csv"));
  file.stream() << "exported";
  EXPECT_THROW(file.commit(), FileWriteError);
  // The object is still alive here, so it is the failed commit() that removed the temporary file,
  // not the destructor.
  EXPECT_FALSE(fs::exists(path("salida.csv.part")));
  EXPECT_TRUE(fs::is_directory(path("salida.csv/ocupada")));
}

TEST_F(FileReplacementTest, AFolderThatIsNotThereIsNamedInTheError) {
  try {
    FileReplacement file(path("no-hay/salida.csv"));
    ADD_FAILURE() << "created in a missing folder";
  } catch (const FileWriteError& error) {
    // The error names the ".part" path, because that is the file the constructor tries to create,
    // and ends with the system's reason.
    EXPECT_EQ(std::string(error.what()),
              path("no-hay/salida.csv.part") + ": cannot be created: No such file or directory");
  }
}

}  // namespace
}  // namespace catalogo
