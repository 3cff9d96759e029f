#include "platform/stdio_text_file.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zuv::platform {
namespace {

std::string Describe(const std::string& path, const char* what, int err) {
  return path + ": " + what + ": " + std::strerror(err);
}

// Bytes the reader's buffer holds beyond its capacity, so that the line-end search may load
// whole 16-byte groups across the end of the data, and a lent line has the readable bytes
// after it that ReadLineView promises.
constexpr std::size_t kSlack = TextReader::kLentSlack;
static_assert(kSlack >= 16);

// Index of the first CR or LF in buf[from, len), or len. May read buf[len, len + kSlack).
std::size_t FindLineEnd(const char* buf, std::size_t from, std::size_t len) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  for (std::size_t i = from; i < len; i += 16) {
    const __m128i group = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + i));
    const unsigned ends = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(group, cr), _mm_cmpeq_epi8(group, lf))));
    if (ends) {
      const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(ends));
      return at < len ? at : len;  // bytes past len are stale
    }
  }
  return len;
#else
  while (from < len && buf[from] != '\r' && buf[from] != '\n') ++from;
  return from;
#endif
}

// Reads the stream in large blocks and lends each line from the block; a line that runs past
// the end of the block is moved to its start before the next block is read behind it, and the
// block grows when one line fills it.
class StdioReader final : public TextReader {
 public:
  StdioReader(std::FILE* f, std::string path, std::uint64_t max_bytes)
      : f_(f), path_(std::move(path)), buf_(kBlock + kSlack), left_(max_bytes) {
    // Whole blocks go straight from the file into buf_; a stream buffer would add a copy
    // and split the reads.
    std::setvbuf(f_, nullptr, _IONBF, 0);
  }
  ~StdioReader() override { std::fclose(f_); }

  bool ReadLine(std::string* line) override {
    std::string_view view;
    bool ok = ReadLineView(&view);
    line->assign(view.data(), view.size());
    return ok;
  }

  bool ReadLineView(std::string_view* line) override {
    *line = {};
    if (skip_lf_) {
      // The line before ended with a CR as the last byte of a block: an LF after it belongs
      // to that line end.
      skip_lf_ = false;
      if (pos_ == len_ && !Refill()) return false;
      if (buf_[pos_] == '\n') ++pos_;
    }
    std::size_t scan = pos_;
    for (;;) {
      const std::size_t end = FindLineEnd(buf_.data(), scan, len_);
      if (end < len_) {
        *line = std::string_view(buf_.data() + pos_, end - pos_);
        pos_ = end + 1;
        if (buf_[end] == '\r') {
          if (pos_ < len_) {
            if (buf_[pos_] == '\n') ++pos_;
          } else {
            skip_lf_ = true;
          }
        }
        return true;
      }
      const std::size_t kept = len_ - pos_;
      if (!Refill()) {
        if (kept == 0) return false;
        *line = std::string_view(buf_.data() + pos_, kept);  // a last line without line end
        pos_ = len_;
        return true;
      }
      scan = pos_ + kept;  // the kept bytes hold no line end
    }
  }

  const std::string& error() const override { return error_; }

 private:
  // Moves the unread bytes to the start of the buffer and reads behind them, growing the
  // buffer when they fill it. False at the end of the file or on a read error, with nothing
  // read.
  bool Refill() {
    if (eof_) return false;
    const std::size_t kept = len_ - pos_;
    if (pos_ > 0) {
      if (kept > 0) std::memmove(buf_.data(), buf_.data() + pos_, kept);
      pos_ = 0;
      len_ = kept;
    }
    if (len_ + kSlack == buf_.size()) buf_.resize(2 * len_ + kSlack);
    const std::size_t got = std::fread(buf_.data() + len_, 1, buf_.size() - kSlack - len_, f_);
    if (got == 0) {
      eof_ = true;
      if (std::ferror(f_)) error_ = Describe(path_, "read failed", errno);
      return false;
    }
    if (got > left_) {
      eof_ = true;
      error_ = TooLargeMessage(path_, max_bytes_);
      return false;
    }
    left_ -= got;
    len_ += got;
    return true;
  }

