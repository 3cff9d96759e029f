/*
 * Tests the platform layer's files, clock, serial port, pseudo-terminal and program folder,
 * running the disk implementation and the in-memory fake MemoryFiles against the same
 * expectations. The DiskFilesTest fixture gives each test a fresh temporary folder. Its ReadAll
 * helper reads every file twice, once with ReadLine and once with ReadLineView, so each
 * line-splitting check covers both readers. The MemoryFiles tests drive injected failures by name
 * sets and by counters, and SweepFileFaults repeats one scenario once per failure point. Failures
 * that only a real system can produce come from /dev/full, /proc/self/mem and /dev/null, in blocks
 * built only off Windows or only on Linux.
 */
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#undef DeleteFile  // Files::DeleteFile keeps its own name here, as in the fakes
#else
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/fake/fault_sweep.h"
#include "platform/fake/memory_files.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/pseudo_terminal.h"
#include "platform/serial_port.h"
#include "testing/temp_folder.h"

namespace zuv::platform {
namespace {

namespace fs = std::filesystem;

// The value of an open that must succeed: a failure fails the test, naming its status, and
// gives null.
template <class T>
T Opened(StatusOr<T> result) {
  // The status goes through ToString, so the failure message names the cause. Callers check the
  // result with ASSERT_TRUE before using it, because a failed open does not abort the test here.
  EXPECT_TRUE(result.ok()) << result.status().ToString();
  // Moving the value out of the StatusOr lets move-only results, such as the owning reader and
  // writer pointers, be returned. The same helper also unwraps ReadBytes, where T{} is an empty
  // string.
  return result.ok() ? std::move(result).value() : T{};
}

// Each test gets its own TempFolder, so files left behind by one test are never seen by another.
class DiskFilesTest : public ::testing::Test {
 protected:
  // Joins name to the folder with fs::path's operator/, so a name such as "no/such/folder/x.txt"
  // becomes a nested path under the test folder.
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // Reads the file in binary mode through std::ifstream rather than Files, so the checks see the
  // bytes on disk, with CR LF exactly as written.
  static std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  // Returns the lines copied by ReadLine and expects ReadLineView to lend exactly the same ones.
  // The `r &&` and `lender &&` guards end the loops when Opened gave an empty pointer.
  static std::vector<std::string> ReadAll(Files& files, const std::string& path) {
    auto r = Opened(files.OpenRead(path));
    std::vector<std::string> lines;
    std::string line;
    while (r && r->ReadLine(&line)) lines.push_back(line);
    // The same lines lent by ReadLineView.
    auto lender = Opened(files.OpenRead(path));
    std::vector<std::string> lent;
    std::string_view view;
    while (lender && lender->ReadLineView(&view)) lent.push_back(std::string(view));
    EXPECT_EQ(lent, lines);
    return lines;
  }

  zuv::testing::TempFolder temp_;
  // A reference to temp_'s path: temp_ is declared above it, so it is constructed first and the
  // reference binds to a live object.
  const fs::path& dir_ = temp_.path();
};

// Each WriteLine adds CR LF. kAppend keeps what the file already holds, and kTruncate empties it.
TEST_F(DiskFilesTest, WritesCrLfAndAppendsOrTruncates) {
  Files& files = DiskFiles();
  auto w = Opened(files.OpenWrite(Path("a.txt"), WriteMode::kTruncate));
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->WriteLine("uno"));
  EXPECT_TRUE(w->WriteLine("caff\xE8"));  // Windows-1252 byte passes unchanged
  EXPECT_TRUE(w->Close());
  EXPECT_EQ(Slurp(Path("a.txt")), "uno\r\ncaff\xE8\r\n");

  w = Opened(files.OpenWrite(Path("a.txt"), WriteMode::kAppend));
  ASSERT_TRUE(w);
  w->WriteLine("tre");
  // Destroys the writer without calling Close; the expectation is that the appended line still
  // reaches the file.
  w.reset();  // closing on destruction keeps the data
  EXPECT_EQ(Slurp(Path("a.txt")), "uno\r\ncaff\xE8\r\ntre\r\n");

  // Reopening with kTruncate and closing without a write is expected to leave an empty file.
  w = Opened(files.OpenWrite(Path("a.txt"), WriteMode::kTruncate));
  w->Close();
  EXPECT_EQ(Slurp(Path("a.txt")), "");
}

// CR LF, a lone CR and a lone LF each end one line. An empty file gives no lines, a lone "\r\n"
// gives one empty line, and the last line is returned even without an end.
TEST_F(DiskFilesTest, ReadsEveryKindOfLineEnd) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb\rc", {"a", "b", "c"}},
      {"a\nb\n\nc", {"a", "b", "", "c"}},
      {"", {}},
      {"\r\n", {""}},
      {std::string("x\0y\r\n", 5), {std::string("x\0y", 3)}},
      {"no line end", {"no line end"}},
  };
  // Every case runs on the disk and on MemoryFiles, so the fake splits lines exactly as the disk
  // reader does.
  for (const auto& c : cases) {
    // The temporary ofstream is closed at the end of this statement, before ReadAll opens the file
    // again.
    std::ofstream(Path("r.txt"), std::ios::binary) << c.bytes;
    EXPECT_EQ(ReadAll(DiskFiles(), Path("r.txt")), c.lines) << "input: " << c.bytes;
    MemoryFiles memory;
    memory.contents["r.txt"] = c.bytes;
    EXPECT_EQ(ReadAll(memory, "r.txt"), c.lines) << "input: " << c.bytes;
  }
}

