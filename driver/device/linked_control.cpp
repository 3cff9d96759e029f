// The control linked into the module: the C++ class itself, bound to the C++ device object.
#include "control/corvix_ctl.h"
#include "driver/device/application_control.h"

namespace zuv::driver::device {
namespace {

// Adapts control::CorvixCtl to the ApplicationControl interface: each override passes its
// arguments unchanged to the owned ctl_ and returns its result, adding no checks or state of its
// own.
class LinkedControl final : public ApplicationControl {
 public:
  explicit LinkedControl(platform::MessageLoop& loop) : ctl_(loop) {}

  std::int32_t DevOpen(const std::shared_ptr<kit::PortakDev>& device) override { return ctl_.DevOpen(device); }
  void DevClose() override { ctl_.DevClose(); }
  std::int32_t App_GetStatus(std::string& Info_A, std::string& Info_B, std::string& Info_C) override {
    return ctl_.App_GetStatus(Info_A, Info_B, Info_C);
  }
  std::int32_t StampaRapportoX(const std::string& TipoRapporto) override { return ctl_.StampaRapportoX(TipoRapporto); }
  std::int32_t Preset_Write_Flags(std::int32_t Id, const std::string& Valore) override {
    return ctl_.Preset_Write_Flags(Id, Valore);
  }

 private:
  control::CorvixCtl ctl_;
};

}  // namespace

// LinkedControl sits in an unnamed namespace, so this factory is the only way to get one; the
// caller owns the result and reaches ctl_ only through ApplicationControl.
std::unique_ptr<ApplicationControl> NewLinkedControl(platform::MessageLoop& loop) {
  return std::make_unique<LinkedControl>(loop);
}

}  // namespace zuv::driver::device
