#pragma once
// frmCommControl: the hidden host window of the device-kit components and of the application
// control, one per client thread. The driver's procedures reach the register only through
// its five components:
//
//   PortakDev1  the device object, owner of the line (programmed and opened by the connection)
//   TallexCtl1  fiscal memory and electronic journal
//   LedrinCtl1  register database
//   StovanCtl1  operator display
//   CorvixCtl1  application control: connection check, status, X report, flags
//
// A client thread's form is loaded when a procedure first reaches for it through its context
// (thread_context.h) and stays until the thread ends or the COM server unloads it. Loading it
// sets the driver's PortIsOpen to false. Its only code of its own are the two journal event
// handlers, which run on this thread whenever it processes its messages (the journal download
// waits that way).
//
// The components live on the thread's message loop; the form must be created and used on one
// thread only.
//
// CorvixCtl1 is created when a procedure first reaches it (see application_control.h: on
// Windows it is the registered control, created through COM), so a host that never checks the
// register's status does not need it; a control that cannot be created fails that procedure.
#include <memory>
#include <string>

#include "driver/device/application_control.h"
#include "driver/device/driver_context.h"
#include "driver/device/shared_settings.h"
#include "kit/components/ledrin_ctl.h"
#include "kit/components/line_opener.h"
#include "kit/components/portak_dev.h"
#include "kit/components/stovan_ctl.h"
#include "kit/components/tallex_ctl.h"
#include "platform/message_loop.h"

namespace zuv::driver::device {

class frmCommControl final : private kit::TallexEvents {
 public:
  // Loads the form: creates the components on loop, with PortakDev1 reaching its lines
  // through opener and CorvixCtl1 made by make_control, and sets s.PortIsOpen to false.
  // REQUIRES: s and loop outlive the form; loop belongs to the calling thread.
  frmCommControl(SharedSettings& s, platform::MessageLoop& loop, kit::LineOpener opener = kit::OpenMappedLine,
                 ApplicationControlFactory make_control = NewSystemControl);
  // Closes the line first, so that nothing waits on the register while the components go.
  ~frmCommControl() override;
  frmCommControl(const frmCommControl&) = delete;
  frmCommControl& operator=(const frmCommControl&) = delete;

  // PortakDev1 is shared: CorvixCtl1 (and any other control bound with DevOpen) holds it too.
  const std::shared_ptr<kit::PortakDev> PortakDev1;
  kit::TallexCtl TallexCtl1;
  kit::LedrinCtl LedrinCtl1;
  kit::StovanCtl StovanCtl1;
  // The application control, created on first use. Throws what its creation throws (and tries
  // again at the next use).
  ApplicationControl& CorvixCtl1();

  // A journal line: the idle count starts again; the line goes to the open journal file, if
  // any (lines arriving with no file open are dropped). A line the file does not take sets
  // JournalWriteFailed, so that the download reports failure.
  void TallexCtl1_DataFromEJ(const std::string& line);
  // The transfer is complete: reception ends.
  void TallexCtl1_EndDataFromEJ();
  // The transfer's line was lost: reception ends, JournalLineLost set.
  void TallexCtl1_LineLostDuringEJ();

 private:
  void DataFromEJ(const std::string& line) override { TallexCtl1_DataFromEJ(line); }
  void EndDataFromEJ() override { TallexCtl1_EndDataFromEJ(); }
  void LineLostDuringEJ() override { TallexCtl1_LineLostDuringEJ(); }

  SharedSettings& s_;
  platform::MessageLoop& loop_;
  ApplicationControlFactory make_control_;
  std::unique_ptr<ApplicationControl> corvix_;
};

// The journal file of the handlers. The download opens it before its first request and closes
// it when it ends, also after an error.
//
// Creates or truncates (kTruncate), or appends to (kAppend), path through ctx.files as the
// journal file, closing any earlier one first, and clears JournalWriteFailed. False, with
// *error naming the path and the cause, when the file cannot be opened; then none is open.
bool OpenJournalFile(const DriverContext& ctx, const std::string& path, platform::WriteMode mode, std::string* error);
// Closes the journal file, if one is open. True when every line delivered while it was open
// reached it and the close kept them all; false when any was lost, which fails the download.
bool CloseJournalFile(SharedSettings& s);

}  // namespace zuv::driver::device