TEST_F(DiskFilesTest, LongLinesAndCrLfAcrossTheReadBuffer) {
  // The first line, 200000 bytes, is far longer than any ordinary read buffer. The 65535-byte
  // second line tests a length just under 64 KiB, and the final "z" has no line end.
  std::string big(200000, 'x');
  std::string data = big + "\r\n" + std::string(65535, 'y') + "\r\n" + "z";
  std::ofstream(Path("big.txt"), std::ios::binary) << data;
  auto lines = ReadAll(DiskFiles(), Path("big.txt"));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], big);
  EXPECT_EQ(lines[1].size(), 65535u);
  EXPECT_EQ(lines[2], "z");
}

TEST_F(DiskFilesTest, MixedLineEndsOverManyBuffers) {
  // Line ends of every kind, each line a different length, over several read buffers: the
  // remembered positions of the next CR and LF must never skip or merge a line. (No line is
  // empty: an empty line after a lone CR would make CR LF.)
  const char* ends[] = {"\r", "\n", "\r\n"};
  std::string data;
  std::vector<std::string> expected;
  // Lengths cycle from 1 to 17 and letters from a to z. Because 7 is 1 modulo 3, ends[(i * 7) % 3]
  // is ends[i % 3]. So i=0 gives "a\r", i=1 gives "bb\n" and i=2 gives "ccc\r\n".
  for (int i = 0; i < 30000; ++i) {
    expected.push_back(std::string(static_cast<std::size_t>(i % 17 + 1), static_cast<char>('a' + i % 26)));
    data += expected.back() + ends[(i * 7) % 3];
  }
  std::ofstream(Path("mixed.txt"), std::ios::binary) << data;
  EXPECT_EQ(ReadAll(DiskFiles(), Path("mixed.txt")), expected);
}

TEST_F(DiskFilesTest, LentLinesMatchCopiedLines) {
  // ReadLineView lends the reader's bytes; mixed with ReadLine, over line ends of every kind
  // and lines longer than the reader's block, it must give the very same lines.
  std::string data;
  std::vector<std::string> expected;
  const char* ends[] = {"\r", "\n", "\r\n"};
  for (int i = 0; i < 4000; ++i) {
    // Lines i = 7, 507, 1007 and so on are 300000 + i bytes long; the others are 1 to 61 bytes.
    // Since 5 is 2 modulo 3, the ends go "\r", "\r\n", "\n" for i = 0, 1, 2.
    std::size_t length = i % 500 == 7 ? 300000 + static_cast<std::size_t>(i) : static_cast<std::size_t>(i % 61 + 1);
    expected.push_back(std::string(length, static_cast<char>('a' + i % 26)));
    data += expected.back() + ends[(i * 5) % 3];
  }
  std::ofstream(Path("lent.txt"), std::ios::binary) << data;
  auto r = Opened(DiskFiles().OpenRead(Path("lent.txt")));
  ASSERT_TRUE(r);
  std::vector<std::string> lines;
  std::string copied;
  std::string_view lent;
  for (bool ok = true; ok;) {
    ok = lines.size() % 3 == 0 ? r->ReadLine(&copied) : r->ReadLineView(&lent);
    // lines.size() does not change between the read and this push, so the same branch picks the
    // matching output variable.
    if (ok) lines.push_back(lines.size() % 3 == 0 ? copied : std::string(lent));
  }
  EXPECT_EQ(lines, expected);
  // An empty error after the loop shows that the reads stopped at the normal end of the file, not
  // at a failure.
  EXPECT_EQ(r->error(), "");
}

TEST_F(DiskFilesTest, CrLfSplitAtAnyBlockBoundary) {
  // A CR as the last byte of a read block and its LF as the first of the next make one line
  // end, whatever the block size.
  for (std::size_t block = 4096; block <= (1u << 20); block *= 2) {
    for (std::size_t shift : {0, 1, 2}) {
      // With length block - shift - 1, shift 0 puts the first CR at byte block - 1 and its LF at
      // byte block. Shift 2 does the same for the second pair, which ends the empty line. Shift 1
      // puts the boundary between the two pairs.
      std::string first(block - shift - 1, 'x');
      // The file ends with a lone CR after "z". It ends that line and adds no empty line after it.
      std::ofstream(Path("split.txt"), std::ios::binary) << first << "\r\n\r\nz\r";
      std::vector<std::string> expected = {first, "", "z"};
      EXPECT_EQ(ReadAll(DiskFiles(), Path("split.txt")), expected) << block << " " << shift;
    }
  }
}

TEST_F(DiskFilesTest, SmallAndLargeWritesKeepTheirOrder) {
  // Short lines are gathered before they go to the file, long texts go at once: the bytes
  // must still come out in the order they were written.
  std::string expected;
  auto w = Opened(DiskFiles().OpenWrite(Path("order.txt"), WriteMode::kTruncate));
  ASSERT_TRUE(w);
  for (int i = 0; i < 200; ++i) {
    // Texts with i % 7 == 3 (i = 3, 10, 17 and so on) are 70000 + i bytes; the rest are i bytes
    // long, including an empty text at i = 0. Odd i go through WriteLine, which adds CR LF, and
    // even i through Write, which adds nothing.
    std::string text(i % 7 == 3 ? 70000 + static_cast<std::size_t>(i) : static_cast<std::size_t>(i), static_cast<char>('A' + i % 26));
    if (i % 2) {
      EXPECT_TRUE(w->WriteLine(text));
      expected += text + "\r\n";
    } else {
      EXPECT_TRUE(w->Write(text));
      expected += text;
    }
  }
  // The file is compared only after a successful Close, because short lines may still be held in
  // the writer's block until then.
  EXPECT_TRUE(w->Close());
  EXPECT_EQ(Slurp(Path("order.txt")), expected);
}

