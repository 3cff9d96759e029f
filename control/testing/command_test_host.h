#pragma once
// For the tests of the command families: the families mixed into one host the way CorvixCtl
// mixes them (one channel() for all), and frames written out by hand.
#include <initializer_list>
#include <string>
#include <string_view>

#include "control/command_channel.h"
#include "control/device_object.h"
#include "control/preset_commands.h"
#include "control/report_commands.h"
#include "control/sales_commands.h"
#include "platform/message_loop.h"

namespace zuv::control::testing {

class CommandHost final : public DeviceClient, public ReportCommands, public SalesCommands, public PresetCommands {
 public:
  // With the control's default time-out of 8000 ms.
  explicit CommandHost(platform::MessageLoop& loop) : channel_(loop) { channel_.service().SetlpTimeOut(8000); }
  void Notify(const std::string& frame, std::int16_t addr, std::int16_t err_code) override {
    channel_.Notify(frame, addr, err_code);
  }
  void AsyncNotify(const std::string&, std::int16_t) override {}
  CommandChannel& channel() override { return channel_; }

 private:
  CommandChannel channel_;
};

// A field written out by hand: length character (32 + length), then the text.
inline std::string F(std::string_view text) {
  std::string field(1, static_cast<char>(32 + text.size()));
  field.append(text);
  return field;
}

// A request frame written out by hand: "$", the command number, the fields.
inline std::string Frame(int command, std::initializer_list<std::string_view> fields = {}) {
  std::string frame(1, '$');
  frame.append(std::to_string(command));
  for (std::string_view field : fields) frame += F(field);
  return frame;
}

}  // namespace zuv::control::testing
