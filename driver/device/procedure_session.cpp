/*
 * Implements the session around one host window: LoadForm fetches it once and notes PortakDev1's
 * lost-line count, and each Attach calls LoadForm and sets its flag only when the open succeeds.
 * The destructor then undoes only what is flagged, in this order: display, database, fiscal
 * memory, application control. After that it decides PortIsOpen. CallControl turns what the
 * control raises into kIoError and a nonzero answer into kRefused. TraceLine appends to an
 * existing log only.
 */
#include "driver/device/procedure_session.h"

#include <exception>
#include <memory>

namespace zuv::driver::device {

ProcedureSession::~ProcedureSession() {
  // A session whose window never loaded attached nothing, so PortIsOpen is left as the caller set
  // it.
  if (!form_) return;
  if (display_attached_) form_->StovanCtl1.DisplayClose();
  DetachDb();
  if (fiscal_) form_->TallexCtl1.FiscalClose();
  fiscal_ = false;
  DetachControl();
  // PortIsOpen is set only with a line that was open; reading it closed now means it died.
  const bool lost = form_->PortakDev1->LinesLost() != lines_lost_at_start_;
  // Example: LinesLost was 2 at load and is 3 now. With a kRefused result PortIsOpen is cleared
  // even though the line was healed. With an OK result it stays set while PortOpen reads true.
  if (ctx_.settings.PortIsOpen && (!form_->PortakDev1->PortOpen() || (lost && !result_.ok())))
    ctx_.settings.PortIsOpen = false;
}

zuv::Status ProcedureSession::LoadForm() {
  // Later calls keep the first form and the first LinesLost baseline, so the destructor measures
  // losses from the session's first load.
  if (form_) return zuv::Status::Ok();
  try {
    // On a throw form_ stays null, so every Attach fails through LoadForm and the destructor
    // returns at once.
    form_ = &ctx_.form();
  } catch (const std::exception& e) {
    return zuv::Status::Unavailable(std::string("the host window cannot be loaded: ") + e.what());
  }
  lines_lost_at_start_ = form_->PortakDev1->LinesLost();
  return zuv::Status::Ok();
}

zuv::Status ProcedureSession::OpenLine() {
  ZUV_RETURN_IF_ERROR(LoadForm());
  if (!form_->PortakDev1->PortOpen()) form_->PortakDev1->SetPortOpen(true);
  return zuv::Status::Ok();
}

zuv::Status ProcedureSession::AttachFiscal() {
  ZUV_RETURN_IF_ERROR(LoadForm());
  zuv::Status attached = form_->TallexCtl1.FiscalOpen(form_->PortakDev1);
  // fiscal_ follows the status, so FiscalClose runs only after an open that succeeded.
  fiscal_ = attached.ok();
  return attached;
}

zuv::Status ProcedureSession::AttachDb() {
  ZUV_RETURN_IF_ERROR(LoadForm());
  zuv::Status attached = form_->LedrinCtl1.DbOpen(form_->PortakDev1);
  db_ = attached.ok();
  return attached;
}

zuv::Status ProcedureSession::OpenLineAndAttachDb() {
  // OpenLine fails only when LoadForm does; a line that stayed closed shows up in AttachDb's
  // status.
  ZUV_RETURN_IF_ERROR(OpenLine());
  return AttachDb();
}

void ProcedureSession::DetachDb() {
  if (db_) form_->LedrinCtl1.DbClose();
  db_ = false;
}

zuv::Status ProcedureSession::AttachControl() {
  ZUV_RETURN_IF_ERROR(LoadForm());
  try {
    form_->CorvixCtl1();  // created on first use
  } catch (const std::exception& e) {
    return zuv::Status::Unavailable(std::string("CorvixCtl1: ") + e.what());
  }
  control_ = true;  // DevClose follows whatever DevOpen did
  zuv::Status opened =
      CallControl("DevOpen", [this](ApplicationControl& c) { return c.DevOpen(form_->PortakDev1); });
  // A refused or raising DevOpen clears the flag, so no DevClose follows it (the test expects 1
  // open, 0 closes).
  if (!opened.ok()) control_ = false;
  return opened;
}

void ProcedureSession::DetachControl() {
  if (!control_) return;
  // Cleared before DevClose, so a close that raises is not tried again by the destructor.
  control_ = false;
  try {
    form_->CorvixCtl1().DevClose();
  } catch (const std::exception& e) {
    TraceLine(ctx_, std::string("CorvixCtl1.DevClose: ") + e.what() + " (the procedure's result stands)");
  }
}

zuv::Status ProcedureSession::CallControl(std::string_view member,
                                          const std::function<std::int32_t(ApplicationControl&)>& call) {
  const std::string what = "CorvixCtl1." + std::string(member);
  std::int32_t code = 0;
  try {
    code = call(form_->CorvixCtl1());
  } catch (const std::exception& e) {
    return zuv::Status(zuv::StatusCode::kIoError, what + ": " + e.what());
  }
  // Example: a member answering 5 gives kRefused carrying code 5 and "CorvixCtl1.DevOpen answered
  // 5".
  if (code == 0) return zuv::Status::Ok();
  return zuv::Status::Refused(code, what + " answered " + std::to_string(code));
}

void ProcedureSession::OpenDisplay(const std::string& row1, const std::string& row2) {
  title_ = row1;
  // display_attached_ decides the destructor's DisplayClose; display_ decides whether Show sends
  // text.
  display_attached_ = form_->StovanCtl1.DisplayOpen(form_->PortakDev1).ok();
  display_ = display_attached_;
  Show(row1, 1);
  Show(row2, 2);
}

void ProcedureSession::Show(const std::string& text, std::int16_t row) {
  if (!display_) return;
  const zuv::Status shown = form_->StovanCtl1.DisplayText(text, row);
  if (!shown.ok() && shown.code() != zuv::StatusCode::kRefused) display_ = false;
}

void ProcedureSession::CloseDisplay(const std::string& row1, const std::string& row2) {
  Show(row1, 1);
  Show(row2, 2);
  // Runs whether or not DisplayOpen succeeded.
  form_->StovanCtl1.DisplayClose();
  // Cleared so the destructor does not close the display a second time.
  display_attached_ = false;
  display_ = false;
}

void ProcedureSession::Progress(long records) {
  // Example: 200 is reported and 250 is not; 0 also passes the modulo test.
  if (records % 100 != 0 || !ctx_.settings.TableProgress) return;
  try {
    ctx_.settings.TableProgress(title_, records, false);
  } catch (const std::exception& e) {
    TraceLine(ctx_, std::string("progress not shown: ") + e.what());
  }
}

void ProcedureSession::FinishProgress(long records) {
  // Example: a transfer ending at 99 gets no closing call, one ending at 150 does.
  if (records < 100 || !ctx_.settings.TableProgress) return;
  try {
    ctx_.settings.TableProgress(title_, records, true);
  } catch (const std::exception& e) {
    TraceLine(ctx_, std::string("progress not shown: ") + e.what());
  }
}

std::function<void(std::string_view)> ProcedureSession::trace() const {
  const DriverContext* ctx = &ctx_;
  // The lambda holds the context's address, not the session's, so it may outlive the session while
  // the context lives.
  return [ctx](std::string_view line) { TraceLine(*ctx, line); };
}

void TraceLine(const DriverContext& ctx, std::string_view line) {
  // The log is never created here: an empty path or a missing file skips the line.
  if (ctx.settings.LogFilePath.empty() || !ctx.files.FileExists(ctx.settings.LogFilePath)) return;
  std::string ignored;
  std::unique_ptr<platform::TextWriter> out =
      platform::ValueOrError(ctx.files.OpenWrite(ctx.settings.LogFilePath, platform::WriteMode::kAppend), &ignored);
  if (!out) return;
  out->WriteLine(std::string(line));
  out->Close();
}

}  // namespace zuv::driver::device
