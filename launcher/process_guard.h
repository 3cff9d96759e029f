#pragma once
// What keeps one launcher process from harming another or leaving the register open: the
// data folder lock and the stop request of a signal. One file per system implements it.
#include <memory>
#include <string>

namespace zuv::launcher {

// Held while a launcher works in a data folder; released when destroyed or when the process
// ends in any way (the system drops it).
class DataFolderLock {
 public:
  virtual ~DataFolderLock() = default;
};

// Name of the lock file in the data folder.
inline constexpr const char* kLockFileName = "ZUVNOLVA.LCK";

// Takes the data folder for this process. Null when another launcher holds it (*busy true)
// or the lock file cannot be made (*busy false); *error says which, naming the file.
std::unique_ptr<DataFolderLock> LockDataFolder(const std::string& dataDir, char separator, bool* busy,
                                               std::string* error);

// From now on SIGTERM and SIGINT (Ctrl+C, closing the console on Windows) do not end the
// process: they set the stop request, and the run ends through its interruption path with the
// register closed.
void CatchStopSignals();
bool StopRequested();

}  // namespace zuv::launcher
