#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/files.h"
#include "platform/posix/posix_status.h"
#include "platform/stdio_text_file.h"

namespace zuv::platform {
namespace {

Status PosixError(const std::string& path, const char* what, int err) {
  return PosixStatus(path + ": " + what, err);
}

// A temporary file beside the target, renamed over it. rename() replaces the directory entry
// in one step; fsync() first, so that after a crash the target holds the old or the new
// bytes, not an empty file.
class PosixReplacement final : public FileReplacement {
 public:
  PosixReplacement(std::string temp, std::string target, std::string shown)
      : temp_(std::move(temp)), target_(std::move(target)), shown_(std::move(shown)) {}

  Status Sync(std::FILE* stream) override {
    if (::fsync(::fileno(stream)) == 0) return Status::Ok();
    return PosixError(shown_, "write failed", errno);
  }
  Status Commit() override {
    if (::rename(temp_.c_str(), target_.c_str()) == 0) return Status::Ok();
    return PosixError(shown_, "cannot replace", errno);
  }
  void Discard() override { ::unlink(temp_.c_str()); }

 private:
  std::string temp_, target_, shown_;
};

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

  Status Rename(const std::string& from, const std::string& to) override {
    // RENAME_NOREPLACE where the file system has it; elsewhere a look first.
    int rc = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
      struct stat st {};
      if (::lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
      } else {
        rc = ::rename(from.c_str(), to.c_str());
      }
    }
    if (rc == 0) return Status::Ok();
    return PosixError(from, ("cannot rename to " + to).c_str(), errno);
  }

  Status DeleteFile(const std::string& path) override {
    if (::unlink(path.c_str()) == 0) return Status::Ok();
    return PosixError(path, "cannot delete", errno);
  }

  Status DeleteIfPresent(const std::string& path) override {
    // ENOTDIR: a part of the folder path is a file, so nothing can stand at path.
    if (path.empty() || ::unlink(path.c_str()) == 0 || errno == ENOENT || errno == ENOTDIR) return Status::Ok();
    return PosixError(path, "cannot delete", errno);
  }

  StatusOr<std::unique_ptr<TextReader>> OpenReadBounded(const std::string& path, std::uint64_t max_bytes) override {
    if (path.empty()) return PosixError(path, "cannot open for reading", ENOENT);
    // O_NONBLOCK: a FIFO opens at once instead of waiting for a writer, and is refused below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return PosixError(path, "cannot open for reading", errno);
    struct stat st {};
    Status refused;
    if (::fstat(fd, &st) != 0) refused = PosixError(path, "cannot open for reading", errno);
    else if (!S_ISREG(st.st_mode)) refused = Status::IoError(path + ": cannot open for reading: not a regular file");
    else if (static_cast<std::uint64_t>(st.st_size) > max_bytes) refused = Status::IoError(TooLargeMessage(path, max_bytes));
    else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
      refused = PosixError(path, "cannot open for reading", errno);
    std::FILE* f = refused.ok() ? ::fdopen(fd, "rb") : nullptr;
    if (!f) {
      if (refused.ok()) refused = PosixError(path, "cannot open for reading", errno);
      ::close(fd);
      return refused;
    }
    return MakeStdioReader(f, path, max_bytes);
  }

  StatusOr<std::unique_ptr<TextReader>> OpenRead(const std::string& path) override {
    if (FolderExists(path)) return PosixError(path, "cannot open for reading", EISDIR);
    std::FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
    if (!f) return PosixError(path, "cannot open for reading", path.empty() ? ENOENT : errno);
    return MakeStdioReader(f, path);
  }

  StatusOr<std::string> ReadBytes(const std::string& path, std::size_t limit) override {
    if (FolderExists(path)) return PosixError(path, "cannot open for reading", EISDIR);
    std::FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
    if (!f) return PosixError(path, "cannot open for reading", path.empty() ? ENOENT : errno);
    return ReadStdioBytes(f, path, limit);
  }

  StatusOr<std::unique_ptr<TextWriter>> OpenWrite(const std::string& path, WriteMode mode) override {
    std::FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), mode == WriteMode::kAppend ? "ab" : "wb");
    if (!f) return PosixError(path, "cannot open for writing", path.empty() ? ENOENT : errno);
    return MakeStdioWriter(f, path);
  }

  bool SameFile(const std::string& a, const std::string& b) override {
    struct stat sa {}, sb {};
    return !a.empty() && !b.empty() && ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  }

  StatusOr<std::unique_ptr<TextWriter>> OpenForReplace(const std::string& path) override {
    auto fail = [&](const char* what, int err) { return PosixError(path, what, err); };
    if (path.empty()) return fail("cannot open for writing", ENOENT);
    std::string target = path;
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists) {
      if (!S_ISREG(st.st_mode)) return fail("cannot replace: not a regular file", S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
      // Through links to the file itself, so that the link stays and its file is replaced.
      if (char* real = ::realpath(path.c_str(), nullptr)) {
        target = real;
        std::free(real);
      }
    } else if (errno != ENOENT) {
      return fail("cannot open for writing", errno);
    }
    static std::atomic<unsigned> serial{0};
    for (;;) {
      // A name of our own in the target's folder (rename() does not cross file systems).
      std::string temp = target + "." + std::to_string(::getpid()) + "-" + std::to_string(serial++) + ".tmp";
      // A new file gets the permissions the process's umask gives any new file; a replaced
      // one keeps its own.
      int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? 0600 : 0666);
      if (fd < 0) {
        if (errno == EEXIST) continue;
        return fail("cannot open for writing", errno);
      }
      if (exists) (void)::fchmod(fd, st.st_mode & 07777);
      std::FILE* f = ::fdopen(fd, "wb");
      if (!f) {
        const int err = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        return fail("cannot open for writing", err);
      }
      return MakeStdioReplacingWriter(f, path, std::make_unique<PosixReplacement>(temp, target, path));
    }
  }
};

}  // namespace

Files& DiskFiles() {
  static PosixFiles files;
  return files;
}

}  // namespace zuv::platform
