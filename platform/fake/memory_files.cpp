#include "platform/fake/memory_files.h"

#include <sstream>

namespace zuv::platform {
namespace {

class MemoryReader final : public TextReader {
 public:
  // The file's bytes are kept with kLentSlack bytes after them, for ReadLineView.
  explicit MemoryReader(std::string data) : size_(data.size()), data_(std::move(data)) {
    data_.append(kLentSlack, '\0');
  }
  bool ReadLine(std::string* line) override {
    std::string_view view;
    bool ok = ReadLineView(&view);
    line->assign(view.data(), view.size());
    return ok;
  }
  bool ReadLineView(std::string_view* line) override {
    *line = {};
    const std::string_view data(data_.data(), size_);
    if (pos_ >= size_) return false;
    std::size_t end = data.find_first_of("\r\n", pos_);
    if (end == std::string::npos) end = size_;
    *line = data.substr(pos_, end - pos_);
    pos_ = end;
    if (pos_ < size_) {
      if (data[pos_] == '\r' && pos_ + 1 < size_ && data[pos_ + 1] == '\n') ++pos_;
      ++pos_;
    }
    return true;
  }
  const std::string& error() const override { return error_; }

 private:
  std::size_t size_;
  std::string data_;
  std::size_t pos_ = 0;
  std::string error_;
};

class MemoryWriter final : public TextWriter {
 public:
  MemoryWriter(std::string* target, int budget, std::string path)
      : target_(target), budget_(budget), path_(std::move(path)) {}
  bool WriteLine(std::string_view text) override { return Write(text) && Write("\r\n"); }
  bool Write(std::string_view text) override {
    if (closed_ || !error_.empty()) return false;
    if (budget_ == 0) {
      error_ = path_ + ": write failed: disk full (injected)";
      return false;
    }
    if (budget_ > 0) --budget_;
    target_->append(text);
    return true;
  }
  bool Close() override {
    closed_ = true;
    return error_.empty();
  }
  const std::string& error() const override { return error_; }

 private:
  std::string* target_;
  int budget_;
  std::string path_;
  bool closed_ = false;
  std::string error_;
};

}  // namespace

bool MemoryFiles::FileExists(const std::string& path) { return contents.count(path) > 0; }
bool MemoryFiles::FolderExists(const std::string& path) { return folders.count(path) > 0; }

bool MemoryFiles::DeleteFile(const std::string& path, std::string* error) {
  if (contents.erase(path)) return true;
  if (error) *error = path + ": cannot delete: No such file or directory";
  return false;
}

std::unique_ptr<TextReader> MemoryFiles::OpenRead(const std::string& path, std::string* error) {
  auto it = contents.find(path);
  if (it == contents.end() || unreadable.count(path)) {
    if (error) *error = path + ": cannot open for reading";
    return nullptr;
  }
  return std::make_unique<MemoryReader>(it->second);
}

std::unique_ptr<TextWriter> MemoryFiles::OpenWrite(const std::string& path, WriteMode mode,
                                                   std::string* error) {
  if (path.empty() || unwritable.count(path)) {
    if (error) *error = path + ": cannot open for writing";
    return nullptr;
  }
  std::string& data = contents[path];
  if (mode == WriteMode::kTruncate) data.clear();
  return std::make_unique<MemoryWriter>(&data, fail_writes_after, path);
}

}  // namespace zuv::platform