TEST(TextReaderTest, DefaultLentLineCopiesThroughReadLine) {
  // A reader that overrides only ReadLine and error, so ReadLineView comes from the TextReader
  // base. The test expects that default to lend what ReadLine copied.
  class TwoLines final : public TextReader {
   public:
    bool ReadLine(std::string* line) override {
      *line = n_ < 2 ? std::string(1, static_cast<char>('a' + n_)) : std::string();
      return n_++ < 2;
    }
    const std::string& error() const override { return error_; }

   private:
    int n_ = 0;
    std::string error_;
  } reader;
  std::string_view line;
  ASSERT_TRUE(reader.ReadLineView(&line));
  EXPECT_EQ(line, "a");
  ASSERT_TRUE(reader.ReadLineView(&line));
  EXPECT_EQ(line, "b");
  EXPECT_FALSE(reader.ReadLineView(&line));
  // Even after the false return, the view is expected to be empty rather than still showing "b".
  EXPECT_EQ(line, "");
}

// A missing file, a missing folder and an empty path all give kNotFound, and each message names
// the path. Opening a folder gives kIoError with the exact text "<path>: cannot open for reading:
// " followed by strerror(EISDIR).
TEST_F(DiskFilesTest, FailuresNameThePath) {
  Files& files = DiskFiles();
  const Status missing = files.OpenRead(Path("missing.txt")).status();
  EXPECT_EQ(missing.code(), StatusCode::kNotFound) << missing.ToString();
  EXPECT_NE(missing.message().find("missing.txt"), std::string::npos);
  const Status no_folder = files.OpenWrite(Path("no/such/folder/x.txt"), WriteMode::kTruncate).status();
  EXPECT_EQ(no_folder.code(), StatusCode::kNotFound) << no_folder.ToString();
  EXPECT_NE(no_folder.message().find("x.txt"), std::string::npos);
  EXPECT_EQ(files.OpenRead("").status().code(), StatusCode::kNotFound);
  const Status folder = files.OpenRead(dir_.string()).status();
  EXPECT_EQ(folder.code(), StatusCode::kIoError) << "a folder is not a text file: " << folder.ToString();
  EXPECT_EQ(folder.message(), dir_.string() + ": cannot open for reading: " + std::strerror(EISDIR));
  // Both bound 0 and bound 100 are expected to give the same missing or folder verdict, not a size
  // refusal.
  for (std::uint64_t bound : {std::uint64_t{0}, std::uint64_t{100}}) {
    EXPECT_EQ(files.OpenReadBounded(Path("missing.txt"), bound).status().code(), StatusCode::kNotFound);
    EXPECT_EQ(files.OpenReadBounded(dir_.string(), bound).status().code(), StatusCode::kIoError);
  }
  std::ofstream(Path("two.txt"), std::ios::binary) << "ab";
  // "two.txt" holds 2 bytes and the bound is 1, so the open is refused with the exact "file too
  // large (more than 1 bytes)" message.
  const Status large = files.OpenReadBounded(Path("two.txt"), 1).status();
  EXPECT_EQ(large.code(), StatusCode::kIoError) << large.ToString();
  EXPECT_EQ(large.message(), Path("two.txt") + ": file too large (more than 1 bytes)");
}

TEST_F(DiskFilesTest, ReadBytesGivesTheFileAsItIsWithinItsLimit) {
  Files& files = DiskFiles();
  // UTF-16 text: its line ends are bytes of characters, nothing to split at.
  const std::string data = std::string("\xFF\xFE" "a\0\r\0\n\0\r\0", 10) + std::string(200000, 'x') + "\r\n";
  std::ofstream(Path("raw.txt"), std::ios::binary) << data;
  EXPECT_EQ(Opened(files.ReadBytes(Path("raw.txt"), data.size())), data);
  // A limit of data.size() is accepted and data.size() - 1 is refused, so a file exactly as long
  // as the limit passes.
  const Status longer = files.ReadBytes(Path("raw.txt"), data.size() - 1).status();
  EXPECT_EQ(longer.code(), StatusCode::kIoError) << longer.ToString();
  EXPECT_NE(longer.message().find("raw.txt"), std::string::npos) << longer.ToString();
  const Status missing = files.ReadBytes(Path("missing.txt"), 100).status();
  EXPECT_EQ(missing.code(), StatusCode::kNotFound) << missing.ToString();
  EXPECT_NE(missing.message().find("missing.txt"), std::string::npos) << missing.ToString();
  const Status folder = files.ReadBytes(dir_.string(), 100).status();
  EXPECT_EQ(folder.code(), StatusCode::kIoError) << "a folder is not a file: " << folder.ToString();
  EXPECT_EQ(folder.message(), dir_.string() + ": cannot open for reading: " + std::strerror(EISDIR));
  // flush() on the temporary stream creates an empty file. A limit of 0 is expected to accept it.
  std::ofstream(Path("empty.txt"), std::ios::binary).flush();
  EXPECT_EQ(Opened(files.ReadBytes(Path("empty.txt"), 0)), "");
}

