#pragma once
// The configuration file NOLVACNF.INI: sections of key lines that the host application writes
// to tell the launcher what to do. The reader only fills LauncherState; nothing reaches the
// driver until a run hands the values over.
#include <cstddef>
#include <string>

#include "launcher/launcher_state.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/path_style.h"

namespace zuv::launcher {

// Reads state.configFilePath line by line into state. Keys a section does not list, values
// that fail their test and unknown section headers are ignored without a word; each key
// present overrides what state held, except TIPODATI, whose lines accumulate. "OGGI" and
// "TODAY" in the electronic-journal dates take today's date from clock.
//
// style says how paths look: with kWindowsPathStyle every value is upper-cased, "\" is the
// folder separator, and "/" may start a comment in any value; with kPosixPathStyle the
// [IOFILES] values keep their letter case, "/" is the separator and starts no comment there.
//
// A file that starts with a byte-order mark is read in that encoding: UTF-8, or UTF-16 little-
// or big-endian (read whole), and converted to Windows-1252.
// A text that cannot be converted exactly (a character the code page lacks, malformed input)
// stops the reading as a read error does. Without a mark the bytes are Windows-1252.
//
// Path values the comment rule leaves unusable are read as they are and described in
// state.configWarnings, which each successful opening clears first.
//
// Returns true when the whole file was read. Returns false, with a message for the user in
// *error (naming the file and the cause), when the file cannot be opened (also when it is not a
// regular file or holds more than kMaxConfigFileBytes, common/input_bounds.h) — then no line was
// read and state is unchanged — or when reading stopped part-way on a read error — then the
// lines before the failure were applied.

bool ElaboraFileConfig(LauncherState& state, platform::Files& files, const platform::Clock& clock,
                       const platform::PathStyle& style, std::string* error);

// Clears the function selections before a reload and at the start of a run in forced mode.
// In forced mode only the groups the command line did not name are cleared; otherwise all of
// them, and the command-line files and port too. Both ways clear the fiscal closure, the
// fiscal report read and the electronic-journal range. Options, paths, serial parameters and
// the register identity stay.
void ResetSelections(LauncherState& state);

}  // namespace zuv::launcher
