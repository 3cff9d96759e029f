#pragma once
// ProcedureSession: what every device procedure does around its own steps, in one object. It
// loads the host window, opens the line when it finds it closed, attaches the components the
// procedure uses (the fiscal memory TallexCtl1, the database LedrinCtl1, the application control
// CorvixCtl1, the display StovanCtl1), shows progress on the display and to the settings'
// TableProgress listener, and holds the procedure's result. Its destructor detaches whatever it
// attached, on every path.
//
// The line and PortIsOpen: a procedure never closes the line on a failure of its own (a
// refusal, a file that cannot be written): the caller holds it open for its next function. A
// line that died under the procedure and that the device object could not heal (PortOpen reads
// false), or a procedure that failed after its line was lost (healed meanwhile or not), clears
// PortIsOpen when the session ends, so that IsPortOpen tells the caller "the line was lost":
// OpenDevice then opens a new line (or finds the healed one), and the procedure may be repeated.
//
//   ProcedureSession session(ctx);
//   ZUV_RETURN_IF_ERROR(session.AttachFiscal());
//   ... session.fiscal().ReadFiscalCounter(...) ...
//   return session.Finish(status);
//
// Errors the window or the application control raise instead of returning (loading the window,
// creating the control through COM) become a Status here, in one place.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/status.h"
#include "driver/device/comm_control.h"
#include "driver/device/driver_context.h"

namespace zuv::driver::device {

class ProcedureSession {
 public:
  explicit ProcedureSession(const DriverContext& ctx) : ctx_(ctx) {}
  // Closes the display, detaches the database, the fiscal memory and the application control
  // when they are attached; PortIsOpen false when the line was lost.
  ~ProcedureSession();
  ProcedureSession(const ProcedureSession&) = delete;
  ProcedureSession& operator=(const ProcedureSession&) = delete;

  // Loads the host window (once); why it cannot be loaded otherwise.
  zuv::Status LoadForm();
  // LoadForm, then opens the line when PortOpen reads false. A line that does not open is not a
  // failure here: the attach that follows tells.
  zuv::Status OpenLine();
  // LoadForm, then FiscalOpen / DbOpen on the device object (the line as it is): OK attached.
  zuv::Status AttachFiscal();
  zuv::Status AttachDb();
  // OpenLine then AttachDb, as the table procedures begin.
  zuv::Status OpenLineAndAttachDb();
  // LoadForm, creates CorvixCtl1 when needed and DevOpen on the device object: OK attached,
  // kRefused with the code DevOpen answered, kUnavailable when the control cannot be created.
  zuv::Status AttachControl();
  // The early detaches of a procedure that needs them in an order of its own.
  void DetachDb();
  void DetachControl();

  // Runs one member of the attached control: its code as a Status (OK for 0), or what the
  // control raised instead. REQUIRES: AttachControl returned OK.
  zuv::Status CallControl(std::string_view member, const std::function<std::int32_t(ApplicationControl&)>& call);

  // REQUIRES: the matching Attach returned OK (form(): LoadForm did).
  frmCommControl& form() { return *form_; }
  kit::TallexCtl& fiscal() { return form_->TallexCtl1; }
  kit::LedrinCtl& db() { return form_->LedrinCtl1; }

  // --- The display and the progress of a transfer ---
  // Attaches the display and, when it is attached, shows the two rows.
  void OpenDisplay(const std::string& row1, const std::string& row2);
  // Shows text on row (1 or 2) when the display is attached; a refusal costs the text only. A
  // text that did not reach the register ends the texts of this session: each would wait in vain.
  void Show(const std::string& text, std::int16_t row);
  // The register stopped answering: no more display texts are sent.
  void LineLost() { display_ = false; }
  // Shows the two closing rows and detaches the display (also when it was never attached).
  void CloseDisplay(const std::string& row1, const std::string& row2);
  // Counts one record for the settings' TableProgress listener every 100; FinishProgress tells
  // it the end (of a transfer of 100 records or more).
  void Progress(long records);
  void FinishProgress(long records);

  // The procedure's result: true when OK.
  bool Finish(const zuv::Status& result) {
    result_ = result;
    return result.ok();
  }
  const zuv::Status& result() const { return result_; }

  // Where a procedure says that it goes on after an error: a line in the trace log, when the run
  // keeps one (the driver does not start it).
  std::function<void(std::string_view)> trace() const;

 private:
  const DriverContext& ctx_;
  frmCommControl* form_ = nullptr;
  bool fiscal_ = false;
  bool db_ = false;
  bool control_ = false;
  bool display_attached_ = false;
  bool display_ = false;  // texts are sent
  std::uint64_t lines_lost_at_start_ = 0;  // PortakDev1's LinesLost when the form was loaded here
  std::string title_;  // the first display row of the transfer
  zuv::Status result_ = zuv::Status::Internal("the procedure ended without a result");
};

// Appends a line to the settings' trace log when it exists; a log that cannot be written costs
// the line only.
void TraceLine(const DriverContext& ctx, std::string_view line);

}  // namespace zuv::driver::device