TEST_F(DiskFilesTest, ExistenceAndDeletion) {
  Files& files = DiskFiles();
  EXPECT_TRUE(files.FolderExists(dir_.string()));
  // Each existence check matches only its own kind: a folder is not a file, a file is not a
  // folder, and an empty path is neither.
  EXPECT_FALSE(files.FileExists(dir_.string()));
  EXPECT_FALSE(files.FileExists(Path("f")));
  std::ofstream(Path("f")) << "1";
  EXPECT_TRUE(files.FileExists(Path("f")));
  EXPECT_FALSE(files.FolderExists(Path("f")));
  EXPECT_TRUE(files.DeleteFile(Path("f")).ok());
  EXPECT_FALSE(files.FileExists(Path("f")));
  // Deleting a file that is already gone gives kNotFound, and the message names the path.
  const Status gone = files.DeleteFile(Path("f"));
  EXPECT_EQ(gone.code(), StatusCode::kNotFound) << gone.ToString();
  EXPECT_NE(gone.message().find(Path("f")), std::string::npos);
  EXPECT_TRUE(files.DeleteIfPresent(Path("f")).ok()) << "nothing there is nothing left";
  // "f" was deleted above, so this path lies under a folder that is not there, and it too counts
  // as nothing present.
  EXPECT_TRUE(files.DeleteIfPresent(Path("f/under")).ok()) << "a file on the folder path";
  // Asking DeleteIfPresent to delete a folder is an error (kIoError), not a silent success.
  const Status folder = files.DeleteIfPresent(dir_.string());
  EXPECT_EQ(folder.code(), StatusCode::kIoError) << folder.ToString();
  EXPECT_NE(folder.message().find(dir_.string()), std::string::npos) << folder.ToString();
  EXPECT_FALSE(files.FileExists(""));
  EXPECT_FALSE(files.FolderExists(""));
}

// Rename moves a file or a folder, and never replaces what already holds the new name.
TEST_F(DiskFilesTest, RenameMovesFilesAndFoldersAndReplacesNothing) {
  Files& files = DiskFiles();
  std::ofstream(Path("a"), std::ios::binary) << "A";
  std::ofstream(Path("b"), std::ios::binary) << "B";
  // The target name is taken, so the rename is refused with kIoError, and both files keep their
  // contents.
  const Status taken = files.Rename(Path("a"), Path("b"));
  EXPECT_EQ(taken.code(), StatusCode::kIoError) << taken.ToString();
  EXPECT_NE(taken.message().find(Path("a")), std::string::npos) << taken.ToString();
  EXPECT_EQ(Slurp(Path("a")), "A");
  EXPECT_EQ(Slurp(Path("b")), "B");
  EXPECT_TRUE(files.Rename(Path("a"), Path("c")).ok());
  EXPECT_FALSE(files.FileExists(Path("a")));
  EXPECT_EQ(Slurp(Path("c")), "A");
  fs::create_directory(dir_ / "d");
  std::ofstream(dir_ / "d" / "x", std::ios::binary) << "X";
  // A folder may not take a file's name either. Renaming it to a free name carries its contents
  // along.
  EXPECT_FALSE(files.Rename(Path("d"), Path("b")).ok());
  EXPECT_TRUE(files.Rename(Path("d"), Path("e")).ok());
  EXPECT_FALSE(files.FolderExists(Path("d")));
  EXPECT_EQ(Slurp((dir_ / "e" / "x").string()), "X");
  // A missing source gives kNotFound, and the message names that source path.
  const Status missing = files.Rename(Path("missing"), Path("f"));
  EXPECT_EQ(missing.code(), StatusCode::kNotFound) << missing.ToString();
  EXPECT_NE(missing.message().find(Path("missing")), std::string::npos) << missing.ToString();
}

// Files left in the test's folder besides those named.
std::vector<std::string> Others(const fs::path& dir, std::initializer_list<std::string> names) {
  std::vector<std::string> others;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (std::find(names.begin(), names.end(), name) == names.end()) others.push_back(name);
  }
  return others;
}

// Files with equal contents are not the same file, and a missing path is never the same file, even
// as itself. A path through "sub/.." and a hard link both name a.txt. The symlink case is built
// only off Windows.
TEST_F(DiskFilesTest, SameFileGoesByIdentityNotByName) {
  Files& files = DiskFiles();
  std::ofstream(Path("a.txt")) << "a";
  std::ofstream(Path("copy.txt")) << "a";
  fs::create_directories(dir_ / "sub");
  fs::create_hard_link(dir_ / "a.txt", dir_ / "hard.txt");
  EXPECT_TRUE(files.SameFile(Path("a.txt"), Path("a.txt")));
  EXPECT_TRUE(files.SameFile(Path("a.txt"), (dir_ / "sub" / ".." / "." / "a.txt").string()));
  EXPECT_TRUE(files.SameFile(Path("hard.txt"), Path("a.txt")));
  EXPECT_FALSE(files.SameFile(Path("a.txt"), Path("copy.txt")));
  EXPECT_FALSE(files.SameFile(Path("a.txt"), Path("missing.txt")));
  EXPECT_FALSE(files.SameFile(Path("missing.txt"), Path("missing.txt")));
  EXPECT_FALSE(files.SameFile("", ""));
#if !defined(_WIN32)
  fs::create_symlink(dir_ / "a.txt", dir_ / "link.txt");
  EXPECT_TRUE(files.SameFile(Path("link.txt"), Path("a.txt")));
#endif
}

