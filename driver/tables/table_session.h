#pragma once
// What every table procedure does around its records: open the line when it is closed, attach
// the register's database (LedrinCtl1) and optionally its display (StovanCtl1), show progress,
// detach. Component errors are trapped here; a display that cannot be used only costs the texts.
#include <cstdint>
#include <string>

#include "driver/device/comm_control.h"
#include "driver/device/driver_context.h"

namespace zuv::driver::tables {

inline constexpr const char* kInProgress = "... IN CORSO ...";

class TableSession {
 public:
  explicit TableSession(const device::DriverContext& ctx) : ctx_(ctx) {}
  TableSession(const TableSession&) = delete;
  TableSession& operator=(const TableSession&) = delete;

  // Opens the line when PortOpen reads false, then attaches the database. False when the form
  // cannot be loaded or DbOpen does not answer 0; nothing else is touched then.
  bool Attach() { return OpenLine() && AttachDb(); }
  // The two halves of Attach, for a procedure that does something in between. OpenLine is false
  // only when the form cannot be loaded.
  bool OpenLine();
  bool AttachDb();
  // REQUIRES: Attach returned true.
  kit::LedrinCtl& db() { return form_->LedrinCtl1; }
  device::frmCommControl& form() { return *form_; }

  // Attaches the display and, when it is attached, shows the two rows.
  void OpenDisplay(const std::string& row1, const std::string& row2);
  // Shows text on row (1 or 2) when the display is attached; a refusal or error is ignored. A
  // text that did not reach the register ends the texts of this session: each would wait in vain.
  void Show(const std::string& text, std::int16_t row);
  // The register stopped answering: no more display texts are sent.
  void LineLost() { display_ = false; }
  // Shows the two closing rows and detaches the display (also when it was never attached).
  void CloseDisplay(const std::string& row1, const std::string& row2);
  // DbClose.
  void Detach();
  // Counts one record for the settings' TableProgress listener; Finish tells it the end.
  void Progress(long records);
  void FinishProgress(long records);

 private:
  const device::DriverContext& ctx_;
  device::frmCommControl* form_ = nullptr;
  bool display_ = false;
  std::string title_;  // the first display row of the transfer
};

// n formatted with at least `digits` digits ("0020").
std::string Counter(long n, int digits);

}  // namespace zuv::driver::tables
