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
#include "testing/temp_folder.h"

namespace zuv::platform {
namespace {

namespace fs = std::filesystem;

class DiskFilesTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  static std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  static std::vector<std::string> ReadAll(Files& files, const std::string& path) {
    std::string err;
    auto r = files.OpenRead(path, &err);
    EXPECT_TRUE(r) << err;
    std::vector<std::string> lines;
    std::string line;
    while (r && r->ReadLine(&line)) lines.push_back(line);
    // The same lines lent by ReadLineView.
    auto lender = files.OpenRead(path, &err);
    std::vector<std::string> lent;
    std::string_view view;
    while (lender && lender->ReadLineView(&view)) lent.push_back(std::string(view));
    EXPECT_EQ(lent, lines);
    return lines;
  }

  zuv::testing::TempFolder temp_;
  const fs::path& dir_ = temp_.path();
};

TEST_F(DiskFilesTest, WritesCrLfAndAppendsOrTruncates) {
  Files& files = DiskFiles();
  std::string err;
  auto w = files.OpenWrite(Path("a.txt"), WriteMode::kTruncate, &err);
  ASSERT_TRUE(w) << err;
  EXPECT_TRUE(w->WriteLine("uno"));
  EXPECT_TRUE(w->WriteLine("caff\xE8"));  // Windows-1252 byte passes unchanged
  EXPECT_TRUE(w->Close());
  EXPECT_EQ(Slurp(Path("a.txt")), "uno\r\ncaff\xE8\r\n");

  w = files.OpenWrite(Path("a.txt"), WriteMode::kAppend, &err);
  ASSERT_TRUE(w);
  w->WriteLine("tre");
  w.reset();  // closing on destruction keeps the data
  EXPECT_EQ(Slurp(Path("a.txt")), "uno\r\ncaff\xE8\r\ntre\r\n");

  w = files.OpenWrite(Path("a.txt"), WriteMode::kTruncate, &err);
  w->Close();
  EXPECT_EQ(Slurp(Path("a.txt")), "");
}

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
  for (const auto& c : cases) {
    std::ofstream(Path("r.txt"), std::ios::binary) << c.bytes;
    EXPECT_EQ(ReadAll(DiskFiles(), Path("r.txt")), c.lines) << "input: " << c.bytes;
    MemoryFiles memory;
    memory.contents["r.txt"] = c.bytes;
    EXPECT_EQ(ReadAll(memory, "r.txt"), c.lines) << "input: " << c.bytes;
  }
}

TEST_F(DiskFilesTest, LongLinesAndCrLfAcrossTheReadBuffer) {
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
    std::size_t length = i % 500 == 7 ? 300000 + static_cast<std::size_t>(i) : static_cast<std::size_t>(i % 61 + 1);
    expected.push_back(std::string(length, static_cast<char>('a' + i % 26)));
    data += expected.back() + ends[(i * 5) % 3];
  }
  std::ofstream(Path("lent.txt"), std::ios::binary) << data;
  std::string err;
  auto r = DiskFiles().OpenRead(Path("lent.txt"), &err);
  ASSERT_TRUE(r) << err;
  std::vector<std::string> lines;
  std::string copied;
  std::string_view lent;
  for (bool ok = true; ok;) {
    ok = lines.size() % 3 == 0 ? r->ReadLine(&copied) : r->ReadLineView(&lent);
    if (ok) lines.push_back(lines.size() % 3 == 0 ? copied : std::string(lent));
  }
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(r->error(), "");
}