// OpenForReplace leaves the target untouched until Close. A second Close also returns true. A
// writer destroyed without Close leaves the old content in place. A new file does not exist until
// its Close.
TEST_F(DiskFilesTest, ReplaceCommitsAtCloseOrLeavesTheOldContent) {
  Files& files = DiskFiles();
  std::ofstream(Path("t.txt"), std::ios::binary) << "old\r\n";
  {
    auto w = Opened(files.OpenForReplace(Path("t.txt")));
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->WriteLine("new"));
    // The 100000-byte Write is expected to skip the writer's block, so the check below shows that
    // even a direct write has not reached the target.
    EXPECT_TRUE(w->Write(std::string(100000, 'x')));  // straight to the file, past the block
    EXPECT_EQ(Slurp(Path("t.txt")), "old\r\n") << "replaced before Close";
    EXPECT_TRUE(w->Close()) << w->error();
    EXPECT_TRUE(w->Close()) << "idempotent";
  }
  EXPECT_EQ(Slurp(Path("t.txt")), "new\r\n" + std::string(100000, 'x'));
  {
    auto w = Opened(files.OpenForReplace(Path("t.txt")));
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->WriteLine("abandoned"));
  }  // destroyed without Close
  EXPECT_EQ(Slurp(Path("t.txt")), "new\r\n" + std::string(100000, 'x'));

  auto created = Opened(files.OpenForReplace(Path("fresh.txt")));
  ASSERT_TRUE(created);
  EXPECT_FALSE(files.FileExists(Path("fresh.txt")));
  EXPECT_TRUE(created->Close());
  EXPECT_EQ(Slurp(Path("fresh.txt")), "");
  // Others lists what is in the folder besides the targets. An empty list means no temporary file
  // outlived a commit or an abandoned replacement.
  EXPECT_EQ(Others(dir_, {"t.txt", "fresh.txt"}), std::vector<std::string>{}) << "temporary files left";

  // Refused at once: no target written, nothing left behind.
  fs::create_directories(dir_ / "folder");
  // A folder target, a missing folder and an empty path are all refused at open time. The check at
  // the end shows that nothing was created for them.
  const Status folder = files.OpenForReplace(Path("folder")).status();
  EXPECT_EQ(folder.code(), StatusCode::kIoError) << folder.ToString();
  EXPECT_NE(folder.message().find("folder"), std::string::npos) << folder.ToString();
  const Status no_folder = files.OpenForReplace(Path("no/such/folder/x.txt")).status();
  EXPECT_EQ(no_folder.code(), StatusCode::kNotFound) << no_folder.ToString();
  EXPECT_NE(no_folder.message().find("x.txt"), std::string::npos) << no_folder.ToString();
  EXPECT_EQ(files.OpenForReplace("").status().code(), StatusCode::kNotFound);
  EXPECT_EQ(Others(dir_, {"t.txt", "fresh.txt", "folder"}), std::vector<std::string>{});
}

#if !defined(_WIN32)
// Replacing through a symlink writes to the file it points to. The link stays a link, and the
// target keeps its owner-only read and write permissions. A device such as /dev/null is refused
// with kIoError.
TEST_F(DiskFilesTest, ReplaceKeepsLinksAndPermissionsAndRefusesDevices) {
  Files& files = DiskFiles();
  std::ofstream(Path("t.txt")) << "old";
  fs::permissions(dir_ / "t.txt", fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink(dir_ / "t.txt", dir_ / "link.txt");
  auto w = Opened(files.OpenForReplace(Path("link.txt")));
  ASSERT_TRUE(w);
  w->Write("new");
  ASSERT_TRUE(w->Close()) << w->error();
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.txt"));
  EXPECT_EQ(Slurp(Path("t.txt")), "new");
  EXPECT_EQ(fs::status(dir_ / "t.txt").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  // A device is written to, never replaced by a regular file.
  const Status device = files.OpenForReplace("/dev/null").status();
  EXPECT_EQ(device.code(), StatusCode::kIoError) << device.ToString();
  EXPECT_NE(device.message().find("/dev/null"), std::string::npos) << device.ToString();
}
#endif

#if defined(__linux__)
TEST(StdioWriterTest, AFullDiskFailsTheWriteAndTheClose) {
  // /dev/full refuses every write with ENOSPC: the writer must say so, for small writes
  // gathered in its block (at Close) and for large ones written at once.
  auto small = Opened(DiskFiles().OpenWrite("/dev/full", WriteMode::kTruncate));
  ASSERT_TRUE(small);
  EXPECT_TRUE(small->WriteLine("gathered"));
  // The small line was only gathered, so WriteLine succeeds. The ENOSPC failure shows only at
  // Close, and the error names both the path and the system's message.
  EXPECT_FALSE(small->Close());
  EXPECT_NE(small->error().find("/dev/full"), std::string::npos) << small->error();
  EXPECT_NE(small->error().find(std::strerror(ENOSPC)), std::string::npos) << small->error();

  auto large = Opened(DiskFiles().OpenWrite("/dev/full", WriteMode::kAppend));
  ASSERT_TRUE(large);
  EXPECT_FALSE(large->Write(std::string(200000, 'x')));
  // After the large write has failed, every later write fails too, and so does Close.
  EXPECT_FALSE(large->WriteLine("after")) << "later writes keep failing";
  EXPECT_FALSE(large->Close());
}

TEST(StdioReaderTest, AReadErrorEndsTheFileAndIsReported) {
  // /proc/self/mem opens as a regular file, and reading its first page fails with EIO.
  std::string line;
  auto r = Opened(DiskFiles().OpenRead("/proc/self/mem"));
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->ReadLine(&line));
  EXPECT_NE(r->error().find("/proc/self/mem: read failed"), std::string::npos) << r->error();
  EXPECT_NE(r->error().find(std::strerror(EIO)), std::string::npos) << r->error();
}
#endif

TEST(MemoryFilesTest, InjectedReadFailureStopsPartWay) {
  MemoryFiles files;
  files.contents["in"] = "a\r\nb\r\nc\r\n";
  // Two reads succeed: "a" through ReadLine and "b" through ReadLineView. The third read fails,
  // its error names the path, and every later read keeps failing.
  files.fail_reads_after = 2;
  std::string line;
  auto r = Opened(files.OpenRead("in"));
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->ReadLine(&line));
  std::string_view view;
  EXPECT_TRUE(r->ReadLineView(&view));
  EXPECT_EQ(view, "b");
  EXPECT_FALSE(r->ReadLine(&line));
  EXPECT_NE(r->error().find("in"), std::string::npos) << r->error();
  EXPECT_FALSE(r->ReadLineView(&view)) << "later reads keep failing";
  // A file that ends first is read whole, without error.
  files.fail_reads_after = 3;
  r = Opened(files.OpenRead("in"));
  while (r->ReadLine(&line)) {
  }
  EXPECT_EQ(r->error(), "");
}

