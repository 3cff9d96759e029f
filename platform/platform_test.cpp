#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/clock.h"
#include "platform/fake/memory_files.h"
#include "platform/files.h"
#include "platform/process.h"

namespace zuv::platform {
namespace {

namespace fs = std::filesystem;

class DiskFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("zuv_platform_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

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

  fs::path dir_;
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
