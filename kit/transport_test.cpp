// The link over real transports: pseudo-terminals at several line settings, TCP on loopback,
// a 7-bit line; and a line whose peer talks at the wrong baud rate. The register is the
// emulator. (The emulator in this process, "emu:": emulator/emulated_lines_test.cpp.) TCP listening
// on a port in use and accepting with nobody calling.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "emulator/emulator_server.h"
#include "emulator/testing/test_image.h"
#include "kit/line_settings.h"
#include "kit/link_endpoint.h"
#include "kit/link_open.h"
#include "kit/memory_stream.h"
#include "kit/seven_bit_stream.h"
#include "platform/pseudo_terminal.h"
#include "platform/serial_port.h"
#include "platform/tcp.h"

namespace zuv::kit {
namespace {

using emulator::testing::DefaultImage;

// An emulator serving a stream on its own thread until destroyed.
class ServedOn {
 public:
  ServedOn(std::unique_ptr<platform::ByteStream> line, emulator::ServerOptions options = {})
      : emu_(DefaultImage(), options), line_(std::move(line)), thread_([this] { emu_.Serve(*line_); }) {}
  ~ServedOn() {
    emu_.Stop();
    thread_.join();
  }
  emulator::Emulator& emu() { return emu_; }

 private:
  emulator::Emulator emu_;
  std::unique_ptr<platform::ByteStream> line_;
  std::thread thread_;
};

// Writes and reads a department whose description uses a byte above 0x7F, and the serial.
void Exercise(LinkEndpoint& link) {
  Reply serial = link.Ask(Op::kSerialNumber, {});
  ASSERT_EQ(serial.code, 0) << link.error();
  EXPECT_EQ(AsText(serial.items, 1), "99QTN012");
  Reply w = link.Ask(Op::kDbRequest, {Int(1), Int(3220), Int(11), Text("CAFF\xC8"), Text("1,10")});
  EXPECT_EQ(w.code, 0);
  Reply r = link.Ask(Op::kDbRequest, {Int(1), Int(3213), Int(1), Int(11), Int(1), Int(0)});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(AsText(r.items, 1), "CAFF\xC8");
}

TEST(Transport, SerialOverAPseudoTerminalAtSeveralLineSettings) {
  for (const char* text : {"9600,N,8,1", "1200,E,7,2", "115200,O,8,1", "19200,N,7,1", "57600,E,8,2"}) {
    SCOPED_TRACE(text);
    std::string error;
    auto settings = ParseLineSettings(text, &error);
    ASSERT_TRUE(settings) << error;
    auto opened = platform::OpenPseudoTerminal();
    if (!opened.ok()) GTEST_SKIP() << opened.status().ToString();
    platform::PseudoTerminal& pty = *opened;
    std::unique_ptr<platform::ByteStream> register_end = std::move(pty.master);
    if (settings->data_bits == 7) register_end = std::make_unique<SevenBitStream>(std::move(register_end));
    ServedOn served(std::move(register_end));

    PortTarget target;
    target.device = pty.slave_path;
    auto stream = OpenPortTarget(target, *settings, &error).stream;
    ASSERT_TRUE(stream) << error;
    LinkEndpoint link(std::move(stream), TimingFor(target, *settings));
    Exercise(link);
  }
}

TEST(Transport, TcpOnLoopback) {
  std::string error;
  auto listener = platform::ValueOrError(platform::ListenTcp("127.0.0.1", 0), &error);
  ASSERT_TRUE(listener) << error;
  const std::uint16_t port = listener->port();
  emulator::Emulator emu(DefaultImage(), {});
  std::thread server([&] {
    auto conn = listener->Accept(10000);
    if (conn.ok()) emu.Serve(**conn);
  });
  PortTarget target;
  target.kind = PortTarget::Kind::kTcp;
  target.host = "127.0.0.1";
  target.port = port;
  auto stream = OpenPortTarget(target, {}, &error).stream;
  ASSERT_TRUE(stream) << error;
  LinkEndpoint link(std::move(stream), TimingFor(target, {}));
  Exercise(link);
  // The register goes away: the next call reports the disconnection, not a time-out.
  emu.Stop();
  server.join();
  EXPECT_EQ(link.Ask(Op::kSerialNumber, {}).code, kCodeDisconnected);
  EXPECT_NE(link.error().find("tcp:127.0.0.1:" + std::to_string(port)), std::string::npos) << link.error();

  // Nobody listens there any more.
  listener.reset();
  const Status refused = platform::ConnectTcp("127.0.0.1", port, 2000).status();
  EXPECT_EQ(refused.code(), StatusCode::kIoError) << refused.ToString();
  EXPECT_NE(refused.message().find("127.0.0.1:" + std::to_string(port)), std::string::npos) << refused.ToString();
}

// A port that is already listening cannot be taken a second time: the second listener fails
// and names the address; the first one still accepts.
TEST(Transport, ListeningOnAPortInUseFailsAndNamesIt) {
  std::string error;
  auto first = platform::ValueOrError(platform::ListenTcp("127.0.0.1", 0), &error);
  ASSERT_TRUE(first) << error;
  const std::string address = "127.0.0.1:" + std::to_string(first->port());
  const Status second = platform::ListenTcp("127.0.0.1", first->port()).status();
  EXPECT_FALSE(second.ok()) << "a second listener took " << address;
  EXPECT_EQ(second.code(), StatusCode::kIoError) << second.ToString();
  EXPECT_NE(second.message().find(address), std::string::npos) << second.ToString();

  auto client = platform::ValueOrError(platform::ConnectTcp("127.0.0.1", first->port(), 10000), &error);
  ASSERT_TRUE(client) << error;
  const auto accepted = first->Accept(10000);
  EXPECT_TRUE(accepted.ok()) << accepted.status().ToString();
}

// Accept with nobody calling: kTimedOut, naming the address, after waiting its time, and the
// listener still takes the next peer. Closed, it fails at once with an error.
TEST(Transport, AcceptTimesOutThenStillAcceptsAndFailsOnceClosed) {
  std::string error;
  auto listener = platform::ValueOrError(platform::ListenTcp("127.0.0.1", 0), &error);
  ASSERT_TRUE(listener) << error;
  const std::string address = "127.0.0.1:" + std::to_string(listener->port());

  const auto start = std::chrono::steady_clock::now();
  const Status none = listener->Accept(300).status();
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(none.code(), StatusCode::kTimedOut) << none.ToString();
  EXPECT_EQ(none.message(), address + ": no peer within 300 ms");
  EXPECT_GE(waited, std::chrono::milliseconds(250)) << "Accept returned before its time-out";

  auto client = platform::ValueOrError(platform::ConnectTcp("127.0.0.1", listener->port(), 10000), &error);
  ASSERT_TRUE(client) << error;
  const auto accepted = listener->Accept(10000);
  EXPECT_TRUE(accepted.ok() && *accepted) << accepted.status().ToString();

  // Closed from another thread while waiting: the wait ends with an error.
  std::thread closer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    listener->Close();
  });
  const Status closed = listener->Accept(60000).status();
  closer.join();
  EXPECT_EQ(closed.code(), StatusCode::kIoError) << closed.ToString();
  EXPECT_NE(closed.message().find("listener closed"), std::string::npos) << closed.ToString();
  const Status again = listener->Accept(0).status();
  EXPECT_EQ(again.code(), StatusCode::kIoError) << again.ToString();
  EXPECT_NE(again.message().find(address), std::string::npos) << again.ToString();
}