// A file read whole at once is one read: a sweep of read failures meets it once.
TEST(MemoryFilesTest, ReadingAFileWholeIsOneRead) {
  MemoryFiles files;
  // The scenario runs once for each read failure point. It resets the contents before arming the
  // fault, and files.injected shows whether the fault fired. Reading after 0 fires and reading
  // after 1 does not, so the sweep of the read kind stops and met is 1.
  const int met = SweepFileFaults(
      files,
      [&](const FileFault& fault) {
        SCOPED_TRACE(fault.Name());
        files.contents = {{"in", "a\r\nb\r\n"}};
        fault.Arm(files);
        const StatusOr<std::string> bytes = files.ReadBytes("in", 100);
        EXPECT_EQ(bytes.ok(), files.injected == 0);
        if (bytes.ok()) {
          EXPECT_EQ(*bytes, "a\r\nb\r\n");
        } else {
          EXPECT_EQ(bytes.status().code(), StatusCode::kIoError);
          EXPECT_NE(bytes.status().message().find("in: read failed"), std::string::npos) << bytes.status().message();
        }
      },
      {FileFault::kRead});
  EXPECT_EQ(met, 1);
}

// The links map makes "./in.txt" another name for "in.txt". Replacing through it writes to the
// real name and creates no entry for the alias.
TEST(MemoryFilesTest, LinksAndReplacement) {
  MemoryFiles files;
  files.contents["in.txt"] = "old";
  files.contents["copy.txt"] = "old";
  files.links["./in.txt"] = "in.txt";
  EXPECT_TRUE(files.SameFile("./in.txt", "in.txt"));
  EXPECT_FALSE(files.SameFile("copy.txt", "in.txt"));
  EXPECT_FALSE(files.SameFile("none", "none"));
  auto w = Opened(files.OpenForReplace("./in.txt"));
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->WriteLine("new"));
  EXPECT_EQ(files.contents["in.txt"], "old");
  EXPECT_TRUE(w->Close());
  EXPECT_EQ(files.contents["in.txt"], "new\r\n");
  EXPECT_EQ(files.contents.count("./in.txt"), 0u);

  w = Opened(files.OpenForReplace("in.txt"));
  w->WriteLine("abandoned");
  w.reset();
  EXPECT_EQ(files.contents["in.txt"], "new\r\n");

  // An unreplaceable name still opens. It is refused at Close, and the old content stays.
  files.unreplaceable.insert("in.txt");
  w = Opened(files.OpenForReplace("in.txt"));
  w->WriteLine("refused");
  EXPECT_FALSE(w->Close());
  EXPECT_NE(w->error().find("in.txt"), std::string::npos);
  EXPECT_EQ(files.contents["in.txt"], "new\r\n");

  // With fail_writes_after = 0 the very first write fails. Close then fails too, and "copy.txt"
  // keeps "old".
  files.fail_writes_after = 0;
  w = Opened(files.OpenForReplace("copy.txt"));
  EXPECT_FALSE(w->WriteLine("x"));
  EXPECT_FALSE(w->Close());
  EXPECT_EQ(files.contents["copy.txt"], "old");
}

