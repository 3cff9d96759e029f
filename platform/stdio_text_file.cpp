#include "platform/stdio_text_file.h"

#include <cerrno>
#include <cstring>
#include <vector>

namespace zuv::platform {
namespace {

std::string Describe(const std::string& path, const char* what, int err) {
  return path + ": " + what + ": " + std::strerror(err);
}

class StdioReader final : public TextReader {
 public:
  StdioReader(std::FILE* f, std::string path) : f_(f), path_(std::move(path)), buf_(64 * 1024) {}
  ~StdioReader() override { std::fclose(f_); }

  bool ReadLine(std::string* line) override {
    line->clear();
    bool any = false;
    for (;;) {
      if (pos_ == len_ && !Fill()) return any;
      any = true;
      const char* start = buf_.data() + pos_;
      const char* end = buf_.data() + len_;
      const char* p = buf_.data() + NextLineEnd();
      line->append(start, p);
      pos_ = static_cast<std::size_t>(p - buf_.data());
      if (p == end) continue;
      ++pos_;
      if (*p == '\r') {
        // CR LF is one line end, also when the LF starts the next buffer.
        if (pos_ == len_ && !Fill()) return true;
        if (buf_[pos_] == '\n') ++pos_;
      }
      return true;
    }
  }

  const std::string& error() const override { return error_; }

 private:
  // Index of the first CR or LF at or after pos_, or len_. memchr finds each kind fast; the
  // index of the next one of each kind is remembered, so a file that ends its lines with only
  // one kind is not rescanned for the other on every line.
  std::size_t NextLineEnd() {
    if (next_cr_ == kUnknown || next_cr_ < pos_) next_cr_ = Find('\r');
    if (next_lf_ == kUnknown || next_lf_ < pos_) next_lf_ = Find('\n');
    return next_cr_ < next_lf_ ? next_cr_ : next_lf_;
  }

  std::size_t Find(char c) const {
    const void* hit = std::memchr(buf_.data() + pos_, c, len_ - pos_);
    return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - buf_.data()) : len_;
  }

  bool Fill() {
    if (eof_) return false;
    pos_ = 0;
    next_cr_ = next_lf_ = kUnknown;
    len_ = std::fread(buf_.data(), 1, buf_.size(), f_);
    if (len_ == 0) {
      eof_ = true;
      if (std::ferror(f_)) error_ = Describe(path_, "read failed", errno);
      return false;
    }
    return true;
  }

  std::FILE* f_;
  std::string path_;
  std::vector<char> buf_;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  static constexpr std::size_t kUnknown = static_cast<std::size_t>(-1);
  std::size_t next_cr_ = kUnknown;  // see NextLineEnd
  std::size_t next_lf_ = kUnknown;
  bool eof_ = false;
  std::string error_;
};

class StdioWriter final : public TextWriter {
 public:
  StdioWriter(std::FILE* f, std::string path) : f_(f), path_(std::move(path)) {}
  ~StdioWriter() override { Close(); }

  bool WriteLine(std::string_view text) override { return Write(text) && Write("\r\n"); }

  bool Write(std::string_view text) override {
    if (!f_ || !error_.empty()) return false;
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), f_) != text.size()) {
      error_ = Describe(path_, "write failed", errno);
      return false;
    }
    return true;
  }

  bool Close() override {
    if (!f_) return error_.empty();
    if (std::fclose(f_) != 0 && error_.empty()) error_ = Describe(path_, "close failed", errno);
    f_ = nullptr;
    return error_.empty();
  }

  const std::string& error() const override { return error_; }

 private:
  std::FILE* f_;
  std::string path_;
  std::string error_;
};

}  // namespace

std::unique_ptr<TextReader> MakeStdioReader(std::FILE* stream, std::string path) {
  return std::make_unique<StdioReader>(stream, std::move(path));
}

std::unique_ptr<TextWriter> MakeStdioWriter(std::FILE* stream, std::string path) {
  return std::make_unique<StdioWriter>(stream, std::move(path));
}

}  // namespace zuv::platform