TEST(Transport, OpeningAMissingDeviceNamesIt) {
  PortTarget target;
  target.device = "/nonexistent/ttyS9";
  std::string error;
  EXPECT_FALSE(OpenPortTarget(target, {}, &error).stream);
  EXPECT_EQ(error.rfind("/nonexistent/ttyS9", 0), 0u) << error;
}

// A line with 7 data bits: the eighth bit of every byte is lost on the way.
class SevenBitLine final : public platform::ByteStream {
 public:
  explicit SevenBitLine(std::unique_ptr<platform::ByteStream> inner) : inner_(std::move(inner)) {}
  platform::IoStatus Write(std::string_view data) override {
    std::string seven(data);
    for (char& c : seven) c = static_cast<char>(c & 0x7F);
    return inner_->Write(seven);
  }
  platform::IoStatus Read(std::string* out, std::size_t max, std::uint32_t timeout_ms) override {
    return inner_->Read(out, max, timeout_ms);
  }
  void Close() override { inner_->Close(); }
  std::string error() const override { return inner_->error(); }
  std::string name() const override { return inner_->name(); }

 private:
  std::unique_ptr<platform::ByteStream> inner_;
};

TEST(Transport, ALineWithSevenDataBitsCarriesTheLink) {
  auto pipe = MakeMemoryPipe("7-bit line");
  ServedOn served(std::make_unique<SevenBitStream>(std::make_unique<SevenBitLine>(std::move(pipe.b))));
  LinkEndpoint link(std::make_unique<SevenBitStream>(std::make_unique<SevenBitLine>(std::move(pipe.a))),
                    LinkTiming::ForLine(9600, 10));
  Exercise(link);
  EXPECT_EQ(SevenBitEncode("\xA5\x7E\x7F\xFC\xFF\x41"), std::string("\x7E\x27\x7E\x00\x7E\x01\x7F\x00\x7F\x03\x41", 11));
  SevenBitDecoder decoder;
  std::string decoded = decoder.Decode(std::string("\x7E\x27\x7E", 3));
  decoded += decoder.Decode(std::string("\x00\x41", 2));
  EXPECT_EQ(decoded, "\xA5\x7E\x41") << "a prefix at the end of one read is completed by the next";
}

