#pragma once
// Fiscal totals and reports: the download of the register's fifteen fiscal counters into a
// text file, the Z report (daily fiscal closure), the X report (reading without closure) and
// the clearing of the department totals. Class_IO's GetDeviceFiscalData,
// DoDeviceFiscalReport, DoDeviceReadFiscalReport and DoDeviceClearFileReparti run these.
//
// The totals come from TallexCtl1, the Z report from TallexCtl1, the X report from CorvixCtl1
// and the clearing from LedrinCtl1. Only the totals download opens the line when it finds it
// closed; the reports and the clearing rely on OpenDevice having opened it. Each runs in a
// ProcedureSession (procedure_session.h), which detaches the components on every path; none
// throws.
#include <cstdint>
#include <string>

#include "driver/device/driver_context.h"

namespace zuv::driver::device {

// One line of the fiscal totals file: the register's counter id, the line code written in
// the file (not the id) and its label, written exactly, trailing dots included.
struct FiscalCounterRow {
  std::int16_t counter_id;
  int line_code;
  const char* label;
};
// The fifteen counters in the order of the file.
extern const FiscalCounterRow kFiscalCounterRows[15];

// The report type CorvixCtl1.StampaRapportoX is given for the X report.
inline constexpr const char* kXReportType = "10";
// The kind DbClearDepartmentTotals is given.
inline constexpr std::int16_t kClearKind = 2;

// Writes one line "code|label|value" (CR LF) for each counter the register delivers, in the
// order of kFiscalCounterRows, to path: appended when InAppend (created when missing), else
// the file is created or truncated. A counter the register refuses is left out. True when the
// file was written, even with no line in it.
// False when the attach is refused (PortOpen is set false, no file is created or touched), and
// when the file cannot be opened or a line or the close fails (FiscalClose, PortOpen false;
// the lines written before stay).
bool ReadAllFiscalData(const DriverContext& ctx, const std::string& path, bool InAppend);

// IsXReport false: the Z report, FiscalClosure then, when it answered 0, FiscalClosureEnd,
// through TallexCtl1, as an act (once_acts.h). True: the X report, StampaRapportoX(10) through
// CorvixCtl1. True exactly when the last step run answered 0.
bool ExecuteFiscalReport(const DriverContext& ctx, bool IsXReport);

// DbClearDepartmentTotals(2) through LedrinCtl1; true when it answered 0. No DbClose when the
// attach was refused.
bool ExecuteClearFileReparti(const DriverContext& ctx);

}  // namespace zuv::driver::device
