/*
 * Writes the launcher's stamped journal lines and builds, writes and checks the end marker. The
 * error journal and the trace log open lazily on their first line and are held in LauncherState.
 * CloseJournals closes and resets them when EndProgram or ReportFileFailure runs, and a later line
 * opens them again for appending. End-marker entries build up in state.endMarkerEntries during the
 * run and reach the disk only in WriteEndMarker. Its attempts, like those of RemoveEndMarker,
 * repeat through WithRetries.
 */
#include "launcher/journals.h"

#include <cstdio>

#include "launcher/startup.h"

namespace zuv::launcher {
namespace {

std::string Digits(int value, int width) {
  char buf[16];
  // Zero-pads value to width: Digits(7, 2) gives "07". A wider value is not cut, and 16 bytes hold
  // any int.
  std::snprintf(buf, sizeof buf, "%0*d", width, value);
  return buf;
}

std::string DateText(const platform::LocalDateTime& t) {
  return Digits(t.year, 4) + Digits(t.month, 2) + Digits(t.day, 2);
}

void WriteStamped(platform::TextWriter& out, const platform::Clock& clock, std::string_view text) {
  std::string line = JournalStamp(clock.Now());
  line += text;
  out.WriteLine(line);  // a lost line is not reported: the run goes on
}

// Runs attempt until it succeeds, at most kEndMarkerAttempts times, pausing between two.
template <typename Attempt>
bool WithRetries(RunEnvironment& env, Attempt attempt) {
  // With 5 attempts the call runs at most five times with four pauses between them, and no pause
  // follows the last failure. A call that keeps failing therefore waits 4 × 200 ms.
  for (int n = 1;; ++n) {
    if (attempt()) return true;
    if (n == kEndMarkerAttempts) return false;
    env.pause(kEndMarkerPauseMs);
  }
}

void CloseJournals(LauncherState& state) {
  // A handle is reset after Close, so the next journal line finds it empty and opens the file
  // again. A handle that was never opened is skipped.
  for (auto* handle : {&state.traceLogHandle, &state.errorJournalHandle}) {
    if (*handle) {
      (*handle)->Close();
      handle->reset();
    }
  }
}

}  // namespace

std::string JournalStamp(const platform::LocalDateTime& now) {
  // A time of 14:07:09 gives "_140709 : " after the eight date digits.
  return DateText(now) + "_" + Digits(now.hour, 2) + Digits(now.minute, 2) + Digits(now.second, 2) + " : ";
}

void WriteErrorLine(LauncherState& state, RunEnvironment& env, std::string_view text) {
  if (env.echoError) env.echoError(text);
  if (!state.errorJournalHandle) {
    // Appended to: start-up deleted the previous run's journal, and the driver writes the
    // upload records it could not send to the same file (by default) earlier in this run.
    std::string error;
    state.errorJournalHandle = platform::ValueOrError(env.files.OpenWrite(state.ERRFILE, platform::WriteMode::kAppend), &error);
    // A failed open leaves the handle empty, so the next line tries again. The cause is dropped
    // and this line is lost, though it was already echoed.
    if (!state.errorJournalHandle) return;
  }
  WriteStamped(*state.errorJournalHandle, env.clock, text);
}

void WriteTraceLine(LauncherState& state, RunEnvironment& env, std::string_view text) {
  if (!state.options.TRACELOG) return;
  if (!state.traceLogHandle) {
    std::string error;
    state.traceLogHandle = platform::ValueOrError(env.files.OpenWrite(state.traceLogPath, platform::WriteMode::kAppend), &error);
    if (!state.traceLogHandle) return;
  }
  WriteStamped(*state.traceLogHandle, env.clock, text);
}

void TraceResult(LauncherState& state, RunEnvironment& env, std::string_view name,
                 std::string_view label, bool ok, std::string_view path) {
  if (!state.options.TRACELOG) return;
  std::string line(name);
  line += " : ";
  line += label;
  // Both verdicts end in a space, so a line with a path reads "... = OK  --> File: path", with two
  // spaces.
  line += ok ? " = OK " : " = NOT OK ";
  if (!path.empty()) {
    line += " --> File: ";
    line += path;
  }
  WriteTraceLine(state, env, line);
}

void AddEndMarkerEntry(LauncherState& state, int code, std::string_view name, std::string_view label,
                       bool ok, std::string_view path) {
  // Code 3, name "A", label "B", ok with path "P" gives "3|A|B|OK|P"; without a path the entry is
  // "3|A|B|OK".
  std::string entry = std::to_string(code);
  entry += '|';
  entry += name;
  entry += '|';
  entry += label;
  entry += ok ? "|OK" : "|NOTOK";
  if (!path.empty()) {
    entry += '|';
    entry += path;
  }
  state.endMarkerEntries.push_back(std::move(entry));
}

std::string EndMarkerPath(const LauncherState& state, const RunEnvironment& env) {
  return state.dataDir + env.style.separator + kEndMarkerName;
}

bool RemoveEndMarker(const LauncherState& state, RunEnvironment& env, std::string* error) {
  const std::string path = EndMarkerPath(state, env);
  return WithRetries(env, [&] { return platform::OkOrError(env.files.DeleteIfPresent(path), error); });
}

bool WriteEndMarker(LauncherState& state, RunEnvironment& env, std::string* error) {
  // Written beside the marker under a temporary name and moved over it at Close, so a host that
  // polls for it never reads a part; a failed write leaves no marker and no temporary file.
  const std::string path = EndMarkerPath(state, env);
  std::string cause;
  const bool written = WithRetries(env, [&] {
    auto out = platform::ValueOrError(env.files.OpenForReplace(path), &cause);
    if (!out) return false;
    bool ok = true;
    for (const std::string& entry : state.endMarkerEntries)
      if (ok && !entry.empty()) ok = out->WriteLine(entry);
    ok = ok && out->WriteLine(kEndMarkerLastLine) && out->Close();
    if (!ok) cause = out->error();
    return ok;
  });
  // When no cause was reported, the path alone names what failed.
  if (!written && error) *error = cause.empty() ? path : cause;
  return written;
}

void ReportFileFailure(LauncherState& state, RunEnvironment& env, const std::string& text) {
  WriteErrorLine(state, env, text);
  CloseJournals(state);
  if (env.messages) env.messages->ShowMessage(text, kMessageTitle);
}

void ShowStatus(const LauncherState& state, RunEnvironment& env, const std::string& text) {
  // In an automatic run with no window shown, the status text is not drawn at all.
  if (!state.options.ATTESAOKMANUALE && !env.windowShown) return;
  env.view.ShowConnectionStatus(text);
  env.view.Refresh();
}

std::string StampedFileName(const std::string& path, const platform::Clock& clock) {
  const platform::LocalDateTime now = clock.Now();
  // The stamp holds hour and minute but no seconds, so two calls within the same minute give the
  // same name.
  std::string stamp(1, '_');
  stamp += DateText(now);
  stamp += '_';
  stamp += Digits(now.hour, 2);
  stamp += Digits(now.minute, 2);
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos) return path + stamp + ".TXT";
  return path.substr(0, dot) + stamp + path.substr(dot);
}

