// Both ends of a serial line, each opened as a serial port: the register on one, the link on
// the other, at several line settings. The pair comes from outside (socat joining two
// pseudo-terminals, mapped to COM ports under Wine by wine_serial_test.sh):
// ZUV_SERIAL_PAIR="client device,register device". Without it the test is skipped (CTest runs it
// only through those scripts).
#include <gtest/gtest.h>

#include <thread>

#include "emulator/emulator_server.h"
#include "emulator/testing/test_image.h"
#include "kit/line_settings.h"
#include "kit/link_endpoint.h"
#include "kit/link_open.h"
#include "kit/seven_bit_stream.h"
#include "platform/process.h"
#include "platform/serial_port.h"

namespace zuv::kit {
namespace {

TEST(SerialPair, TheLinkRunsBetweenTwoSerialPorts) {
  auto pair = platform::GetEnv("ZUV_SERIAL_PAIR");
  if (!pair || pair->find(',') == std::string::npos) GTEST_SKIP() << "ZUV_SERIAL_PAIR is not set";
  const std::string client_device = pair->substr(0, pair->find(','));
  const std::string register_device = pair->substr(pair->find(',') + 1);
  std::string error;
  const emulator::RegisterImage image = emulator::testing::DefaultImage();

  for (const char* text : {"9600,N,8,1", "1200,E,7,2", "115200,O,8,1", "19200,N,7,1"}) {
    SCOPED_TRACE(text);
    auto settings = ParseLineSettings(text, &error);
    ASSERT_TRUE(settings) << error;
    auto register_end = platform::ValueOrError(platform::OpenSerialPort(register_device, *settings), &error);
    ASSERT_TRUE(register_end) << error;
    if (settings->data_bits == 7) register_end = std::make_unique<SevenBitStream>(std::move(register_end));
    emulator::Emulator emu(image, {});
    std::thread server([&] { emu.Serve(*register_end); });

    PortTarget target;
    target.device = client_device;
    auto stream = OpenPortTarget(target, *settings, &error).stream;
    ASSERT_TRUE(stream) << error;
    {
      LinkEndpoint link(std::move(stream), TimingFor(target, *settings));
      Reply serial = link.Ask(Op::kSerialNumber, {});
      EXPECT_EQ(serial.code, 0) << link.error();
      EXPECT_EQ(AsText(serial.items, 1), "99QTN012");
      Reply w = link.Ask(Op::kDbRequest, {Int(1), Int(3220), Int(11), Text("CAFF\xC8"), Text("1,10")});
      EXPECT_EQ(w.code, 0);
      Reply r = link.Ask(Op::kDbRequest, {Int(1), Int(3213), Int(1), Int(11), Int(1), Int(0)});
      EXPECT_EQ(AsText(r.items, 1), "CAFF\xC8");
      Reply app = link.Ask(Op::kAppFrame, {Text("$1033")});
      EXPECT_EQ(AsText(app.items, 1), "!0\"00\"00(10000000");
    }
    emu.Stop();
    server.join();
  }
}

}  // namespace
}  // namespace zuv::kit
