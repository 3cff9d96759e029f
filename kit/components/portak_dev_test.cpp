// The device object over the link to an emulated register: its properties, the application
// channel (responses and unsolicited frames delivered on the object's thread, through its
// loop), and what time-outs and a lost line look like to its users.
#include "kit/components/portak_dev.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/com_error.h"
#include "control/frame.h"
#include "kit/components/testing/loop_wait.h"
#include "kit/components/testing/test_register.h"
#include "kit/line_settings.h"
#include "kit/link_open.h"
#include "platform/pseudo_terminal.h"
#include "testing/temp_folder.h"

namespace zuv::kit {
namespace {

using testing::RunLoopUntil;
using testing::TestRegister;

// Records what the device object delivers, where and when.
class RecordingClient final : public control::DeviceClient {
 public:
  struct Delivery {
    bool async = false;
    std::string frame;
    std::int16_t addr = 0;
    std::int16_t err_code = 0;
    std::thread::id thread;
    bool inside_send = false;
  };

  void Notify(const std::string& frame, std::int16_t addr, std::int16_t err_code) override {
    got.push_back({false, frame, addr, err_code, std::this_thread::get_id(), sending});
    if (throw_next) {
      throw_next = false;
      throw ComError(ErrorKind::kOverflow, "result field out of range");
    }
  }
  void AsyncNotify(const std::string& frame, std::int16_t err_code) override {
    got.push_back({true, frame, 0, err_code, std::this_thread::get_id(), sending});
    if (throw_next) {
      throw_next = false;
      throw ComError(ErrorKind::kInvalidArgument, "malformed frame");
    }
  }

  std::vector<Delivery> got;
  bool sending = false;
  bool throw_next = false;
};

class PortakDevTest : public ::testing::Test {
 protected:
  PortakDevTest() : loop_(platform::NewSystemMessageLoop()) {}

  // The device object on this test's loop, opened on the register.
  std::shared_ptr<PortakDev> OpenOn(TestRegister& reg, double drop = 0, LinkTiming timing = LinkTiming{}) {
    auto dev = std::make_shared<PortakDev>(*loop_, reg.Opener(drop, timing));
    dev->SetPortOpen(true);
    EXPECT_TRUE(dev->PortOpen()) << dev->LastError();
    return dev;
  }

  std::int16_t Send(PortakDev& dev, RecordingClient& client, std::string frame) {
    std::int16_t accepted = 0;
    client.sending = true;
    dev.SendFrame(frame, &accepted);
    client.sending = false;
    return accepted;
  }

  bool WaitFor(RecordingClient& client, std::size_t n) {
    return RunLoopUntil(*loop_, [&] { return client.got.size() >= n; });
  }