// A file that is not there reads kNotFound; one that is there and refused, kIoError; the
// messages name the path as the disk's do.
TEST(MemoryFilesTest, OpenFailuresTellAMissingFileFromARefusedOne) {
  MemoryFiles files;
  files.contents = {{"locked", "x"}, {"big", "12345"}};
  files.folders = {"dir"};
  files.unreadable = {"locked"};
  files.unwritable = {"locked"};
  struct Case {
    const char* name;
    Status status;
    StatusCode code;
    std::string message;
  } cases[] = {
      {"read missing", files.OpenRead("none").status(), StatusCode::kNotFound, "none: cannot open for reading"},
      {"read refused", files.OpenRead("locked").status(), StatusCode::kIoError, "locked: cannot open for reading"},
      {"bytes missing", files.ReadBytes("none", 10).status(), StatusCode::kNotFound, "none: cannot open for reading"},
      {"bytes refused", files.ReadBytes("locked", 10).status(), StatusCode::kIoError, "locked: cannot open for reading"},
      {"bytes over", files.ReadBytes("big", 4).status(), StatusCode::kIoError, "big: longer than 4 bytes"},
      {"bounded over", files.OpenReadBounded("big", 4).status(), StatusCode::kIoError,
       "big: file too large (more than 4 bytes)"},
      {"bounded folder", files.OpenReadBounded("dir", 4).status(), StatusCode::kIoError,
       "dir: cannot open for reading: not a regular file"},
      {"write refused", files.OpenWrite("locked", WriteMode::kAppend).status(), StatusCode::kIoError,
       "locked: cannot open for writing"},
      {"write no name", files.OpenWrite("", WriteMode::kAppend).status(), StatusCode::kNotFound,
       ": cannot open for writing"},
      {"replace refused", files.OpenForReplace("locked").status(), StatusCode::kIoError,
       "locked: cannot open for writing"},
      {"replace folder", files.OpenForReplace("dir").status(), StatusCode::kIoError,
       "dir: cannot replace: not a regular file"},
      {"delete folder", files.DeleteIfPresent("dir"), StatusCode::kIoError, "dir: cannot delete: Is a directory"},
      {"delete missing", files.DeleteFile("none"), StatusCode::kNotFound,
       "none: cannot delete: No such file or directory"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.status.code(), c.code) << c.name << ": " << c.status.ToString();
    EXPECT_EQ(c.status.message(), c.message) << c.name;
  }
  EXPECT_TRUE(files.DeleteIfPresent("none").ok());
  // Refusals from unreadable, unwritable or a folder are not counted as injections. Names in
  // unclosable are counted, as the next test shows.
  EXPECT_EQ(files.injected, 0) << "refusals by name are not counted injections";
}

TEST(MemoryFilesTest, RenameMovesFilesAndFoldersAndReplacesNothing) {
  MemoryFiles files;
  files.contents["a"] = "A";
  files.contents["b"] = "B";
  files.folders.insert("d");
  files.contents["d/x"] = "X";
  EXPECT_EQ(files.Rename("a", "b").code(), StatusCode::kIoError);
  EXPECT_EQ(files.contents["b"], "B");
  EXPECT_TRUE(files.Rename("a", "c").ok());
  EXPECT_EQ(files.contents.count("a"), 0u);
  EXPECT_EQ(files.contents["c"], "A");
  EXPECT_TRUE(files.Rename("d", "e").ok());
  EXPECT_FALSE(files.FolderExists("d"));
  EXPECT_TRUE(files.FolderExists("e"));
  EXPECT_EQ(files.contents["e/x"], "X");
  EXPECT_EQ(files.Rename("missing", "f").code(), StatusCode::kNotFound);
  files.unrenamable.insert("c");
  const Status refused = files.Rename("c", "g");
  EXPECT_EQ(refused.code(), StatusCode::kIoError);
  EXPECT_EQ(refused.message(), "c: cannot rename to g: access denied (injected)");
}

TEST(MemoryFilesTest, InjectedWriteFailureIsReported) {
  MemoryFiles files;
  // The counter allows two writes: the text "a" and its line end. The second WriteLine is the
  // third write, so it fails and leaves "a\r\n" in the file.
  files.fail_writes_after = 2;  // "a" and its line end
  auto w = Opened(files.OpenWrite("out", WriteMode::kTruncate));
  EXPECT_TRUE(w->WriteLine("a"));
  EXPECT_FALSE(w->WriteLine("b"));
  EXPECT_FALSE(w->Close());
  EXPECT_NE(w->error().find("out"), std::string::npos);
  EXPECT_EQ(files.contents["out"], "a\r\n");
}

// A close that fails after every write succeeded: the writer reads false at Close(), a
// replacement keeps the old content; a failure set by name or by count, and counted.
TEST(MemoryFilesTest, InjectedCloseFailureAfterGoodWrites) {
  MemoryFiles files;
  files.contents["keep.txt"] = "old";
  files.unclosable = {"keep.txt", "out"};
  auto w = Opened(files.OpenWrite("out", WriteMode::kTruncate));
  EXPECT_TRUE(w->WriteLine("a"));
  EXPECT_FALSE(w->Close());
  EXPECT_NE(w->error().find("out"), std::string::npos) << w->error();
  // Truncating on open left "out" empty. The line still gathered in the writer never reached the
  // file, because the close failed.
  EXPECT_EQ(files.contents["out"], "") << "what the writer still held is lost";
  w = Opened(files.OpenForReplace("keep.txt"));
  EXPECT_TRUE(w->WriteLine("new"));
  EXPECT_FALSE(w->Close());
  EXPECT_EQ(files.contents["keep.txt"], "old");
  // Two closes refused by name make two injections.
  EXPECT_EQ(files.injected, 2);

  files.unclosable.clear();
  // The loop expects its first close to succeed, so the closes refused earlier by name do not use
  // up this count. Its two failed closes bring injected from 2 to 4, and "keep.txt" holds only
  // what the first replacement wrote.
  files.fail_closes_after = 1;  // the first close succeeds, every later one fails
  for (bool expected : {true, false, false}) {
    w = Opened(files.OpenForReplace("keep.txt"));
    EXPECT_TRUE(w->WriteLine(expected ? "first" : "later"));
    EXPECT_EQ(w->Close(), expected);
  }
  EXPECT_EQ(files.contents["keep.txt"], "first\r\n");
  EXPECT_EQ(files.injected, 4);
}

TEST(MemoryFilesTest, UndeletableFileStays) {
  MemoryFiles files;
  files.contents["out"] = "x";
  // "none" is on the undeletable list but does not exist. It is expected to give kNotFound, and
  // only the refusal of "out" is counted.
  files.undeletable = {"out", "none"};
  const Status refused = files.DeleteFile("out");
  EXPECT_EQ(refused.code(), StatusCode::kIoError);
  EXPECT_EQ(refused.message(), "out: cannot delete: Permission denied (injected)");
  EXPECT_TRUE(files.FileExists("out"));
  EXPECT_EQ(files.DeleteFile("none").code(), StatusCode::kNotFound);
  EXPECT_EQ(files.injected, 1);  // a missing file is no injected failure
}

