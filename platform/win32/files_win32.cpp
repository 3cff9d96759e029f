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

  Status Sync(std::FILE* stream) override {
    HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
    if (::FlushFileBuffers(h)) return Status::Ok();
    return WindowsStatus(target_ + ": write failed", ::GetLastError());
  }
  Status Commit() override {
    if (::MoveFileExA(temp_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return Status::Ok();
    }
    return WindowsStatus(target_ + ": cannot replace", ::GetLastError());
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

// "<path>: <what>: <cause>" for a failure of the C library that set err: kNotFound when err
// says that the file or a folder on its path does not exist.
Status CError(const std::string& path, const char* what, int err) {
  std::string message = path + ": " + what + ": " + std::strerror(err);
  if (err == ENOENT || err == ENOTDIR) return Status::NotFound(std::move(message));
  return Status::IoError(std::move(message));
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

  Status Rename(const std::string& from, const std::string& to) override {
    // Without MOVEFILE_REPLACE_EXISTING an existing target is never replaced.
    if (::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return Status::Ok();
    return WindowsStatus(from + ": cannot rename to " + to, ::GetLastError());
  }

  Status DeleteFile(const std::string& path) override {
    if (::DeleteFileA(path.c_str())) return Status::Ok();
    return WindowsStatus(path + ": cannot delete", ::GetLastError());
  }

  Status DeleteIfPresent(const std::string& path) override {
    // DeleteFile removes a link itself, not the file it names.
    if (path.empty() || ::DeleteFileA(path.c_str())) return Status::Ok();
    const DWORD code = ::GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return Status::Ok();
    return WindowsStatus(path + ": cannot delete", code);
  }

  StatusOr<std::unique_ptr<TextReader>> OpenReadBounded(const std::string& path, std::uint64_t max_bytes) override {
    if (path.empty()) return CError(path, "cannot open for reading", ENOENT);
    if (FolderExists(path)) return Status::IoError(path + ": cannot open for reading: not a regular file");
    // Shared as fopen shares.
    HANDLE h = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return WindowsStatus(path + ": cannot open for reading", ::GetLastError());
    LARGE_INTEGER size{};
    Status refused;
    if (::GetFileType(h) != FILE_TYPE_DISK) refused = Status::IoError(path + ": cannot open for reading: not a regular file");
    else if (!::GetFileSizeEx(h, &size)) refused = WindowsStatus(path + ": cannot open for reading", ::GetLastError());
    else if (static_cast<std::uint64_t>(size.QuadPart) > max_bytes) refused = Status::IoError(TooLargeMessage(path, max_bytes));
    const int fd = refused.ok() ? ::_open_osfhandle(reinterpret_cast<std::intptr_t>(h), _O_RDONLY | _O_BINARY) : -1;
    std::FILE* f = fd < 0 ? nullptr : ::_fdopen(fd, "rb");
    if (!f) {
      if (fd >= 0) ::_close(fd);
      else ::CloseHandle(h);
      return refused.ok() ? Status::IoError(path + ": cannot open for reading") : refused;
    }
    return MakeStdioReader(f, path, max_bytes);
  }

  StatusOr<std::unique_ptr<TextReader>> OpenRead(const std::string& path) override {
    if (FolderExists(path)) return CError(path, "cannot open for reading", EISDIR);
    std::FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
    if (!f) return CError(path, "cannot open for reading", path.empty() ? ENOENT : errno);
    return MakeStdioReader(f, path);
  }

  StatusOr<std::string> ReadBytes(const std::string& path, std::size_t limit) override {
    if (FolderExists(path)) return CError(path, "cannot open for reading", EISDIR);
    std::FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
    if (!f) return CError(path, "cannot open for reading", path.empty() ? ENOENT : errno);
    return ReadStdioBytes(f, path, limit);
  }

  StatusOr<std::unique_ptr<TextWriter>> OpenWrite(const std::string& path, WriteMode mode) override {
    std::FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), mode == WriteMode::kAppend ? "ab" : "wb");
    if (!f) return CError(path, "cannot open for writing", path.empty() ? ENOENT : errno);
    return MakeStdioWriter(f, path);
  }

  bool SameFile(const std::string& a, const std::string& b) override {
    BY_HANDLE_FILE_INFORMATION ia{}, ib{};
    return FileIdentity(a, &ia) && FileIdentity(b, &ib) && ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
           ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
  }

  StatusOr<std::unique_ptr<TextWriter>> OpenForReplace(const std::string& path) override {
    if (path.empty()) return CError(path, "cannot open for writing", ENOENT);
    if (::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
      // Only a file on a disk can be replaced: not a folder, not a device such as NUL or COM1.
      HANDLE h = ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
      BY_HANDLE_FILE_INFORMATION info{};
      const bool regular = h != INVALID_HANDLE_VALUE && ::GetFileType(h) == FILE_TYPE_DISK &&
                           ::GetFileInformationByHandle(h, &info) && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
      if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
      if (!regular) return Status::IoError(path + ": cannot replace: not a regular file");
    }
    static std::atomic<unsigned> serial{0};
    for (;;) {
      // A name of our own in the target's folder (a move within a volume is one step).
      std::string temp = path + "." + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(serial++) + ".tmp";
      HANDLE h = ::CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_FILE_EXISTS) continue;
        return WindowsStatus(path + ": cannot open for writing", code);
      }
      const int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(h), _O_WRONLY | _O_BINARY);
      std::FILE* f = fd < 0 ? nullptr : ::_fdopen(fd, "wb");
      if (!f) {
        if (fd >= 0) ::_close(fd);
        else ::CloseHandle(h);
        ::DeleteFileA(temp.c_str());
        return Status::IoError(path + ": cannot open for writing");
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
