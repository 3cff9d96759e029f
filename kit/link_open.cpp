/*
 * Opens the line a port leads to and turns it into a register link endpoint. OpenRegisterLink
 * resolves the port, picks its serial settings and calls OpenPortTarget. That opens a serial
 * device, a TCP connection or a registered scheme, and attaches the line's timing. A line that
 * carries a last step (finish) is wrapped in FinishedOnDestruction, so the step runs when the
 * endpoint drops its stream. CloseOpenedLine closes the stream, runs finish at most once and frees
 * the stream.
 */
#include "kit/link_open.h"

#include "kit/line_settings.h"
#include "kit/seven_bit_stream.h"
#include "platform/tcp.h"

namespace zuv::kit {
namespace {

// Owns an opened line's stream for a caller that only takes a stream: runs the line's last
// step when destroyed.
class FinishedOnDestruction final : public platform::ByteStream {
 public:
  explicit FinishedOnDestruction(OpenedLine line) : line_(std::move(line)) {}
  ~FinishedOnDestruction() override {
    std::string ignored;
    // The step's error is discarded because a destructor has no way to report it.
    CloseOpenedLine(line_, &ignored);
  }
  platform::IoStatus Write(std::string_view data) override { return line_.stream->Write(data); }
  platform::IoStatus Read(std::string* out, std::size_t max, std::uint32_t timeout_ms) override {
    return line_.stream->Read(out, max, timeout_ms);
  }
  void Close() override { line_.stream->Close(); }
  std::string error() const override { return line_.stream->error(); }
  std::string name() const override { return line_.stream->name(); }

 private:
  OpenedLine line_;
};

}  // namespace

OpenedLine OpenPortTarget(const PortTarget& target, const platform::SerialSettings& settings, std::string* error) {
  OpenedLine line;
  switch (target.kind) {
    case PortTarget::Kind::kDevice:
      line.stream = platform::ValueOrError(platform::OpenSerialPort(target.device, settings), error);
      // The 7-bit wrapper is added only when the port actually opened.
      if (line.stream && settings.data_bits == 7) line.stream = std::make_unique<SevenBitStream>(std::move(line.stream));
      line.timing = TimingFor(target, settings);
      break;
    case PortTarget::Kind::kTcp:
      line.stream = platform::ValueOrError(platform::ConnectTcp(target.host, target.port, 3000), error);
      line.timing = TimingFor(target, settings);
      break;
    case PortTarget::Kind::kScheme:
      if (auto scheme = FindLineScheme(target.scheme)) {
        // The scheme's opener supplies stream, timing and finish together, replacing the whole
        // line.
        line = scheme->open(target.argument, settings, error);
      } else {
        *error = target.scheme + ": this program has no line of that kind";
      }
      break;
  }
  // finish is cleared on failure, so CloseOpenedLine on a line that never opened runs no last
  // step.
  if (!line.stream) {
    line.finish = nullptr;
    // The origin is appended only to an error that already says something.
    if (!error->empty() && target.origin.size()) *error += " (port from " + target.origin + ")";
  }
  return line;
}

LinkTiming TimingFor(const PortTarget& target, const platform::SerialSettings& settings) {
  if (target.kind == PortTarget::Kind::kDevice) return LinkTiming::ForLine(settings.baud, BitsPerChar(settings));
  return LinkTiming{};
}

bool CloseOpenedLine(OpenedLine& line, std::string* error) {
  // The stream is closed before finish runs, so the last step sees a line that no longer moves
  // bytes.
  if (line.stream) line.stream->Close();
  bool ok = true;
  if (line.finish) {
    ok = line.finish(error);
    // Cleared so that calling this again does not run the step twice.
    line.finish = nullptr;
  }
  line.stream.reset();
  return ok;
}

std::optional<platform::SerialSettings> SerialSettingsFor(int port_number, const std::string& line_settings,
                                                          std::string* error) {
  // On the USB port a four-character value without a comma is a USB code, not line settings: only
  // the baud is set, and other fields keep their SerialSettings defaults.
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
  OpenedLine line = OpenPortTarget(*target, *settings, error);
  if (!line.stream) return nullptr;
  // Timing is copied out before line is moved into the wrapper.
  const LinkTiming timing = line.timing;
  std::unique_ptr<platform::ByteStream> stream = std::move(line.stream);
  if (line.finish) {
    // The stream goes back into line so the wrapper owns both it and finish; a line without finish
    // passes its stream on unwrapped.
    line.stream = std::move(stream);
    stream = std::make_unique<FinishedOnDestruction>(std::move(line));
  }
  return std::make_unique<LinkEndpoint>(std::move(stream), timing);
}

}  // namespace zuv::kit
