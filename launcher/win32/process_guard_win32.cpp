#include <windows.h>

#include <atomic>

#include "launcher/process_guard.h"
#include "launcher/run_environment.h"

namespace zuv::launcher {
namespace {

std::atomic<bool> g_stop{false};

BOOL WINAPI OnConsoleEvent(DWORD) {
  g_stop = true;
  return TRUE;
}

std::string ErrorText(DWORD code) {
  char buf[512] = {};
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buf,
                           sizeof buf, nullptr);
  while (n > 0 && (buf[n - 1] == '\r' || buf[n - 1] == '\n' || buf[n - 1] == ' ')) buf[--n] = 0;
  return n ? std::string(buf) : "error " + std::to_string(code);
}

class HandleLock final : public DataFolderLock {
 public:
  explicit HandleLock(HANDLE h) : h_(h) {}
  ~HandleLock() override { CloseHandle(h_); }

 private:
  HANDLE h_;
};

}  // namespace

std::unique_ptr<DataFolderLock> LockDataFolder(const std::string& dataDir, char separator, bool* busy,
                                               std::string* error) {
  *busy = false;
  const std::string path = dataDir + separator + kLockFileName;
  // No sharing: a second open fails while this handle lives; the system closes it (and
  // deletes the file) however the process ends.
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD e = GetLastError();
    *busy = e == ERROR_SHARING_VIOLATION || e == ERROR_ACCESS_DENIED;
    *error = path + ": " + (*busy ? std::string("in use by another ZuvNolva") : ErrorText(e));
    return nullptr;
  }
  return std::make_unique<HandleLock>(h);
}

void CatchStopSignals() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

bool StopRequested() { return g_stop; }

}  // namespace zuv::launcher
