#pragma once
// A sweep of file failures for tests of procedures that read or write files: the procedure runs
// once per failure point, a read that fails after N lines, a write that fails after N writes, a
// close that fails after N closes, for N = 0, 1, 2, ... of each kind until a run meets no
// failure (it ended before the point). Every run checks the same invariant, for example: a
// procedure that reads true wrote its whole file, and totals are never cleared without their
// file.
//
//   SweepFileFaults(host.files, [&](const FileFault& fault) {
//     SCOPED_TRACE(fault.Name());
//     ... a fresh register and files ...
//     fault.Arm(host.files);
//     const bool ok = Procedure(...);
//     ... the invariant ...
//   });
#include <functional>
#include <initializer_list>
#include <string>

#include "platform/fake/memory_files.h"

namespace zuv::platform {

struct FileFault {
  enum Kind { kRead, kWrite, kClose };
  Kind kind;
  int after;  // the lines read, writes or closes that succeed before the failure

  std::string Name() const {
    static const char* const kNames[] = {"read", "write", "close"};
    return std::string(kNames[kind]) + " fails after " + std::to_string(after);
  }
  // Clears every counted fault of files and its count of injected failures, and sets this one.
  // Name sets (unwritable, unclosable, ...) are left as the test made them.
  void Arm(MemoryFiles& files) const {
    files.fail_reads_after = kind == kRead ? after : -1;
    files.fail_writes_after = kind == kWrite ? after : -1;
    files.fail_closes_after = kind == kClose ? after : -1;
    files.injected = 0;
  }
};

// Calls run(fault) for every failure point of the kinds given, in order; run sets its scene up,
// arms the fault on files just before the procedure, runs it and checks the invariant. A kind
// ends with the first run that injected nothing (files.injected still 0 afterwards), or after
// max_points runs. Returns the number of runs that met their failure.
inline int SweepFileFaults(MemoryFiles& files, const std::function<void(const FileFault&)>& run,
                           std::initializer_list<FileFault::Kind> kinds = {FileFault::kRead, FileFault::kWrite,
                                                                           FileFault::kClose},
                           int max_points = 10000) {
  int met = 0;
  for (FileFault::Kind kind : kinds) {
    for (int after = 0; after < max_points; ++after) {
      run(FileFault{kind, after});
      if (files.injected == 0) break;
      ++met;
    }
  }
  return met;
}

}  // namespace zuv::platform