TEST_F(DiskFilesTest, CrLfSplitAtAnyBlockBoundary) {
  // A CR as the last byte of a read block and its LF as the first of the next make one line
  // end, whatever the block size.
  for (std::size_t block = 4096; block <= (1u << 20); block *= 2) {
    for (std::size_t shift : {0, 1, 2}) {
      std::string first(block - shift - 1, 'x');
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
  auto w = DiskFiles().OpenWrite(Path("order.txt"), WriteMode::kTruncate, nullptr);
  ASSERT_TRUE(w);
  for (int i = 0; i < 200; ++i) {
    std::string text(i % 7 == 3 ? 70000 + static_cast<std::size_t>(i) : static_cast<std::size_t>(i), static_cast<char>('A' + i % 26));
    if (i % 2) {
      EXPECT_TRUE(w->WriteLine(text));
      expected += text + "\r\n";
    } else {
      EXPECT_TRUE(w->Write(text));
      expected += text;
    }
  }
  EXPECT_TRUE(w->Close());
  EXPECT_EQ(Slurp(Path("order.txt")), expected);
}

TEST(TextReaderTest, DefaultLentLineCopiesThroughReadLine) {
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
  EXPECT_EQ(line, "");
}

TEST_F(DiskFilesTest, FailuresNameThePath) {
  Files& files = DiskFiles();
  std::string err;
  EXPECT_FALSE(files.OpenRead(Path("missing.txt"), &err));
  EXPECT_NE(err.find("missing.txt"), std::string::npos);
  err.clear();
  EXPECT_FALSE(files.OpenWrite(Path("no/such/folder/x.txt"), WriteMode::kTruncate, &err));
  EXPECT_NE(err.find("x.txt"), std::string::npos);
  EXPECT_FALSE(files.OpenRead("", &err));
  EXPECT_FALSE(files.OpenRead(dir_.string(), &err)) << "a folder is not a text file";
}

TEST_F(DiskFilesTest, ReadBytesGivesTheFileAsItIsWithinItsLimit) {
  Files& files = DiskFiles();
  // UTF-16 text: its line ends are bytes of characters, nothing to split at.
  const std::string data = std::string("\xFF\xFE" "a\0\r\0\n\0\r\0", 10) + std::string(200000, 'x') + "\r\n";
  std::ofstream(Path("raw.txt"), std::ios::binary) << data;
  std::string bytes, err;
  ASSERT_TRUE(files.ReadBytes(Path("raw.txt"), data.size(), &bytes, &err)) << err;
  EXPECT_EQ(bytes, data);
  EXPECT_FALSE(files.ReadBytes(Path("raw.txt"), data.size() - 1, &bytes, &err));
  EXPECT_NE(err.find("raw.txt"), std::string::npos) << err;
  EXPECT_EQ(bytes, "");
  err.clear();
  EXPECT_FALSE(files.ReadBytes(Path("missing.txt"), 100, &bytes, &err));
  EXPECT_NE(err.find("missing.txt"), std::string::npos) << err;
  EXPECT_FALSE(files.ReadBytes(dir_.string(), 100, &bytes, &err)) << "a folder is not a file";
  std::ofstream(Path("empty.txt"), std::ios::binary).flush();
  EXPECT_TRUE(files.ReadBytes(Path("empty.txt"), 0, &bytes, &err)) << err;
}

TEST_F(DiskFilesTest, ExistenceAndDeletion) {
  Files& files = DiskFiles();
  EXPECT_TRUE(files.FolderExists(dir_.string()));
  EXPECT_FALSE(files.FileExists(dir_.string()));
  EXPECT_FALSE(files.FileExists(Path("f")));
  std::ofstream(Path("f")) << "1";
  EXPECT_TRUE(files.FileExists(Path("f")));
  EXPECT_FALSE(files.FolderExists(Path("f")));
  EXPECT_TRUE(files.DeleteFile(Path("f")));
  EXPECT_FALSE(files.FileExists(Path("f")));
  std::string err;
  EXPECT_FALSE(files.DeleteFile(Path("f"), &err));
  EXPECT_NE(err.find(Path("f")), std::string::npos);
  EXPECT_FALSE(files.FileExists(""));
  EXPECT_FALSE(files.FolderExists(""));
}

// Rename moves a file or a folder, and never replaces what already holds the new name.
TEST_F(DiskFilesTest, RenameMovesFilesAndFoldersAndReplacesNothing) {
  Files& files = DiskFiles();
  std::ofstream(Path("a"), std::ios::binary) << "A";
  std::ofstream(Path("b"), std::ios::binary) << "B";
  std::string err;
  EXPECT_FALSE(files.Rename(Path("a"), Path("b"), &err));
  EXPECT_NE(err.find(Path("a")), std::string::npos) << err;
  EXPECT_EQ(Slurp(Path("a")), "A");
  EXPECT_EQ(Slurp(Path("b")), "B");
  EXPECT_TRUE(files.Rename(Path("a"), Path("c"), &err)) << err;
  EXPECT_FALSE(files.FileExists(Path("a")));
  EXPECT_EQ(Slurp(Path("c")), "A");
  fs::create_directory(dir_ / "d");
  std::ofstream(dir_ / "d" / "x", std::ios::binary) << "X";
  EXPECT_FALSE(files.Rename(Path("d"), Path("b"), &err));
  EXPECT_TRUE(files.Rename(Path("d"), Path("e"), &err)) << err;
  EXPECT_FALSE(files.FolderExists(Path("d")));
  EXPECT_EQ(Slurp((dir_ / "e" / "x").string()), "X");
  EXPECT_FALSE(files.Rename(Path("missing"), Path("f"), &err));
  EXPECT_NE(err.find(Path("missing")), std::string::npos) << err;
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

TEST_F(DiskFilesTest, ReplaceCommitsAtCloseOrLeavesTheOldContent) {
  Files& files = DiskFiles();
  std::ofstream(Path("t.txt"), std::ios::binary) << "old\r\n";
  std::string err;
  {
    auto w = files.OpenForReplace(Path("t.txt"), &err);
    ASSERT_TRUE(w) << err;
    EXPECT_TRUE(w->WriteLine("new"));
    EXPECT_TRUE(w->Write(std::string(100000, 'x')));  // straight to the file, past the block
    EXPECT_EQ(Slurp(Path("t.txt")), "old\r\n") << "replaced before Close";
    EXPECT_TRUE(w->Close()) << w->error();
    EXPECT_TRUE(w->Close()) << "idempotent";
  }
  EXPECT_EQ(Slurp(Path("t.txt")), "new\r\n" + std::string(100000, 'x'));
  {
    auto w = files.OpenForReplace(Path("t.txt"), &err);
    ASSERT_TRUE(w) << err;
    EXPECT_TRUE(w->WriteLine("abandoned"));
  }  // destroyed without Close
  EXPECT_EQ(Slurp(Path("t.txt")), "new\r\n" + std::string(100000, 'x'));

  auto created = files.OpenForReplace(Path("fresh.txt"), &err);
  ASSERT_TRUE(created) << err;
  EXPECT_FALSE(files.FileExists(Path("fresh.txt")));
  EXPECT_TRUE(created->Close());
  EXPECT_EQ(Slurp(Path("fresh.txt")), "");
  EXPECT_EQ(Others(dir_, {"t.txt", "fresh.txt"}), std::vector<std::string>{}) << "temporary files left";

  // Refused at once: no target written, nothing left behind.
  fs::create_directories(dir_ / "folder");
  EXPECT_FALSE(files.OpenForReplace(Path("folder"), &err));
  EXPECT_NE(err.find("folder"), std::string::npos) << err;
  EXPECT_FALSE(files.OpenForReplace(Path("no/such/folder/x.txt"), &err));
  EXPECT_NE(err.find("x.txt"), std::string::npos) << err;
  EXPECT_FALSE(files.OpenForReplace("", &err));
  EXPECT_EQ(Others(dir_, {"t.txt", "fresh.txt", "folder"}), std::vector<std::string>{});
}

#if !defined(_WIN32)
TEST_F(DiskFilesTest, ReplaceKeepsLinksAndPermissionsAndRefusesDevices) {
  Files& files = DiskFiles();
  std::ofstream(Path("t.txt")) << "old";
  fs::permissions(dir_ / "t.txt", fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink(dir_ / "t.txt", dir_ / "link.txt");
  std::string err;
  auto w = files.OpenForReplace(Path("link.txt"), &err);
  ASSERT_TRUE(w) << err;
  w->Write("new");
  ASSERT_TRUE(w->Close()) << w->error();
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.txt"));
  EXPECT_EQ(Slurp(Path("t.txt")), "new");
  EXPECT_EQ(fs::status(dir_ / "t.txt").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  // A device is written to, never replaced by a regular file.
  EXPECT_FALSE(files.OpenForReplace("/dev/null", &err));
  EXPECT_NE(err.find("/dev/null"), std::string::npos) << err;
}
#endif

#if defined(__linux__)
TEST(StdioWriterTest, AFullDiskFailsTheWriteAndTheClose) {
  // /dev/full refuses every write with ENOSPC: the writer must say so, for small writes
  // gathered in its block (at Close) and for large ones written at once.
  std::string err;
  auto small = DiskFiles().OpenWrite("/dev/full", WriteMode::kTruncate, &err);
  ASSERT_TRUE(small) << err;
  EXPECT_TRUE(small->WriteLine("gathered"));
  EXPECT_FALSE(small->Close());
  EXPECT_NE(small->error().find("/dev/full"), std::string::npos) << small->error();
  EXPECT_NE(small->error().find(std::strerror(ENOSPC)), std::string::npos) << small->error();

  auto large = DiskFiles().OpenWrite("/dev/full", WriteMode::kAppend, &err);
  ASSERT_TRUE(large) << err;
  EXPECT_FALSE(large->Write(std::string(200000, 'x')));
  EXPECT_FALSE(large->WriteLine("after")) << "later writes keep failing";
  EXPECT_FALSE(large->Close());
}

TEST(StdioReaderTest, AReadErrorEndsTheFileAndIsReported) {
  // /proc/self/mem opens as a regular file, and reading its first page fails with EIO.
  std::string err, line;
  auto r = DiskFiles().OpenRead("/proc/self/mem", &err);
  ASSERT_TRUE(r) << err;
  EXPECT_FALSE(r->ReadLine(&line));
  EXPECT_NE(r->error().find("/proc/self/mem: read failed"), std::string::npos) << r->error();
  EXPECT_NE(r->error().find(std::strerror(EIO)), std::string::npos) << r->error();
}
#endif

TEST(MemoryFilesTest, InjectedReadFailureStopsPartWay) {
  MemoryFiles files;
  files.contents["in"] = "a\r\nb\r\nc\r\n";
  files.fail_reads_after = 2;
  std::string err, line;
  auto r = files.OpenRead("in", &err);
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
  r = files.OpenRead("in", &err);
  while (r->ReadLine(&line)) {
  }
  EXPECT_EQ(r->error(), "");
}

// A file read whole at once is one read: a sweep of read failures meets it once.
TEST(MemoryFilesTest, ReadingAFileWholeIsOneRead) {
  MemoryFiles files;
  const int met = SweepFileFaults(
      files,
      [&](const FileFault& fault) {
        SCOPED_TRACE(fault.Name());
        files.contents = {{"in", "a\r\nb\r\n"}};
        fault.Arm(files);
        std::string bytes, err;
        const bool ok = files.ReadBytes("in", 100, &bytes, &err);
        EXPECT_EQ(ok, files.injected == 0);
        EXPECT_EQ(bytes, ok ? "a\r\nb\r\n" : "");
        if (!ok) {
          EXPECT_NE(err.find("in: read failed"), std::string::npos) << err;
        }
      },
      {FileFault::kRead});
  EXPECT_EQ(met, 1);
}

TEST(MemoryFilesTest, LinksAndReplacement) {
  MemoryFiles files;
  files.contents["in.txt"] = "old";
  files.contents["copy.txt"] = "old";
  files.links["./in.txt"] = "in.txt";
  EXPECT_TRUE(files.SameFile("./in.txt", "in.txt"));
  EXPECT_FALSE(files.SameFile("copy.txt", "in.txt"));
  EXPECT_FALSE(files.SameFile("none", "none"));
  std::string err;
  auto w = files.OpenForReplace("./in.txt", &err);
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->WriteLine("new"));
  EXPECT_EQ(files.contents["in.txt"], "old");
  EXPECT_TRUE(w->Close());
  EXPECT_EQ(files.contents["in.txt"], "new\r\n");
  EXPECT_EQ(files.contents.count("./in.txt"), 0u);

  w = files.OpenForReplace("in.txt", &err);
  w->WriteLine("abandoned");
  w.reset();
  EXPECT_EQ(files.contents["in.txt"], "new\r\n");

  files.unreplaceable.insert("in.txt");
  w = files.OpenForReplace("in.txt", &err);
  w->WriteLine("refused");
  EXPECT_FALSE(w->Close());
  EXPECT_NE(w->error().find("in.txt"), std::string::npos);
  EXPECT_EQ(files.contents["in.txt"], "new\r\n");

  files.fail_writes_after = 0;
  w = files.OpenForReplace("copy.txt", &err);
  EXPECT_FALSE(w->WriteLine("x"));
  EXPECT_FALSE(w->Close());
  EXPECT_EQ(files.contents["copy.txt"], "old");
}

TEST(MemoryFilesTest, RenameMovesFilesAndFoldersAndReplacesNothing) {
  MemoryFiles files;
  files.contents["a"] = "A";
  files.contents["b"] = "B";
  files.folders.insert("d");
  files.contents["d/x"] = "X";
  std::string err;
  EXPECT_FALSE(files.Rename("a", "b", &err));
  EXPECT_EQ(files.contents["b"], "B");
  EXPECT_TRUE(files.Rename("a", "c", &err)) << err;
  EXPECT_EQ(files.contents.count("a"), 0u);
  EXPECT_EQ(files.contents["c"], "A");
  EXPECT_TRUE(files.Rename("d", "e", &err)) << err;
  EXPECT_FALSE(files.FolderExists("d"));
  EXPECT_TRUE(files.FolderExists("e"));
  EXPECT_EQ(files.contents["e/x"], "X");
  EXPECT_FALSE(files.Rename("missing", "f", &err));
  files.unrenamable.insert("c");
  EXPECT_FALSE(files.Rename("c", "g", &err));
  EXPECT_NE(err.find("c: cannot rename to g"), std::string::npos) << err;
}

TEST(MemoryFilesTest, InjectedWriteFailureIsReported) {
  MemoryFiles files;
  files.fail_writes_after = 2;  // "a" and its line end
  std::string err;
  auto w = files.OpenWrite("out", WriteMode::kTruncate, &err);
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
  std::string err;
  auto w = files.OpenWrite("out", WriteMode::kTruncate, &err);
  EXPECT_TRUE(w->WriteLine("a"));
  EXPECT_FALSE(w->Close());
  EXPECT_NE(w->error().find("out"), std::string::npos) << w->error();
  EXPECT_EQ(files.contents["out"], "") << "what the writer still held is lost";
  w = files.OpenForReplace("keep.txt", &err);
  EXPECT_TRUE(w->WriteLine("new"));
  EXPECT_FALSE(w->Close());
  EXPECT_EQ(files.contents["keep.txt"], "old");
  EXPECT_EQ(files.injected, 2);

  files.unclosable.clear();
  files.fail_closes_after = 1;  // the first close succeeds, every later one fails
  for (bool expected : {true, false, false}) {
    w = files.OpenForReplace("keep.txt", &err);
    EXPECT_TRUE(w->WriteLine(expected ? "first" : "later"));
    EXPECT_EQ(w->Close(), expected);
  }
  EXPECT_EQ(files.contents["keep.txt"], "first\r\n");
  EXPECT_EQ(files.injected, 4);
}

TEST(MemoryFilesTest, UndeletableFileStays) {
  MemoryFiles files;
  files.contents["out"] = "x";
  files.undeletable = {"out", "none"};
  std::string err;
  EXPECT_FALSE(files.DeleteFile("out", &err));
  EXPECT_NE(err.find("out"), std::string::npos) << err;
  EXPECT_TRUE(files.FileExists("out"));
  EXPECT_FALSE(files.DeleteFile("none", &err));
  EXPECT_EQ(files.injected, 1);  // a missing file is no injected failure
}

// The sweep runs every failure point of each kind once, and stops a kind at the first run that
// met no failure.
TEST(FaultSweepTest, EveryPointOnceUntilARunMeetsNoFailure) {
  MemoryFiles files;
  std::vector<std::string> seen;
  const int met = SweepFileFaults(files, [&](const FileFault& fault) {
    files.contents = {{"in", "a\r\nb\r\n"}};
    fault.Arm(files);
    std::string err, line;
    auto r = files.OpenRead("in", &err);
    while (r->ReadLine(&line)) {
    }
    auto w = files.OpenWrite("out", WriteMode::kTruncate, &err);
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
  while (moved < 100 && steady_clock::now() - steady_start < std::chrono::seconds(5)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    moved = clock.TickCount() - start;
  }
  const auto steady_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(steady_clock::now() - steady_start).count();
  EXPECT_GE(moved, 100u) << "the tick count moved " << moved << " in " << steady_ms << " ms";
  EXPECT_LE(moved, static_cast<std::uint32_t>(steady_ms) + 50u) << "the tick count ran ahead of the time slept";
  auto now = clock.Now();
  EXPECT_GE(now.year, 2000);
  EXPECT_GE(now.month, 1);
  EXPECT_LE(now.month, 12);
}

TEST(ProcessTest, ProgramFolderHoldsThisTest) {
  std::string folder = ProgramFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_TRUE(DiskFiles().FolderExists(folder));
}

}  // namespace
}  // namespace zuv::platform
