#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/files.h"
#include "platform/stdio_text_file.h"
#include "platform/win32/win32_error.h"

namespace zuv::platform {
namespace {

// A temporary file beside the target, moved over it by MoveFileEx, which replaces the target
// in one step; its bytes are flushed to the disk first.
class WindowsReplacement final : public FileReplacement {
 public:
  WindowsReplacement(std::string temp, std::string target)
      : temp_(std::move(temp)), target_(std::move(target)) {}

  bool Sync(std::FILE* stream, std::string* error) override {
    HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
    if (::FlushFileBuffers(h)) return true;
    *error = WindowsError(target_ + ": write failed", ::GetLastError());
    return false;
  }
  bool Commit(std::string* error) override {
    if (::MoveFileExA(temp_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    *error = WindowsError(target_ + ": cannot replace", ::GetLastError());
    return false;
  }
  void Discard() override { ::DeleteFileA(temp_.c_str()); }

 private:
  std::string temp_, target_;
};

// Identity of an open file: its volume and its index on the volume.
bool FileIdentity(const std::string& path, BY_HANDLE_FILE_INFORMATION* info) {
  if (path.empty()) return false;
  // No access asked: only the file's information is read, whoever holds it open.
  HANDLE h = ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool ok = ::GetFileInformationByHandle(h, info) != 0;
  ::CloseHandle(h);
  return ok;
}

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

  bool Rename(const std::string& from, const std::string& to, std::string* error) override {
    // Without MOVEFILE_REPLACE_EXISTING an existing target is never replaced.
    if (::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return true;
    if (error) *error = WindowsError(from + ": cannot rename to " + to, ::GetLastError());
    return false;
  }

  bool DeleteFile(const std::string& path, std::string* error) override {
    if (::DeleteFileA(path.c_str())) return true;
    if (error) *error = WindowsError(path + ": cannot delete", ::GetLastError());
    return false;
  }

  bool DeleteIfPresent(const std::string& path, std::string* error) override {
    // DeleteFile removes a link itself, not the file it names.
    if (path.empty() || ::DeleteFileA(path.c_str())) return true;
    const DWORD code = ::GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return true;
    if (error) *error = WindowsError(path + ": cannot delete", code);
    return false;
  }

  std::unique_ptr<TextReader> OpenReadBounded(const std::string& path, std::uint64_t max_bytes,
                                              std::string* error) override {
    auto fail = [&](const std::string& message) {
      if (error) *error = message;
      return nullptr;
    };
    if (path.empty()) return fail(path + ": cannot open for reading: " + std::strerror(ENOENT));
    if (FolderExists(path)) return fail(path + ": cannot open for reading: not a regular file");
    // Shared as fopen shares.
    HANDLE h = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return fail(WindowsError(path + ": cannot open for reading", ::GetLastError()));
    LARGE_INTEGER size{};
    std::string refused;
    if (::GetFileType(h) != FILE_TYPE_DISK) refused = path + ": cannot open for reading: not a regular file";
    else if (!::GetFileSizeEx(h, &size)) refused = WindowsError(path + ": cannot open for reading", ::GetLastError());
    else if (static_cast<std::uint64_t>(size.QuadPart) > max_bytes) refused = TooLargeMessage(path, max_bytes);
    const int fd = refused.empty() ? ::_open_osfhandle(reinterpret_cast<std::intptr_t>(h), _O_RDONLY | _O_BINARY) : -1;
    std::FILE* f = fd < 0 ? nullptr : ::_fdopen(fd, "rb");
    if (!f) {
      if (fd >= 0) ::_close(fd);
      else ::CloseHandle(h);
      return fail(refused.empty() ? path + ": cannot open for reading" : refused);
    }
    return MakeStdioReader(f, path, max_bytes);
  }

  std::unique_ptr<TextReader> OpenRead(const std::string& path, std::string* error) override {
    std::FILE* f = path.empty() || FolderExists(path) ? nullptr : std::fopen(path.c_str(), "rb");
    if (!f) {
      if (error) *error = path + ": cannot open for reading: " + std::strerror(path.empty() ? ENOENT : errno);
      return nullptr;
    }
    return MakeStdioReader(f, path);
  }

  bool ReadBytes(const std::string& path, std::size_t limit, std::string* bytes, std::string* error) override {
    std::FILE* f = path.empty() || FolderExists(path) ? nullptr : std::fopen(path.c_str(), "rb");
    if (!f) {
      *error = path + ": cannot open for reading: " + std::strerror(path.empty() ? ENOENT : errno);
      return false;
    }
    return ReadStdioBytes(f, path, limit, bytes, error);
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

  bool SameFile(const std::string& a, const std::string& b) override {
    BY_HANDLE_FILE_INFORMATION ia{}, ib{};
    return FileIdentity(a, &ia) && FileIdentity(b, &ib) && ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
           ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
  }

  std::unique_ptr<TextWriter> OpenForReplace(const std::string& path, std::string* error) override {
    if (path.empty()) {
      if (error) *error = path + ": cannot open for writing: " + std::strerror(ENOENT);
      return nullptr;
    }
    if (::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
      // Only a file on a disk can be replaced: not a folder, not a device such as NUL or COM1.
      HANDLE h = ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
      BY_HANDLE_FILE_INFORMATION info{};
      const bool regular = h != INVALID_HANDLE_VALUE && ::GetFileType(h) == FILE_TYPE_DISK &&
                           ::GetFileInformationByHandle(h, &info) && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
      if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
      if (!regular) {
        if (error) *error = path + ": cannot replace: not a regular file";
        return nullptr;
      }
    }
    static std::atomic<unsigned> serial{0};
    for (;;) {
      // A name of our own in the target's folder (a move within a volume is one step).
      std::string temp = path + "." + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(serial++) + ".tmp";
      HANDLE h = ::CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_FILE_EXISTS) continue;
        if (error) *error = WindowsError(path + ": cannot open for writing", code);
        return nullptr;
      }
      const int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(h), _O_WRONLY | _O_BINARY);
      std::FILE* f = fd < 0 ? nullptr : ::_fdopen(fd, "wb");
      if (!f) {
        if (fd >= 0) ::_close(fd);
        else ::CloseHandle(h);
        ::DeleteFileA(temp.c_str());
        if (error) *error = path + ": cannot open for writing";
        return nullptr;
      }
      return MakeStdioReplacingWriter(f, path, std::make_unique<WindowsReplacement>(temp, path));
    }
  }
};

}  // namespace

Files& DiskFiles() {
  static WindowsFiles files;
  return files;
}

}  // namespace zuv::platform
