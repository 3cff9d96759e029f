#pragma once
// zuvctl's table for the application control: one CorvixCtl, created with the run, whose
// members are called as Corvix.<Member> [ARG...] in the order of the control's dispatch table
// (control/corvix_members.h). Properties read as Corvix.<Property> and are written with
// Corvix.Let.<Property> VALUE.
//
// Corvix.DevOpen ComPort binds the control to PortakDev1, the device object of the thread's
// host window (the one the driver's connection uses): programmed for ComPort from the
// driver's settings, as OpenDevice programs it, and opened unless it is open already on that
// port. PortIsOpen and the identification file are left alone.
#include <memory>

#include "control/corvix_ctl.h"
#include "tools/zuvctl_dispatch.h"

namespace zuv::tools {

class CorvixSession {
 public:
  // The control, on the calling thread's message loop.
  CorvixSession();
  // Unbinds the control if DevOpen bound it.
  ~CorvixSession();
  CorvixSession(const CorvixSession&) = delete;
  CorvixSession& operator=(const CorvixSession&) = delete;

  // Opens the port's device object as described above and returns CorvixCtl::DevOpen's
  // result. Throws ComError(kFailed), naming the port and the cause, when the device object
  // cannot be programmed or opened, or is open on another port.
  std::int32_t DevOpen(std::int16_t ComPort);
  // CorvixCtl::DevClose.
  void DevClose();

  control::CorvixCtl& ctl() { return *ctl_; }

 private:
  std::unique_ptr<control::CorvixCtl> ctl_;
  bool bound_ = false;
};

// Read-only views of PortakDev1, the device object of the thread's host window, for finding
// out why a port did not open: PortakDev1.PortNumber, .LineSettings, .PortOpen, .LastError.
OperationTable HostWindowTable();

// Every member of CorvixCtl's dispatch table. Throws std::logic_error when a member of the
// table has no entry here or an entry names no member (the tables went out of step).
OperationTable CorvixTable(CorvixSession& session);

}  // namespace zuv::tools
