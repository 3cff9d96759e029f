#include <windows.h>

#include <atomic>
#include <cstdio>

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

// The folder's handle and the named mutex that stands for it.
class FolderLock final : public DataFolderLock {
 public:
  FolderLock(HANDLE folder, HANDLE mutex) : folder_(folder), mutex_(mutex) {}
  ~FolderLock() override {
    CloseHandle(mutex_);
    CloseHandle(folder_);
  }

 private:
  HANDLE folder_, mutex_;
};

}  // namespace

// The folder is opened with no access and full sharing, which holds its identity (volume and
// file index) for the lock's life and stands in no one's way; the lock itself is a mutex in the
// machine's global namespace named after that identity, which exists exactly while a launcher
// holds a handle to it. A share mode cannot serve as the lock: whichever access it denied
// (reading, writing, deletion of the folder) is also what a folder listing or watcher, a
// rename into the folder, or a process whose current folder it is holds or asks for.
std::unique_ptr<DataFolderLock> LockDataFolder(const std::string& dataDir, bool* busy, std::string* error) {
  *busy = false;
  HANDLE folder = CreateFileA(dataDir.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  BY_HANDLE_FILE_INFORMATION info{};
  if (folder == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(folder, &info) ||
      !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    const DWORD e = folder == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_DIRECTORY;
    if (folder != INVALID_HANDLE_VALUE) CloseHandle(folder);
    *error = dataDir + ": " + ErrorText(e);
    return nullptr;
  }
  char name[96];
  std::snprintf(name, sizeof name, "Global\\ZuvNolva.DataFolder.%08lX.%08lX%08lX", info.dwVolumeSerialNumber,
                info.nFileIndexHigh, info.nFileIndexLow);
  HANDLE mutex = CreateMutexA(nullptr, FALSE, name);
  const DWORD e = GetLastError();
  if (mutex && e != ERROR_ALREADY_EXISTS) return std::make_unique<FolderLock>(folder, mutex);
  if (mutex) CloseHandle(mutex);
  CloseHandle(folder);
  // A mutex made by another user's launcher exists but may not be opened: busy as well.
  *busy = mutex || e == ERROR_ACCESS_DENIED;
  *error = dataDir + ": " + (*busy ? std::string("in use by another ZuvNolva") : ErrorText(e));
  return nullptr;
}

void CatchStopSignals() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

bool StopRequested() { return g_stop; }

}  // namespace zuv::launcher
