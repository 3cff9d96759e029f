#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/files.h"
#include "platform/stdio_text_file.h"
#include "platform/win32/win32_error.h"

namespace zuv::platform {
namespace {

// Paths are strings in the ANSI code page, as the COM layer hands them over.
class WindowsFiles final : public Files {
 public:
  bool FileExists(const std::string& path) override {
    if (path.empty()) return false;
    DWORD attrs = ::GetFileAttributesA(path.c_str());
    return attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY);
  }

  bool FolderExists(const std::string& path) override {
    if (path.empty()) return false;
    DWORD attrs = ::GetFileAttributesA(path.c_str());
    return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
  }

  bool DeleteFile(const std::string& path, std::string* error) override {
    if (::DeleteFileA(path.c_str())) return true;
    if (error) *error = WindowsError(path + ": cannot delete", ::GetLastError());
    return false;
  }

  std::unique_ptr<TextReader> OpenRead(const std::string& path, std::string* error) override {
    std::FILE* f = path.empty() || FolderExists(path) ? nullptr : std::fopen(path.c_str(), "rb");
    if (!f) {
      if (error) *error = path + ": cannot open for reading: " + std::strerror(path.empty() ? ENOENT : errno);
      return nullptr;
    }
    return MakeStdioReader(f, path);
  }

  std::unique_ptr<TextWriter> OpenWrite(const std::string& path, WriteMode mode,
                                        std::string* error) override {
    std::FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), mode == WriteMode::kAppend ? "ab" : "wb");
    if (!f) {
      if (error) *error = path + ": cannot open for writing: " + std::strerror(path.empty() ? ENOENT : errno);
      return nullptr;
    }
    return MakeStdioWriter(f, path);
  }
};

}  // namespace

Files& DiskFiles() {
  static WindowsFiles files;
  return files;
}

}  // namespace zuv::platform
