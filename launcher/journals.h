#pragma once
// The files the launcher leaves for the host besides the driver's data files: the error
// journal (ERRFILE), the trace log (traceLogPath) and the end marker ENDNOLVA.TXT in the data
// folder; also the window's status text and the date-and-time file names.
//
// Journal lines are stamped "YYYYMMDD_HHMMSS : " + text (local time) and end with CR LF. The
// journals open at their first line and stay open until EndProgram. A journal that cannot be
// opened or written loses its lines; the run goes on.
#include <cstdint>
#include <string>
#include <string_view>

#include "launcher/launcher_state.h"
#include "launcher/run_environment.h"

namespace zuv::launcher {

inline constexpr const char* kEndMarkerName = "ENDNOLVA.TXT";
inline constexpr const char* kEndMarkerLastLine = "ENDNOLVA";

// "YYYYMMDD_HHMMSS : " for now.
std::string JournalStamp(const platform::LocalDateTime& now);

// Opens ERRFILE for appending at the first line of the process, then writes stamp + text; the
// text also goes to env.echoError when set.
// Start-up has deleted the previous run's journal; lines the driver wrote to the same file
// during this run (upload records it could not send) are kept.
void WriteErrorLine(LauncherState& state, RunEnvironment& env, std::string_view text);

// Nothing when TRACELOG is false. Otherwise opens traceLogPath for appending at the first line
// of the process, then writes stamp + text.
void WriteTraceLine(LauncherState& state, RunEnvironment& env, std::string_view text);

// Nothing when TRACELOG is false; otherwise the result line
//   name + " : " + label + (" = OK " | " = NOT OK ") [+ " --> File: " + path]
// through WriteTraceLine.
void TraceResult(LauncherState& state, RunEnvironment& env, std::string_view name,
                 std::string_view label, bool ok, std::string_view path);

// Appends code|name|label|OK or NOTOK[|path] to endMarkerEntries; nothing is written yet.
void AddEndMarkerEntry(LauncherState& state, int code, std::string_view name, std::string_view label,
                       bool ok, std::string_view path);

// Attempts on the end marker when another program holds it (an indexer, a host that reads
// it without sharing deletion), with env.pause(kEndMarkerPauseMs) between two of them.
inline constexpr int kEndMarkerAttempts = 5;
inline constexpr std::uint32_t kEndMarkerPauseMs = 200;

// The full path of the end marker.
std::string EndMarkerPath(const LauncherState& state, const RunEnvironment& env);

// Removes the end marker of an earlier run (a link of that name as a link), tried
// kEndMarkerAttempts times. True when no entry of that name is left; false, with *error
// naming the file and the cause, when one stays (held open, a folder of that name).
bool RemoveEndMarker(const LauncherState& state, RunEnvironment& env, std::string* error);

// Writes dataDir + ENDNOLVA.TXT: every non-empty entry, then "ENDNOLVA". The file is written
// under a temporary name in the data folder and renamed over the old one, so a host polling
// for it finds it whole or not at all; tried kEndMarkerAttempts times. False, with *error
// (when not null) naming the file and the cause, when it could not be written: then the
// temporary file is gone and whatever held that name stays as it was.
bool WriteEndMarker(LauncherState& state, RunEnvironment& env, std::string* error = nullptr);

// Manual mode, or an automatic run the window shows (env.windowShown): shows text in
// txtConnectionStatus and lets the window repaint.
void ShowStatus(const LauncherState& state, RunEnvironment& env, const std::string& text);

// path with the local date and time put in front of its last ".": C:\DATI\OUT.TXT becomes
// C:\DATI\OUT_20240305_1407.TXT; a path without "." gets "_20240305_1407.TXT" appended. The
// last "." may lie in a folder name (C:\DATI.V1\OUT -> C:\DATI_20240305_1407.V1\OUT).
std::string StampedFileName(const std::string& path, const platform::Clock& clock);

// The error journal's line for a file the launcher must write or delete and cannot; the same
// text goes to the person at the machine.
inline constexpr const char* kFileNotWritten = "ERR 04: FILE NON SCRIVIBILE: ";
inline constexpr const char* kFileNotDeleted = "ERR 04: FILE NON CANCELLABILE: ";

// Writes text to the error journal, closes the journals and tells the person at the machine
// through env.messages (when set): a failure the host must see although the end marker may
// not carry it.
void ReportFileFailure(LauncherState& state, RunEnvironment& env, const std::string& text);

// Closes the trace log and the error journal and writes the end marker. True when the marker
// was written; otherwise ReportFileFailure(kFileNotWritten + the cause) has run and the
// process must end with a failure status. The caller ends the process right after.
bool EndProgram(LauncherState& state, RunEnvironment& env);

// True when every entry of endMarkerEntries reads OK.
bool AllEntriesOk(const LauncherState& state);

}  // namespace zuv::launcher
