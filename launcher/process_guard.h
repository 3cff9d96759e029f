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

// Takes the data folder itself for this process: no file is made, so there is none to delete,
// to own or to plant a link at (a ZUVNOLVA.LCK in the folder means nothing). The folder is
// one however it is spelt. Null when another launcher holds it (*busy true) or it cannot be
// locked (*busy false: missing, not a folder, not readable); *error says which, naming the
// folder.
std::unique_ptr<DataFolderLock> LockDataFolder(const std::string& dataDir, bool* busy, std::string* error);

// From now on SIGTERM and SIGINT (Ctrl+C, closing the console on Windows) do not end the
// process: they set the stop request, and the run ends through its interruption path with the
// register closed.
void CatchStopSignals();
bool StopRequested();

}  // namespace zuv::launcher
