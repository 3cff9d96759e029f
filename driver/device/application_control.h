#pragma once
// CorvixCtl1, the application control on the host window, as the driver's procedures call it:
// the five members they use. On POSIX it is this system's control linked into the library; on
// Windows it is the registered ActiveX control "Corvix.CorvixCtl", created through COM and
// called late-bound by dispatch identifier, as any host of the control would.
//
// Every member may throw (a std::exception) where the control raises an error instead of
// returning a code; the calling procedure traps it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "kit/components/portak_dev.h"
#include "platform/message_loop.h"

namespace zuv::driver::device {

class ApplicationControl {
 public:
  virtual ~ApplicationControl() = default;
  // Binds the control to the device object and identifies the register: 0 = it answered.
  virtual std::int32_t DevOpen(const std::shared_ptr<kit::PortakDev>& device) = 0;
  virtual void DevClose() = 0;
  // The register's three status strings; the result is the request's code.
  virtual std::int32_t App_GetStatus(std::string& Info_A, std::string& Info_B, std::string& Info_C) = 0;
  virtual std::int32_t StampaRapportoX(const std::string& TipoRapporto) = 0;
  virtual std::int32_t Preset_Write_Flags(std::int32_t Id, const std::string& Valore) = 0;
};

// Creates the control for a host window whose components live on loop (the calling thread's).
using ApplicationControlFactory = std::function<std::unique_ptr<ApplicationControl>(platform::MessageLoop& loop)>;

// This system's control, linked in (every system; the tests' choice).
std::unique_ptr<ApplicationControl> NewLinkedControl(platform::MessageLoop& loop);

// The system's own: NewLinkedControl on POSIX; on Windows the control created through COM. Throws
// std::system_error naming "Corvix.CorvixCtl" when it cannot be created (not registered).
std::unique_ptr<ApplicationControl> NewSystemControl(platform::MessageLoop& loop);

}  // namespace zuv::driver::device
