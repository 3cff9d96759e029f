#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "launcher/process_guard.h"
#include "launcher/run_environment.h"

namespace zuv::launcher {
namespace {

volatile std::sig_atomic_t g_stop = 0;

void OnStopSignal(int) { g_stop = 1; }

class FlockLock final : public DataFolderLock {
 public:
  explicit FlockLock(int fd) : fd_(fd) {}
  ~FlockLock() override { ::close(fd_); }

 private:
  int fd_;
};

}  // namespace

std::unique_ptr<DataFolderLock> LockDataFolder(const std::string& dataDir, bool* busy, std::string* error) {
  *busy = false;
  // flock on the folder's own descriptor: read access to the folder is all it needs, whoever
  // owns the folder, and it goes with the descriptor.
  const int fd = ::open(dataDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    *error = dataDir + ": " + std::strerror(errno);
    return nullptr;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int e = errno;
    ::close(fd);
    *busy = e == EWOULDBLOCK;
    *error = dataDir + ": " + (*busy ? std::string("in use by another ZuvNolva") : std::strerror(e));
    return nullptr;
  }
  return std::make_unique<FlockLock>(fd);
}

void CatchStopSignals() {
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;  // the driver's waits go on; the run stops at its next step
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
}

bool StopRequested() { return g_stop != 0; }

}  // namespace zuv::launcher
