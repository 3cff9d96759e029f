#include "kit/link_open.h"

#include "emulator/emulator_server.h"
#include "kit/line_settings.h"
#include "kit/seven_bit_stream.h"
#include "platform/tcp.h"

namespace zuv::kit {

std::unique_ptr<platform::ByteStream> OpenPortTarget(const PortTarget& target, const platform::SerialSettings& settings,
                                                     std::string* error) {
  std::unique_ptr<platform::ByteStream> stream;
  switch (target.kind) {
    case PortTarget::Kind::kDevice:
      stream = platform::OpenSerialPort(target.device, settings, error);
      if (stream && settings.data_bits == 7) stream = std::make_unique<SevenBitStream>(std::move(stream));
      break;
    case PortTarget::Kind::kTcp:
      stream = platform::ConnectTcp(target.host, target.port, 3000, error);
      break;
    case PortTarget::Kind::kEmulator: {
      std::optional<emulator::RegisterImage> image;
      if (target.image.empty()) {
        image = emulator::ParseImage(emulator::DefaultImageJson(), "built-in image", error);
      } else {
        image = emulator::LoadImage(target.image, error);
      }
      if (!image) break;
      emulator::ServerOptions options;
      options.baud = settings.baud;
      options.bits_per_char = BitsPerChar(settings);
      stream = emulator::StartEmulatedLine(std::move(*image), options, target.save ? target.image : std::string());
      break;
    }
  }
  if (!stream && !error->empty() && target.origin.size()) *error += " (port from " + target.origin + ")";
  return stream;
}

LinkTiming TimingFor(const PortTarget& target, const platform::SerialSettings& settings) {
  if (target.kind == PortTarget::Kind::kDevice) return LinkTiming::ForLine(settings.baud, BitsPerChar(settings));
  return LinkTiming{};
}

std::optional<platform::SerialSettings> SerialSettingsFor(int port_number, const std::string& line_settings,
                                                          std::string* error) {
  if (port_number == kUsbPortNumber && line_settings.size() == 4 && line_settings.find(',') == std::string::npos) {
    platform::SerialSettings usb;
    usb.baud = 115200;
    return usb;
  }
  return ParseLineSettings(line_settings, error);
}

std::unique_ptr<LinkEndpoint> OpenRegisterLink(int port_number, const std::string& line_settings, std::string* error) {
  auto target = ResolvePort(port_number, line_settings, error);
  if (!target) return nullptr;
  auto settings = SerialSettingsFor(port_number, line_settings, error);
  if (!settings) return nullptr;
  auto stream = OpenPortTarget(*target, *settings, error);
  if (!stream) return nullptr;
  return std::make_unique<LinkEndpoint>(std::move(stream), TimingFor(*target, *settings));
}

}  // namespace zuv::kit