  std::unique_ptr<platform::MessageLoop> loop_;
};

TEST_F(PortakDevTest, OpensTheProgrammedPortAndClosesIt) {
  TestRegister reg;
  PortakDev dev(*loop_, reg.Opener());
  EXPECT_EQ(dev.PortNumber(), 1);
  EXPECT_EQ(dev.LineSettings(), "9600,n,8,1");
  EXPECT_FALSE(dev.PortOpen());

  dev.SetPortNumber(kPortakUsbPort);
  dev.SetLineSettings("001F");
  dev.SetPortOpen(true);
  EXPECT_TRUE(dev.PortOpen());
  dev.SetPortOpen(true);  // already open: no second line
  ASSERT_EQ(reg.openings().size(), 1u);
  EXPECT_EQ(reg.openings()[0].port_number, 10);
  EXPECT_EQ(reg.openings()[0].line_settings, "001F");
  EXPECT_EQ(WireCode(dev.Ask(Op::kSerialNumber, {}).status()), 0);

  dev.SetPortOpen(false);
  EXPECT_FALSE(dev.PortOpen());
  EXPECT_EQ(WireCode(dev.Ask(Op::kSerialNumber, {}).status()), kCodePortClosed);
  dev.SetPortOpen(false);  // closing a closed port does nothing

  dev.SetPortNumber(3);
  dev.SetLineSettings("19200,E,7,2");
  dev.SetPortOpen(true);
  ASSERT_EQ(reg.openings().size(), 2u);
  EXPECT_EQ(reg.openings()[1].port_number, 3);
  EXPECT_EQ(reg.openings()[1].line_settings, "19200,E,7,2");
}

TEST_F(PortakDevTest, APortThatCannotBeOpenedStaysClosedAndSaysWhy) {
  PortakDev dev(*loop_, TestRegister::Failing("line settings \"9600,X,8,1\": parity \"X\" is not N, O or E"));
  dev.SetPortOpen(true);
  EXPECT_FALSE(dev.PortOpen());
  EXPECT_NE(dev.LastError().find("parity \"X\""), std::string::npos) << dev.LastError();
  RecordingClient client;
  EXPECT_EQ(Send(dev, client, "$1033"), 0);  // nothing can be sent
}

TEST_F(PortakDevTest, TheRealOpenerNamesAnUnusablePort) {
  PortakDev dev(*loop_);
  dev.SetPortNumber(2);
  dev.SetLineSettings("9600,X,8,1");
  dev.SetPortOpen(true);
  EXPECT_FALSE(dev.PortOpen());
  EXPECT_FALSE(dev.LastError().empty());
}

TEST_F(PortakDevTest, ResponsesReachTheClientOnItsThreadAfterSendFrameReturned) {
  TestRegister reg;
  auto dev = OpenOn(reg);
  RecordingClient client;
  std::int16_t result = -7;
  dev->RegisterClient(control::kApplicationChannel, &client, &result);
  EXPECT_EQ(result, 0);

  EXPECT_EQ(Send(*dev, client, "$1033"), -1);
  EXPECT_EQ(Send(*dev, client, "$1002" + control::EncodeField("1")), -1);
  ASSERT_TRUE(WaitFor(client, 2));
  ASSERT_EQ(client.got.size(), 2u);
  for (const auto& d : client.got) {
    EXPECT_FALSE(d.async);
    EXPECT_EQ(d.thread, std::this_thread::get_id());
    EXPECT_FALSE(d.inside_send);
    EXPECT_EQ(d.err_code, 0);
  }
  EXPECT_EQ(client.got[0].addr, 1033);  // in the order sent
  EXPECT_EQ(client.got[0].frame,
            control::EncodeField("0") + control::EncodeField("00") + control::EncodeField("00") +
                control::EncodeField("10000000"));
  EXPECT_EQ(client.got[1].addr, 1002);
  EXPECT_EQ(client.got[1].frame,
            control::EncodeField("0") + control::EncodeField("1") + control::EncodeField("QUENTRA S1"));
}

TEST_F(PortakDevTest, UnsolicitedFramesReachTheRegisteredClientOnItsThread) {
  TestRegister reg;
  auto dev = OpenOn(reg);
  RecordingClient client;
  std::int16_t result = 0;
  dev->RegisterClient(control::kApplicationChannel, &client, &result);
  ASSERT_EQ(Send(*dev, client, "$1033"), -1);  // a session, so the register may send events
  ASSERT_TRUE(WaitFor(client, 1));

  reg.emulator().SendAppEvent(control::EncodeField("BARCODE 8001234567890"));
  ASSERT_TRUE(WaitFor(client, 2));
  EXPECT_TRUE(client.got[1].async);
  EXPECT_EQ(client.got[1].frame, control::EncodeField("BARCODE 8001234567890"));
  EXPECT_EQ(client.got[1].err_code, 0);
  EXPECT_EQ(client.got[1].thread, std::this_thread::get_id());
}

TEST_F(PortakDevTest, ErrorsTheClientThrowsBackAreDropped) {
  TestRegister reg;
  auto dev = OpenOn(reg);
  RecordingClient client;
  std::int16_t result = 0;
  dev->RegisterClient(control::kApplicationChannel, &client, &result);

  client.throw_next = true;
  ASSERT_EQ(Send(*dev, client, "$1033"), -1);
  ASSERT_TRUE(WaitFor(client, 1));
  client.throw_next = true;
  reg.emulator().SendAppEvent("\xFF");
  ASSERT_TRUE(WaitFor(client, 2));
  ASSERT_EQ(Send(*dev, client, "$1028"), -1);  // the channel still works
  ASSERT_TRUE(WaitFor(client, 3));
  EXPECT_EQ(client.got[2].addr, 1028);
}

TEST_F(PortakDevTest, OnlyTheRegisteredClientOfChannel19HearsAnything) {
  TestRegister reg;
  auto dev = OpenOn(reg);
  RecordingClient client;
  std::int16_t result = 0;
  dev->RegisterClient(5, &client, &result);
  EXPECT_EQ(result, 1);
  dev->RegisterClient(control::kApplicationChannel, nullptr, &result);
  EXPECT_EQ(result, 1);
  dev->UnregisterClient(control::kApplicationChannel, &result);
  EXPECT_EQ(result, 1);  // none was registered

  dev->RegisterClient(control::kApplicationChannel, &client, &result);
  ASSERT_EQ(Send(*dev, client, "$1033"), -1);
  dev->UnregisterClient(control::kApplicationChannel, &result);  // before the response was delivered
  EXPECT_EQ(result, 0);
  RecordingClient later;
  dev->RegisterClient(control::kApplicationChannel, &later, &result);
  ASSERT_EQ(Send(*dev, later, "$1028"), -1);
  ASSERT_TRUE(WaitFor(later, 2));  // the client registered when the response arrives gets it
  EXPECT_TRUE(client.got.empty());
  EXPECT_EQ(later.got[0].addr, 1033);
  EXPECT_EQ(later.got[1].addr, 1028);
}

TEST_F(PortakDevTest, FramesWithoutACommandNumberAreNotAccepted) {
  TestRegister reg;
  auto dev = OpenOn(reg);
  RecordingClient client;
  std::int16_t result = 0;
  dev->RegisterClient(control::kApplicationChannel, &client, &result);
  for (const std::string frame : {"", "$", "1033", "$103", "$10a3", "#1033"}) EXPECT_EQ(Send(*dev, client, frame), 0) << frame;
  // A field whose length character is a digit follows the four digits directly.
  const std::string descriptor = "$1090" + control::EncodeField("1234567890123456");
  EXPECT_EQ(FrameCommandNumber(descriptor), 1090);
  EXPECT_EQ(Send(*dev, client, descriptor), -1);
  ASSERT_TRUE(WaitFor(client, 1));
  EXPECT_EQ(client.got[0].addr, 1090);
}

TEST_F(PortakDevTest, ARegisterThatNeverAnswersGivesTimedOutCodes) {
  emulator::ServerOptions silent;
  silent.silent_after = 0;
  TestRegister reg(testing::DefaultImage(), silent);
  LinkTiming timing = testing::FastTiming();
  timing.max_tries = 2;  // every call here gives up: sooner
  auto dev = OpenOn(reg, 0, timing);
  EXPECT_EQ(WireCode(dev->Ask(Op::kSerialNumber, {}).status()), kCodeTimedOut);

  RecordingClient client;
  std::int16_t result = 0;
  dev->RegisterClient(control::kApplicationChannel, &client, &result);
  ASSERT_EQ(Send(*dev, client, "$1033"), -1);
  ASSERT_TRUE(WaitFor(client, 1));
  EXPECT_EQ(client.got[0].addr, 1033);
  EXPECT_EQ(client.got[0].frame, "");
  EXPECT_EQ(client.got[0].err_code, kCodeTimedOut);
  EXPECT_TRUE(dev->PortOpen());  // silence is not a lost line
}

TEST_F(PortakDevTest, FramesLostOnTheWayOutGiveTimedOutCodes) {
  TestRegister reg;
  LinkTiming timing = testing::FastTiming();
  timing.max_tries = 2;  // every call here gives up: sooner
  auto dev = OpenOn(reg, /*drop=*/1.0, timing);
  EXPECT_EQ(WireCode(dev->Ask(Op::kFiscalCounter, {Int(20)}).status()), kCodeTimedOut);
}

TEST_F(PortakDevTest, ALostLineGivesDisconnectedCodesAndCanBeOpenedAgain) {
  emulator::ServerOptions hang_up;
  hang_up.disconnect_after = 2;  // the connect and one request, then the register hangs up
  TestRegister reg(testing::DefaultImage(), hang_up);
  auto dev = OpenOn(reg);
  EXPECT_EQ(WireCode(dev->Ask(Op::kSerialNumber, {}).status()), 0);
  EXPECT_EQ(WireCode(dev->Ask(Op::kSerialNumber, {}).status()), kCodeDisconnected);
  EXPECT_FALSE(dev->PortOpen());
  EXPECT_FALSE(dev->LastError().empty());

  RecordingClient client;
  std::int16_t result = 0;
  dev->RegisterClient(control::kApplicationChannel, &client, &result);
  EXPECT_EQ(Send(*dev, client, "$1033"), 0);  // a dead line accepts nothing

  dev->SetPortOpen(true);  // opens a new line
  EXPECT_EQ(reg.openings().size(), 2u);
}

TEST_F(PortakDevTest, ClosingThePortEndsARequestInProgressAsDisconnected) {
  emulator::ServerOptions silent;
  silent.silent_after = 0;
  TestRegister reg(testing::DefaultImage(), silent);
  auto dev = OpenOn(reg);  // the link's default time-outs: seconds
  dev->SetPortOpen(true);
  RecordingClient client;
  std::int16_t result = 0;
  dev->RegisterClient(control::kApplicationChannel, &client, &result);
  ASSERT_EQ(Send(*dev, client, "$1033"), -1);
  dev->SetPortOpen(false);  // does not wait for the request's time-out
  ASSERT_TRUE(WaitFor(client, 1));
  EXPECT_EQ(client.got[0].err_code, kCodeDisconnected);
}

TEST_F(PortakDevTest, NothingIsDeliveredOnceTheObjectIsGone) {
  TestRegister reg;
  RecordingClient client;
  {
    auto dev = OpenOn(reg);
    std::int16_t result = 0;
    dev->RegisterClient(control::kApplicationChannel, &client, &result);
    ASSERT_EQ(Send(*dev, client, "$1033"), -1);
    ASSERT_EQ(WireCode(dev->Ask(Op::kSerialNumber, {}).status()), 0);  // the frame's answer is posted by now
  }
  loop_->ProcessPending();
  EXPECT_TRUE(client.got.empty());
}

// A line abandoned by an ending thread (which must not wait for the line's thread): the
// object reads closed at once, the request in progress ends on the line's thread, the line's
// last step still runs there, and nothing reaches the loop, which goes right away.
TEST_F(PortakDevTest, AnAbandonedLineEndsOnItsOwnThreadAndPostsNothing) {
  emulator::ServerOptions silent;
  silent.silent_after = 0;
  TestRegister reg(testing::DefaultImage(), silent);
  std::mutex mu;
  std::condition_variable finished_cv;
  bool finished = false;
  std::thread::id finished_on;
  LineOpener base = reg.Opener();
  auto loop = platform::NewSystemMessageLoop();
  auto dev = std::make_shared<PortakDev>(*loop, [&](int port, const std::string& settings, std::string* error) {
    OpenedLine line = base(port, settings, error);
    line.finish = [&](std::string*) {
      std::lock_guard<std::mutex> lock(mu);
      finished = true;
      finished_on = std::this_thread::get_id();
      finished_cv.notify_all();
      return true;
    };
    return line;
  });
  dev->SetPortOpen(true);
  ASSERT_TRUE(dev->PortOpen()) << dev->LastError();
  RecordingClient client;
  std::int16_t result = 0;
  dev->RegisterClient(control::kApplicationChannel, &client, &result);
  ASSERT_EQ(Send(*dev, client, "$1033"), -1);  // waits on a silent register
  dev->AbandonLine();
  EXPECT_FALSE(dev->PortOpen());
  EXPECT_EQ(Send(*dev, client, "$1033"), 0);
  dev.reset();
  loop.reset();  // a post from the line's thread now would reach a loop that is gone
  std::unique_lock<std::mutex> lock(mu);
  ASSERT_TRUE(finished_cv.wait_for(lock, std::chrono::seconds(20), [&] { return finished; }));
  EXPECT_NE(finished_on, std::this_thread::get_id());
  EXPECT_TRUE(client.got.empty());
}

// The journal of acts belongs to the thread of the device object: a store that is a file of the
// driver's context is read and written there, never from the line's thread.
class ThreadRecordingStore final : public OnceStore {
 public:
  explicit ThreadRecordingStore(std::vector<std::thread::id>* saves) : saves_(saves) {}
  Read Load(std::vector<std::string>* lines, std::string*) override {
    *lines = lines_;
    return Read::kRead;
  }
  bool Save(const std::vector<std::string>& lines, std::string*) override {
    saves_->push_back(std::this_thread::get_id());
    lines_ = lines;
    return true;
  }
  std::string name() const override { return "record"; }