// The sweep runs every failure point of each kind once, and stops a kind at the first run that
// met no failure.
TEST(FaultSweepTest, EveryPointOnceUntilARunMeetsNoFailure) {
  MemoryFiles files;
  std::vector<std::string> seen;
  // Each run reads the two-line file to its end, writes one line (two writes) and closes. The
  // expected list shows that read failures do not make Close false. The met runs are two read, two
  // write and one close, which makes 5.
  const int met = SweepFileFaults(files, [&](const FileFault& fault) {
    files.contents = {{"in", "a\r\nb\r\n"}};
    fault.Arm(files);
    std::string line;
    auto r = Opened(files.OpenRead("in"));
    while (r->ReadLine(&line)) {
    }
    auto w = Opened(files.OpenWrite("out", WriteMode::kTruncate));
    w->WriteLine("x");  // two writes
    const bool closed = w->Close();
    seen.push_back(fault.Name() + (files.injected ? " met" : "") + (closed ? "" : ", close false"));
  });
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "read fails after 0 met", "read fails after 1 met", "read fails after 2",
                      "write fails after 0 met, close false", "write fails after 1 met, close false",
                      "write fails after 2", "close fails after 0 met, close false", "close fails after 1"}));
  EXPECT_EQ(met, 5);
}

// The tick count moves on in milliseconds: wait in short sleeps (at most 5 s) until it has
// moved 100 ms, then compare with the standard library's steady clock. A frozen tick, one in
// seconds or one in a finer unit fails.
TEST(ClockTest, TickCountMovesForwardInMilliseconds) {
  using std::chrono::steady_clock;
  auto& clock = SystemClock();
  const auto steady_start = steady_clock::now();
  const std::uint32_t start = clock.TickCount();
  std::uint32_t moved = 0;
  // The loop ends once the tick count has moved 100 ms, or after 5 s of steady time, so a frozen
  // tick cannot hang the test.
  while (moved < 100 && steady_clock::now() - steady_start < std::chrono::seconds(5)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    moved = clock.TickCount() - start;
  }
  const auto steady_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(steady_clock::now() - steady_start).count();
  EXPECT_GE(moved, 100u) << "the tick count moved " << moved << " in " << steady_ms << " ms";
  // The 50 ms allows for the tick count starting to be read a little after the steady clock. A
  // count in a finer unit would run past that margin.
  EXPECT_LE(moved, static_cast<std::uint32_t>(steady_ms) + 50u) << "the tick count ran ahead of the time slept";
  // Now() gives calendar fields. Only their plausible ranges are checked: a year of at least 2000
  // and a month from 1 to 12.
  auto now = clock.Now();
  EXPECT_GE(now.year, 2000);
  EXPECT_GE(now.month, 1);
  EXPECT_LE(now.month, 12);
}

#if !defined(_WIN32)
// A serial port that cannot be opened says which kind of failure it met, naming the port.
TEST(SerialPortTest, FailuresTellAMissingPortFromARefusedOne) {
  SerialSettings odd_baud;
  // 14400 baud is expected to be refused even on /dev/null. That case expects the baud message,
  // not "not a serial line", so the baud is checked before the device's kind.
  odd_baud.baud = 14400;
  struct Case {
    std::string device;
    SerialSettings settings;
    StatusCode code;
    std::string message_start;
  } cases[] = {
      {"/nonexistent/ttyS9", {}, StatusCode::kNotFound, "/nonexistent/ttyS9: "},
      {"/dev/null", {}, StatusCode::kIoError, "/dev/null: not a serial line: "},
      {"/dev/null", odd_baud, StatusCode::kInvalidArgument,
       "/dev/null: baud rate 14400 cannot be programmed on this system"},
  };
  for (const Case& c : cases) {
    const Status status = OpenSerialPort(c.device, c.settings).status();
    EXPECT_EQ(status.code(), c.code) << status.ToString();
    // rfind(prefix, 0) == 0 tests only the start of the message, because what follows carries
    // system error text that varies.
    EXPECT_EQ(status.message().rfind(c.message_start, 0), 0u) << status.ToString();
  }
}
#endif

// A pseudo-terminal's slave opens as a serial port; Windows has none and says so.
TEST(PseudoTerminalTest, SlaveOpensAsASerialPortOrIsUnavailable) {
  auto pty = OpenPseudoTerminal();
#if defined(_WIN32)
  EXPECT_EQ(pty.status().code(), StatusCode::kUnavailable) << pty.status().ToString();
#else
  // Off Windows, the master must be open and the slave path must open as a serial line with
  // default settings.
  ASSERT_TRUE(pty.ok()) << pty.status().ToString();
  ASSERT_TRUE(pty->master);
  auto line = OpenSerialPort(pty->slave_path, {});
  ASSERT_TRUE(line.ok()) << line.status().ToString();
  EXPECT_TRUE(*line);
#endif
}

TEST(ProcessTest, ProgramFolderHoldsThisTest) {
  // The folder of the running test program must be a non-empty path that DiskFiles reports as an
  // existing folder.
  std::string folder = ProgramFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_TRUE(DiskFiles().FolderExists(folder));
}

}  // namespace
}  // namespace zuv::platform
