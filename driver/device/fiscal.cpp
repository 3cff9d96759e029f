#include "driver/device/fiscal.h"

#include <memory>
#include <string>

#include "driver/device/comm_control.h"
#include "driver/device/once_acts.h"
#include "driver/device/procedure_session.h"

namespace zuv::driver::device {

const FiscalCounterRow kFiscalCounterRows[15] = {
    {20, 29, "TOT. RISCOSSO GIORN."},
    {21, 28, "TOT. NON RISCOSSO GIORN."},
    {22, 25, "TOT. BONIFICO"},
    {24, 13, "TOT. STORNI"},
    {33, 11, "TOT. RESI"},
    {26, 5, "TOT. SCONTI"},
    {28, 10, "TOT. MAGGIORAZIONI"},
    {30, 80, "NUM. SCONTR. FISCALI"},
    {31, 81, "NUM. SCONTR. NON FISCALI"},
    {32, 82, "NUM. RAPP. MEM.FISC."},
    {40, 83, "NUM. CHIUSURE FISC."},
    {42, 2, "GRAN TOTALE"},
    {43, 88, "NUM. FATTURE + RIC.FISC"},
    {44, 17, "TOT. FATTURE + RIC.FISC"},
    {45, 84, "NUM. RIPRISTINI"},
};

namespace {

// Begins the procedure's act on the device object, with the record of acts of ctx's data folder.
// A record that cannot be read refuses the act's requests to a register with the extension
// (kNotSent, which ReportUnsent tells); kUnresolved when an earlier run's lost request cannot be
// resolved now: the act must not run.
zuv::StatusOr<kit::PortakDev::Act> BeginAct(const DriverContext& ctx, ProcedureSession& session, const char* act) {
  zuv::IgnoreError(UseOnceRecord(ctx, session.form()), "the act's requests tell why they are not sent",
                   session.trace());
  return session.form().PortakDev1->BeginAct(act);
}

// An act whose request the device object refused unsent: says why in the error journal, as
// nothing else would tell the shop that its Z or clearing cannot be made. Returns result.
zuv::Status ReportUnsent(const DriverContext& ctx, const zuv::Status& result, const char* act) {
  if (result.code() == zuv::StatusCode::kNotSent) WriteOnceNotice(ctx, result.message() + "; " + act + " not sent");
  return result;
}

zuv::Status WriteFiscalCounters(const DriverContext& ctx, ProcedureSession& session, const std::string& path,
                                bool InAppend) {
  ZUV_RETURN_IF_ERROR(session.OpenLine());
  ZUV_RETURN_IF_ERROR(session.AttachFiscal());  // no file created or touched
  std::string error;
  std::unique_ptr<platform::TextWriter> file =
      platform::ValueOrError(ctx.files.OpenWrite(path, InAppend ? platform::WriteMode::kAppend : platform::WriteMode::kTruncate), &error);
  if (!file) return zuv::Status::IoError(error.empty() ? path + ": cannot be opened" : error);
  for (const FiscalCounterRow& row : kFiscalCounterRows) {
    std::string value;
    const zuv::Status read = session.fiscal().ReadFiscalCounter(row.counter_id, value);
    // A counter the register refuses is left out of the file. A read that never reached the
    // register (time-out, hang-up, unreadable answer) fails the download instead: the file
    // would read as complete while short of a counter the register keeps.
    if (read.code() == zuv::StatusCode::kRefused) continue;
    if (!read.ok() || !file->WriteLine(std::to_string(row.line_code) + "|" + row.label + "|" + value)) {
      file->Close();  // whatever was written stays
      return read.ok() ? zuv::Status::IoError(path + ": a line was not written") : read;
    }
  }
  if (!file->Close()) return zuv::Status::IoError(path + ": not closed");
  return zuv::Status::Ok();
}

zuv::Status ZReport(const DriverContext& ctx, ProcedureSession& session) {
  ZUV_RETURN_IF_ERROR(session.OpenLine());
  ZUV_RETURN_IF_ERROR(session.AttachFiscal());
  zuv::StatusOr<kit::PortakDev::Act> act = BeginAct(ctx, session, kZReportAct);
  if (!act.ok()) return act.status();
  return ReportUnsent(ctx, session.fiscal().ZReport(*act), "Z report");
}

zuv::Status XReport(ProcedureSession& session) {
  ZUV_RETURN_IF_ERROR(session.OpenLine());
  ZUV_RETURN_IF_ERROR(session.AttachControl());
  return session.CallControl("StampaRapportoX", [](ApplicationControl& c) { return c.StampaRapportoX(kXReportType); });
}

zuv::Status ClearDepartments(const DriverContext& ctx, ProcedureSession& session) {
  ZUV_RETURN_IF_ERROR(session.OpenLineAndAttachDb());
  zuv::StatusOr<kit::PortakDev::Act> act = BeginAct(ctx, session, kClearDepartmentsAct);
  if (!act.ok()) return act.status();
  return ReportUnsent(ctx, session.db().DbClearDepartmentTotals(kClearKind, *act), "department totals clearing");
}

}  // namespace

bool ReadAllFiscalData(const DriverContext& ctx, const std::string& path, bool InAppend) {
  ProcedureSession session(ctx);
  // A refusal or a file that fails leaves the line as it is: the caller holds it open for the
  // next function. A line that died is closed by the session (ProcedureSession).
  return session.Finish(WriteFiscalCounters(ctx, session, path, InAppend));
}

bool ExecuteFiscalReport(const DriverContext& ctx, bool IsXReport) {
  ProcedureSession session(ctx);
  return session.Finish(IsXReport ? XReport(session) : ZReport(ctx, session));
}

bool ExecuteClearFileReparti(const DriverContext& ctx) {
  ProcedureSession session(ctx);
  return session.Finish(ClearDepartments(ctx, session));
}

}  // namespace zuv::driver::device
