#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/files.h"
#include "platform/stdio_text_file.h"

namespace zuv::platform {
namespace {

std::string PosixError(const std::string& path, const char* what, int err) {
  return path + ": " + what + ": " + std::strerror(err);
}

class PosixFiles final : public Files {
 public:
  bool FileExists(const std::string& path) override {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  }

  bool FolderExists(const std::string& path) override {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }

  bool DeleteFile(const std::string& path, std::string* error) override {
    if (::unlink(path.c_str()) == 0) return true;
    if (error) *error = PosixError(path, "cannot delete", errno);
    return false;
  }

  std::unique_ptr<TextReader> OpenRead(const std::string& path, std::string* error) override {
    if (FolderExists(path)) {
      if (error) *error = PosixError(path, "cannot open for reading", EISDIR);
      return nullptr;
    }
    std::FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
    if (!f) {
      if (error) *error = PosixError(path, "cannot open for reading", path.empty() ? ENOENT : errno);
      return nullptr;
    }
    return MakeStdioReader(f, path);
  }

  std::unique_ptr<TextWriter> OpenWrite(const std::string& path, WriteMode mode,
                                        std::string* error) override {
    std::FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), mode == WriteMode::kAppend ? "ab" : "wb");
    if (!f) {
      if (error) *error = PosixError(path, "cannot open for writing", path.empty() ? ENOENT : errno);
      return nullptr;
    }
    return MakeStdioWriter(f, path);
  }
};

}  // namespace

Files& DiskFiles() {
  static PosixFiles files;
  return files;
}

}  // namespace zuv::platform
