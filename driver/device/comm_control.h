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
// The form is created on the thread's first use and stays until the thread ends (or the
// library is unloaded). Loading it sets the driver's PortIsOpen to false. Its only code of its
// own are the two journal event handlers, which run on this thread whenever it processes its
// messages (the journal download waits that way).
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
#include "driver/interface/shared_settings.h"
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
  // any (lines arriving with no file open are dropped).
  void TallexCtl1_DataFromEJ(const std::string& line);
  // The transfer is complete: reception ends.
  void TallexCtl1_EndDataFromEJ();

 private:
  void DataFromEJ(const std::string& line) override { TallexCtl1_DataFromEJ(line); }
  void EndDataFromEJ() override { TallexCtl1_EndDataFromEJ(); }

  SharedSettings& s_;
  platform::MessageLoop& loop_;
  ApplicationControlFactory make_control_;
  std::unique_ptr<ApplicationControl> corvix_;
};

// The calling thread's form, created on first use for s (the thread's SharedSettings) on the
// thread's current message loop.
frmCommControl& CommControl(SharedSettings& s);

// Unloads the calling thread's form, if it has one (as SetCommControl(nullptr)). The COM server
// calls it when the thread's last driver object goes: the line closes and the components and
// the control go then, on the client's call, while its apartment still exists, instead of at
// the thread's end, when Windows runs clean-up code under its loader lock, where neither joining
// the line's thread nor releasing another server's object is safe.
void UnloadThreadForm();

// Replaces the calling thread's form: null unloads it, a form built by the caller (on its own
// loop and lines, as tests do) takes its place. The next CommControl() creates a new one if
// none is set.
void SetCommControl(std::unique_ptr<frmCommControl> form);

}  // namespace zuv::driver::device
