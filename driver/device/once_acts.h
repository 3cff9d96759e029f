#pragma once
// The driver's acts: procedures whose repetition would do harm on the register (the Z report,
// the clearing of the department totals). Each runs as an act of the device object
// (kit::PortakDev::BeginAct): its requests are recorded before they go in "\DLLNOLVA_ONCE.TXT" in
// the data folder, and sent so that the register executes each at most once; when a run lost
// the answer of one, the next run of the same act learns from the register what became of it
// instead of doing it again. See docs/link-protocol.md and docs/fiscal-and-journal.md.
#include <string>

#include "common/status.h"
#include "driver/device/comm_control.h"
#include "driver/device/driver_context.h"

namespace zuv::driver::device {

inline constexpr const char* kOnceFileName = "DLLNOLVA_ONCE.TXT";
// The acts' names, as recorded in the file.
inline constexpr const char* kZReportAct = "Z";
inline constexpr const char* kClearDepartmentsAct = "CLEAR_REPARTI";

// LauncherDataDir + separator + kOnceFileName.
std::string OnceFilePath(const DriverContext& ctx);

// Gives the form's device object the record of ctx's data folder (the first time, or when the
// folder changed). Without a data folder the device object keeps its record in memory. The
// reason, naming the file, when the record cannot be read: the device object then sends no act.
// A file that holds something else than a record (or a folder of its name) is set aside as
// kOnceFileName + ".bad-<n>" (n from 1 to 9, the first free) and a new record is started; the
// error journal (and the trace log, when it exists) says so through WriteOnceNotice.
zuv::Status UseOnceRecord(const DriverContext& ctx, frmCommControl& form);

// Appends text as a line to the settings' error file and, when it exists, to their trace log.
// A file that cannot be written costs the line only.
void WriteOnceNotice(const DriverContext& ctx, const std::string& text);

}  // namespace zuv::driver::device
