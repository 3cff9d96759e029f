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

// Calls run(fault) for every failure point of the kinds given, in order; run sets its scene up
// (fresh files included), arms the fault on its files just before the procedure, runs it, checks
// the invariant and returns the failures its files injected. A kind ends with the first run that
// injected none, or after max_points runs. Returns the number of runs that met their failure.
inline int SweepFileFaults(const std::function<int(const FileFault&)>& run,
                           std::initializer_list<FileFault::Kind> kinds = {FileFault::kRead, FileFault::kWrite,
                                                                           FileFault::kClose},
                           int max_points = 10000) {
  int met = 0;
  for (FileFault::Kind kind : kinds) {
    for (int after = 0; after < max_points; ++after) {
      if (run(FileFault{kind, after}) == 0) break;
      ++met;
    }
  }
  return met;
}

// The same for runs on one MemoryFiles that outlives them: run returns nothing, and a run met
// its failure when files.injected is above 0 afterwards.
inline int SweepFileFaults(MemoryFiles& files, const std::function<void(const FileFault&)>& run,
                           std::initializer_list<FileFault::Kind> kinds = {FileFault::kRead, FileFault::kWrite,
                                                                           FileFault::kClose},
                           int max_points = 10000) {
  return SweepFileFaults(
      [&](const FileFault& fault) {
        run(fault);
        return files.injected;
      },
      kinds, max_points);
}

// What a file written line by line keeps when every write after the first `writes` fails: each
// line is two writes (its text, then its end), so the whole lines before the failure and, after
// an odd count, the text of the next one. whole: the file as a run without failure writes it.
inline std::string WrittenBefore(const std::string& whole, int writes) {
  std::size_t end = 0;
  for (int n = 0; n < writes && end < whole.size(); ++n) {
    if (n % 2 == 0) {
      const std::size_t line_end = whole.find("\r\n", end);
      end = line_end == std::string::npos ? whole.size() : line_end;
    } else {
      end += 2;
    }
  }
  return whole.substr(0, end);
}

}  // namespace zuv::platform