  static constexpr std::size_t kBlock = 128 * 1024;
  std::FILE* f_;
  std::string path_;
  std::vector<char> buf_;  // capacity, then kSlack bytes
  std::size_t pos_ = 0;    // start of the next line
  std::size_t len_ = 0;    // end of the bytes read
  std::uint64_t left_;  // bytes the reader may still take
  const std::uint64_t max_bytes_ = left_;
  bool skip_lf_ = false;
  bool eof_ = false;
  std::string error_;
};

// Collects small writes in its own block and hands large ones to the stream directly, so
// that each block costs one system call. With a replacement, the stream is a temporary file
// that takes the target's place when the writer closes without error, and is removed
// otherwise.
class StdioWriter final : public TextWriter {
 public:
  StdioWriter(std::FILE* f, std::string path, std::unique_ptr<FileReplacement> replacement = nullptr)
      : f_(f), path_(std::move(path)), replacement_(std::move(replacement)) {
    std::setvbuf(f_, nullptr, _IONBF, 0);
    block_.reserve(kBlock);
  }
  ~StdioWriter() override {
    if (replacement_ && f_) {
      std::fclose(f_);  // not closed: abandoned, the target keeps its content
      f_ = nullptr;
      replacement_->Discard();
    }
    Close();
  }

  bool WriteLine(std::string_view text) override { return Write(text) && Write("\r\n"); }

  bool Write(std::string_view text) override {
    if (!f_ || !error_.empty()) return false;
    if (block_.size() + text.size() > kBlock && !FlushBlock()) return false;
    if (text.size() >= kBlock) return Put(text);
    block_.append(text);
    return true;
  }

  bool Close() override {
    if (!f_) return error_.empty();
    if (error_.empty()) FlushBlock();
    if (replacement_ && error_.empty()) error_ = replacement_->Sync(f_).message();
    if (std::fclose(f_) != 0 && error_.empty()) error_ = Describe(path_, "close failed", errno);
    f_ = nullptr;
    if (replacement_) {
      if (error_.empty()) error_ = replacement_->Commit().message();
      if (!error_.empty()) replacement_->Discard();
    }
    return error_.empty();
  }

  const std::string& error() const override { return error_; }

 private:
  bool FlushBlock() {
    bool ok = Put(block_);
    block_.clear();
    return ok;
  }

  bool Put(std::string_view text) {
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), f_) != text.size()) {
      error_ = Describe(path_, "write failed", errno);
      return false;
    }
    return true;
  }

  static constexpr std::size_t kBlock = 64 * 1024;
  std::FILE* f_;
  std::string path_;
  std::unique_ptr<FileReplacement> replacement_;
  std::string block_;
  std::string error_;
};

}  // namespace

std::unique_ptr<TextReader> MakeStdioReader(std::FILE* stream, std::string path, std::uint64_t max_bytes) {
  return std::make_unique<StdioReader>(stream, std::move(path), max_bytes);
}

std::string TooLargeMessage(const std::string& path, std::uint64_t max_bytes) {
  return path + ": file too large (more than " + std::to_string(max_bytes) + " bytes)";
}

StatusOr<std::string> ReadStdioBytes(std::FILE* stream, const std::string& path, std::size_t limit) {
  std::string bytes;
  char block[64 * 1024];
  Status status;
  for (;;) {
    const std::size_t got = std::fread(block, 1, sizeof block, stream);
    if (got == 0) {
      if (std::ferror(stream)) status = Status::IoError(Describe(path, "read failed", errno));
      break;
    }
    if (bytes.size() + got > limit) {
      status = Status::IoError(path + ": longer than " + std::to_string(limit) + " bytes");
      break;
    }
    bytes.append(block, got);
  }
  std::fclose(stream);
  if (!status.ok()) return status;
  return bytes;
}

std::unique_ptr<TextWriter> MakeStdioWriter(std::FILE* stream, std::string path) {
  return std::make_unique<StdioWriter>(stream, std::move(path));
}

std::unique_ptr<TextWriter> MakeStdioReplacingWriter(std::FILE* stream, std::string path,
                                                     std::unique_ptr<FileReplacement> replacement) {
  return std::make_unique<StdioWriter>(stream, std::move(path), std::move(replacement));
}

}  // namespace zuv::platform
