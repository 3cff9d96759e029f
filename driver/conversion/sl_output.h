#pragma once
// Output of the conversions: record lines are built in place in a large block, which goes to
// the file whenever it is full, so a million short lines cost a few dozen writes. Large
// writes are also what the system writes to a file fastest. The first block is small, the
// ones after it large: a short conversion does not map and touch a megabyte it never fills,
// and a long one takes new memory once (each block of new memory costs its page faults).
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "driver/conversion/sl_text.h"
#include "platform/files.h"

namespace zuv::driver::sl {

class BlockOutput {
 public:
  // Bytes that may be written past the room a line asked for (moves of 16 bytes that run past
  // the end of a value); what follows overwrites them.
  static constexpr std::size_t kOverrun = 64;

  explicit BlockOutput(platform::TextWriter& writer)
      : writer_(writer), capacity_(kFirstBlock + kLineRoom), block_(new char[capacity_ + kOverrun]) {}

  // Room for a line of at most `need` bytes plus its CR LF, and kOverrun bytes more; returns
  // where to write it. The room stays valid until the next call of Room, EndLine, Flush or
  // Finish. The block goes to the file when the line does not fit behind it.
  [[gnu::always_inline]] char* Room(std::size_t need) {
    need += 2;
    if (size_ + need > capacity_) MakeRoom(need);
    return block_.get() + size_;
  }

  // The line written into the room ends before `end`: adds CR LF. False once a write failed.
  [[gnu::always_inline]] bool EndLine(char* end) {
    *end++ = '\r';
    *end++ = '\n';
    size_ = static_cast<std::size_t>(end - block_.get());
    return size_ < limit_ ? ok_ : FlushFull();
  }

  bool WriteLine(std::string_view text) {
    char* o = Room(text.size());
    return EndLine(Copy(text, o));
  }

  bool Flush() {
    if (size_ > 0 && ok_) ok_ = writer_.Write(std::string_view(block_.get(), size_));
    size_ = 0;
    return ok_;
  }

  // Flushes and closes the file; on failure stores the writer's message in *error.
  bool Finish(std::string* error) {
    bool ok = Flush();
    ok = writer_.Close() && ok;
    if (!ok) *error = writer_.error().empty() ? "write failed" : writer_.error();
    return ok;
  }

 private:
  // Room: the block goes to the file, and grows for one very long line.
  [[gnu::noinline]] void MakeRoom(std::size_t need) {
    FlushFull();
    if (need > capacity_) {
      capacity_ = need;
      block_.reset(new char[capacity_ + kOverrun]);
    }
  }

  // Sends a full block to the file; after the first, the blocks are kBlock large.
  bool FlushFull() {
    const bool ok = Flush();
    if (limit_ < kBlock) {
      limit_ = kBlock;
      if (limit_ + kLineRoom > capacity_) {
        capacity_ = limit_ + kLineRoom;
        block_.reset(new char[capacity_ + kOverrun]);
      }
    }
    return ok;
  }

  static constexpr std::size_t kFirstBlock = 64 * 1024;
  static constexpr std::size_t kBlock = 1024 * 1024;
  // Room behind a full block for the line that fills it.
  static constexpr std::size_t kLineRoom = 4096;
  platform::TextWriter& writer_;
  std::size_t limit_ = kFirstBlock;  // a block this full goes to the file
  std::size_t capacity_;
  std::unique_ptr<char[]> block_;
  std::size_t size_ = 0;
  bool ok_ = true;
};

// The output file of a conversion, opened once its input is open.
struct OutputFile {
  std::unique_ptr<platform::TextWriter> writer;
  // The output is the input file itself: the converted text goes to a replacement, which
  // takes the input's place only if the conversion succeeds (see Settle).
  bool replaces_input = false;

  // Whether the output is to be closed and kept. An output that replaces its input is dropped,
  // leaving the input as it was, when reading failed or no record counted.
  bool Settle(bool read_ok, std::int64_t counted) {
    if (!replaces_input || (read_ok && counted > 0)) return true;
    writer.reset();
    return false;
  }
};

// Opens sOut for the conversion of sInp. sOut may name the file sInp names, by the same path
// or another (a link, "./" before it): truncating it then would destroy the input before it
// is read, so the output is written beside it and replaces it at the end; appending to the
// file being read is refused. On failure returns no writer and stores the message in *error.
inline OutputFile OpenOutput(platform::Files& files, const std::string& sInp, const std::string& sOut,
                             platform::WriteMode mode, std::string* error) {
  OutputFile output;
  if (files.SameFile(sInp, sOut)) {
    if (mode == platform::WriteMode::kAppend) {
      *error = sOut + ": is the input file: records cannot be appended to the file they are read from";
      return output;
    }
    output.replaces_input = true;
    output.writer = platform::ValueOrError(files.OpenForReplace(sOut), error);
  } else {
    output.writer = platform::ValueOrError(files.OpenWrite(sOut, mode), error);
  }
  return output;
}

}  // namespace zuv::driver::sl