 private:
  std::vector<std::thread::id>* saves_;
  std::vector<std::string> lines_;
};

TEST_F(PortakDevTest, AnActsRecordIsWrittenOnTheObjectsThreadNotTheLines) {
  TestRegister reg;
  auto dev = OpenOn(reg);
  std::vector<std::thread::id> saves;
  ASSERT_TRUE(dev->SetOnceJournal(std::make_shared<OnceJournal>(std::make_unique<ThreadRecordingStore>(&saves))).ok());
  {
    zuv::StatusOr<PortakDev::Act> act = dev->BeginAct("Z");
    ASSERT_TRUE(act.ok()) << act.status().ToString();
    EXPECT_FALSE(act->lost());
    zuv::StatusOr<Items> answer = act->Ask(Op::kSerialNumber, {});
    ASSERT_TRUE(answer.ok()) << answer.status().ToString();
    EXPECT_EQ(AsText(*answer, 1), "99QTN012");
  }
  dev->once_journal().Close();
  ASSERT_FALSE(saves.empty());  // the register offers the extension: the request was recorded
  for (std::thread::id id : saves) EXPECT_EQ(id, std::this_thread::get_id());
}

// Healing: a line that dies under plain requests is opened again, within the limits, and the
// requests go on; one that does not come back fails them as disconnected after exactly the
// limits' openings and waits (recorded, never slept).
TEST_F(PortakDevTest, ALineThatDiesIsHealedForPlainRequests) {
  struct Case {
    const char* name;
    bool comes_back;
  };
  for (const Case& c : {Case{"comes back", true}, Case{"never comes back", false}}) {
    SCOPED_TRACE(c.name);
    emulator::ServerOptions hang_up;
    hang_up.disconnect_after = 5;  // every line: the connect and four requests, then a hang-up
    TestRegister reg(testing::DefaultImage(), hang_up);
    LineOpener to_register = reg.Opener();
    int openings = 0;
    auto dev = std::make_shared<PortakDev>(*loop_, [&](int port, const std::string& settings, std::string* error) {
      if (++openings > 1 && !c.comes_back) {
        *error = "port 1: no such device";
        return OpenedLine{};
      }
      return to_register(port, settings, error);
    });
    std::vector<std::uint32_t> waited;
    Healing healing;
    healing.waits_ms = {0, 10, 20};
    healing.wait = [&](std::uint32_t ms) { waited.push_back(ms); };
    dev->SetHealing(healing);
    dev->SetPortOpen(true);
    ASSERT_EQ(WireCode(dev->Ask(Op::kAttach, {Int(1)}).status()), 0);
    int answered = 0;
    zuv::Status last;
    for (int n = 0; n < 20; ++n) {
      last = dev->Ask(Op::kFiscalCounter, {Int(20)}).status();
      if (last.ok()) ++answered;
    }
    if (c.comes_back) {
      EXPECT_EQ(answered, 20);
      EXPECT_GT(reg.openings().size(), 4u);
      EXPECT_TRUE(dev->PortOpen());
    } else {
      EXPECT_EQ(WireCode(last), kCodeDisconnected);
      EXPECT_LT(answered, 20);
      EXPECT_FALSE(dev->PortOpen());
      EXPECT_NE(dev->LastError().find("no such device"), std::string::npos) << dev->LastError();
      // The limits once: three openings, two waits; the later requests end at once.
      EXPECT_EQ(openings, 1 + 3);
      EXPECT_EQ(waited, (std::vector<std::uint32_t>{10, 20}));
      EXPECT_EQ(reg.openings().size(), 1u);
      dev->SetPortOpen(true);  // the port opened by its user tries again
      EXPECT_EQ(openings, 1 + 3 + 1);
    }
  }
}

// What must not be repeated blindly is not healed: an act's request (the next BeginAct asks
// the register what became of it) and an application frame (the client learns of the failure).
// A plain request afterwards heals the line.
TEST_F(PortakDevTest, ActsAndApplicationFramesAreNotHealed) {
  struct Case {
    const char* name;
    Op lost;
  };
  for (const Case& c : {Case{"act", Op::kFiscalClosure}, Case{"application frame", Op::kAppFrame}}) {
    SCOPED_TRACE(c.name);
    emulator::ServerOptions options;
    options.hang_up_after_op = static_cast<int>(c.lost);
    TestRegister reg(testing::DefaultImage(), options);
    auto dev = std::make_shared<PortakDev>(*loop_, reg.Opener());
    Healing healing;
    healing.waits_ms = {0};
    dev->SetHealing(healing);
    dev->SetPortOpen(true);
    if (c.lost == Op::kFiscalClosure) {
      zuv::StatusOr<PortakDev::Act> act = dev->BeginAct("Z");
      ASSERT_TRUE(act.ok()) << act.status().ToString();
      EXPECT_EQ(WireCode(act->Ask(Op::kFiscalClosure, {}).status()), kCodeDisconnected);
    } else {
      RecordingClient client;
      std::int16_t result = 0;
      dev->RegisterClient(control::kApplicationChannel, &client, &result);
      ASSERT_EQ(Send(*dev, client, "$1033"), -1);
      ASSERT_TRUE(WaitFor(client, 1));
      EXPECT_EQ(client.got[0].err_code, kCodeDisconnected);
      dev->UnregisterClient(control::kApplicationChannel, &result);
    }
    EXPECT_EQ(reg.emulator().stats().executed, 1u);  // the request, once
    EXPECT_EQ(reg.openings().size(), 1u);  // no heal
    EXPECT_TRUE(dev->Ask(Op::kSerialNumber, {}).ok());
    EXPECT_EQ(reg.openings().size(), 2u);
  }
}

// A USB-serial adapter pulled out and plugged back in: the device under its name (a link to a
// pseudo-terminal, as udev's by-id names are) goes away with its line and comes back as another
// terminal under the same name. The device object's heal finds it there; the register behind it
// is the same.
TEST_F(PortakDevTest, ASerialAdapterThatComesBackUnderItsNameIsHealed) {
  auto first = platform::OpenPseudoTerminal();
  if (!first.ok()) GTEST_SKIP() << first.status().ToString();
  zuv::testing::TempFolder dir;
  const std::filesystem::path name = std::filesystem::path(dir.path()) / "ttyUSB0";
  std::filesystem::create_symlink(first->slave_path, name);
  emulator::Emulator emu(testing::DefaultImage(), {});
  std::thread serving([&] { emu.Serve(*first->master); });

  std::optional<platform::PseudoTerminal> second;
  std::thread serving_again;
  auto dev = std::make_shared<PortakDev>(*loop_, [&](int, const std::string& settings, std::string* error) {
    PortTarget target;
    target.device = name.string();
    auto parsed = ParseLineSettings(settings, error);
    return parsed ? OpenPortTarget(target, *parsed, error) : OpenedLine{};
  });
  Healing healing;
  healing.waits_ms = {0, 10};
  healing.wait = [&](std::uint32_t) {  // plugged back in while the heal waits
    auto made = platform::OpenPseudoTerminal();
    ASSERT_TRUE(made.ok()) << made.status().ToString();
    second = std::move(*made);
    std::filesystem::create_symlink(second->slave_path, name);
    serving_again = std::thread([&] { emu.Serve(*second->master); });
  };
  dev->SetHealing(healing);
  dev->SetPortOpen(true);
  ASSERT_TRUE(dev->PortOpen()) << dev->LastError();
  ASSERT_TRUE(dev->Ask(Op::kDbRequest, {Int(1), Int(3220), Int(11), Text("CAFFE"), Text("1,10")}).ok());

  first->master->Close();  // pulled out: the line and its name go
  serving.join();
  first->master.reset();
  std::filesystem::remove(name);
  zuv::StatusOr<Items> read = dev->Ask(Op::kDbRequest, {Int(1), Int(3213), Int(1), Int(11), Int(1), Int(0)});
  ASSERT_TRUE(read.ok()) << read.status().ToString() << " / " << dev->LastError();
  EXPECT_EQ(AsText(*read, 1), "CAFFE");  // the same register
  EXPECT_TRUE(dev->PortOpen());
  dev->SetPortOpen(false);
  emu.Stop();
  if (serving_again.joinable()) serving_again.join();
}

}  // namespace
}  // namespace zuv::kit