// What a receiver set to `to_baud` makes of bytes sent at `from_baud` (8N1 both): the bit
// stream is sampled in the middle of each of its own bit times after every falling edge.
std::string Resample(std::string_view bytes, int from_baud, int to_baud) {
  std::vector<int> bits;  // one entry per sender bit time, idle line is 1
  for (int i = 0; i < 4; ++i) bits.push_back(1);
  for (unsigned char c : bytes) {
    bits.push_back(0);
    for (int b = 0; b < 8; ++b) bits.push_back((c >> b) & 1);
    bits.push_back(1);
  }
  for (int i = 0; i < 20; ++i) bits.push_back(1);
  const double step = static_cast<double>(from_baud) / to_baud;  // receiver bit in sender bits
  auto at = [&](double t) { return t < bits.size() ? bits[static_cast<std::size_t>(t)] : 1; };
  std::string out;
  double t = 0;
  while (t < bits.size()) {
    if (at(t) == 1) {
      t += 0.25;  // the receiver watches for a start bit at a quarter-bit resolution
      continue;
    }
    double mid = t + step / 2;
    if (at(mid) != 0) {
      t += 0.25;
      continue;
    }
    unsigned char c = 0;
    for (int b = 0; b < 8; ++b) c |= static_cast<unsigned char>(at(mid + step * (b + 1)) << b);
    out.push_back(static_cast<char>(c));
    t = mid + step * 9;  // stop bit
  }
  return out;
}

// A stream whose writes reach the peer as a receiver at the wrong baud rate reads them.
class WrongBaudStream final : public platform::ByteStream {
 public:
  WrongBaudStream(std::unique_ptr<platform::ByteStream> inner, int from, int to)
      : inner_(std::move(inner)), from_(from), to_(to) {}
  platform::IoStatus Write(std::string_view data) override {
    return inner_->Write(wrong_ ? Resample(data, from_, to_) : std::string(data));
  }
  platform::IoStatus Read(std::string* out, std::size_t max, std::uint32_t timeout_ms) override {
    return inner_->Read(out, max, timeout_ms);
  }
  void Close() override { inner_->Close(); }
  std::string error() const override { return inner_->error(); }
  std::string name() const override { return inner_->name(); }
  std::atomic<bool> wrong_{true};

 private:
  std::unique_ptr<platform::ByteStream> inner_;
  int from_, to_;
};

TEST(Transport, AnswersAtTheWrongBaudRateTimeOutCleanlyThenTheLinkRecovers) {
  auto pipe = MakeMemoryPipe("wrong baud");
  auto wrong = std::make_unique<WrongBaudStream>(std::move(pipe.b), 19200, 9600);
  WrongBaudStream* switcher = wrong.get();
  ServedOn served(std::move(wrong));
  LinkTiming t;
  t.answer_ms = 250;
  t.gap_ms = 50;
  t.max_tries = 2;
  LinkEndpoint link(std::move(pipe.a), t, platform::SystemClock(), 99);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(link.Ask(Op::kSerialNumber, {}).code, kCodeTimedOut);
  EXPECT_TRUE(link.alive());
  EXPECT_GT(link.decoder_stats().skipped_bytes + link.decoder_stats().bad_headers, 0u);
  switcher->wrong_ = false;
  Exercise(link);
}

}  // namespace
}  // namespace zuv::kit