bool EndProgram(LauncherState& state, RunEnvironment& env) {
  // When the marker cannot be written, ReportFileFailure opens the error journal again for its one
  // line and then closes it.
  CloseJournals(state);
  std::string error;
  if (WriteEndMarker(state, env, &error)) return true;
  ReportFileFailure(state, env, kFileNotWritten + error);
  return false;
}

bool AllEntriesOk(const LauncherState& state) {
  // An empty list counts as all OK.
  for (const std::string& entry : state.endMarkerEntries) {
    // code|name|label|OK or NOTOK[|path]: the fourth field
    std::size_t p = 0;
    // Steps past three "|" characters to the start of the fourth field; for "3|A|B|OK|P", p ends
    // at index 6.
    for (int i = 0; i < 3 && p != std::string::npos; ++i) {
      p = entry.find('|', p);
      if (p != std::string::npos) ++p;
    }
    // The field must be exactly "OK". "NOTOK" fails the comparison, and "OKX" fails because the
    // character after "OK" is neither the end nor "|". An entry with fewer than three "|"
    // characters, an empty one included, counts as not OK.
    if (p == std::string::npos || entry.compare(p, 2, "OK") != 0 ||
        (entry.size() > p + 2 && entry[p + 2] != '|'))
      return false;
  }
  return true;
}

}  // namespace zuv::launcher
