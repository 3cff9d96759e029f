// The command transaction, AppOutput, DevOpen/DevClose, Notify and the channel settings.
#include "control/command_channel.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <utility>

#include "common/com_error.h"
#include "control/corvix_members.h"
#include "control/testing/control_test_fixture.h"

namespace zuv::control {
namespace {

using testing::Answer;
using testing::ControlTest;
using testing::Fields;
using testing::Refuse;
using testing::Reply;
using testing::Silence;

// Runs call and returns the kind of the ComError it throws; when nothing is thrown it records a
// test failure and returns kFailed.
ErrorKind KindOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const ComError& e) {
    return e.kind();
  }
  ADD_FAILURE() << "the call did not fail";
  return ErrorKind::kFailed;
}

// A generic command method as a command family would write it.
constexpr std::int32_t kTestDispid = 0x60030099;

class TransactionTest : public ControlTest {
 protected:
  // Each test starts with the fixture's device object bound.
  void SetUp() override { Open(); }
  // Every transaction here uses the test dispid and command 1090, so busy() and the sent frames
  // can be checked against them.
  std::int32_t Run(std::vector<std::string> fields, std::vector<OutputField> outputs = {}) {
    return ctl.channel().Transact(
        {.dispid = kTestDispid, .command = 1090, .fields = std::move(fields), .outputs = std::move(outputs)});
  }
};

TEST_F(TransactionTest, FrameIsDollarCommandAndEncodedFields) {
  device->replies.push_back(Answer(Fields({"0"})));
  device->replies.push_back(Answer(Fields({"0"})));
  EXPECT_EQ(Run({"11", "5"}), 0);
  EXPECT_EQ(Run({}), 0);
  ASSERT_EQ(device->sent.size(), 2u);
  // Each field is preceded by a length character of 32 plus its length: "11" gets 0x22 and "5"
  // gets 0x21; a command with no fields is just $ and its number.
  EXPECT_EQ(device->sent[0], std::string("$1090") + '\x22' + "11" + '\x21' + "5");
  EXPECT_EQ(device->sent[1], "$1090");
}

TEST_F(TransactionTest, ResultCodesAndOutputs) {
  struct Case {
    Reply reply;
    std::int32_t result;
    std::string out4;
  } cases[] = {
      {Answer(Fields({"0", "x", "y", "VAL"})), 0, "VAL"},
      {Answer(Fields({"4", "x", "y", "VAL"})), 4, "VAL"},  // outputs are read whatever the code
      {Answer(Fields({"-7"})), -7, ""},                     // register codes pass through
      {Answer(Fields({"999"})), 999, ""},
      {Answer(Fields({" 12 "})), 12, ""},
      {Answer(Fields({"abc"})), 0, ""},
      {Answer(""), 0, ""},                                  // no field 1 at all
      {Answer(Fields({"0", "x", "y"}) + "%ab"), 0, ""},     // field 4 cut short
      {Refuse(), -2, "keep"},
      {Silence(), -1, "keep"},
  };
  // Each case pairs one reply with the expected result and what field 4 leaves in an output that
  // starts as "keep"; " 12 " reads as 12, "abc" as 0, and refused or silent replies leave the
  // output untouched because no response is read.
  for (const auto& c : cases) {
    device->replies.push_back(c.reply);
    std::string out = "keep";
    EXPECT_EQ(Run({"x"}, {{4, &out}}), c.result) << c.reply.frame;
    EXPECT_EQ(out, c.out4) << c.reply.frame;
    // The busy flag is cleared after every outcome, the refused and silent ones included.
    EXPECT_FALSE(ctl.channel().busy(kTestDispid));
  }
}

TEST_F(TransactionTest, ResponsesThatDoNotCount) {
  // Another Addr: ignored, clears RxReceived, leaves the buffer; ErrCode other than 0: ignored.
  Reply other = Answer(Fields({"5"}));
  other.addr = 1091;
  device->replies.push_back(other);
  // A response for address 1091 does not match the pending 1090, so the wait times out with -1.
  EXPECT_EQ(Run({}), -1);
  Reply faulty = Answer(Fields({"5"}));
  faulty.err_code = 3;
  device->replies.push_back(faulty);
  std::uint32_t start = clock.TickCount();
  EXPECT_EQ(Run({}), -1);
  // A response with a non-zero ErrCode is not taken either, so the wait runs its full length: 8001
  // ticks with the default TimeOut of 8000.
  EXPECT_EQ(clock.TickCount() - start, 8001u);
  EXPECT_EQ(ctl.channel().pending_command(), 1090);  // a time-out leaves it unchanged
}

TEST_F(TransactionTest, NotifyWithAnotherAddrClearsRxReceivedOnly) {
  device->replies.push_back(Answer(Fields({"0", "first"})));
  ASSERT_EQ(Run({}), 0);
  ctl.service().SetRxReceived(true);
  // Address 1234 is not pending, so only RxReceived is cleared and the earlier response stays in
  // the buffer.
  ctl.Notify(Fields({"3"}), 1234, 0);
  EXPECT_FALSE(ctl.service().RxReceived());
  EXPECT_EQ(ctl.channel().result_buffer(), Fields({"0", "first"}));
}

TEST_F(TransactionTest, LateResponseIsTakenButIgnoredByTheNextWait) {
  // The reply comes at 9000 ms, after the 8000 ms wait has already ended.
  device->replies.push_back(Answer(Fields({"7"}), 9000));  // after the time-out
  EXPECT_EQ(Run({}), -1);
  loop.RunFor(1000);
  // The pending number still holds 1090 after the time-out, so the late response matches and is
  // taken.
  EXPECT_EQ(ctl.channel().result_buffer(), Fields({"7"}));
  EXPECT_EQ(ctl.service().LastBufferedResult(), 7);
  device->replies.push_back(Answer(Fields({"0"})));
  // The next Run sets the pending number again and gets its own response, not the stale one.
  EXPECT_EQ(Run({}), 0);
}

TEST_F(TransactionTest, FailuresClearTheBusyFlagAndSendNothing) {
  // Field too long: nothing sent.
  EXPECT_EQ(KindOf([&] { Run({std::string(224, 'x')}); }), ErrorKind::kInvalidArgument);
  EXPECT_TRUE(device->attempted.empty());
  EXPECT_FALSE(ctl.channel().busy(kTestDispid));
  // 223 characters go out with the length character 255.
  device->replies.push_back(Answer(Fields({"0"})));
  EXPECT_EQ(Run({std::string(223, 'x')}), 0);
  // Byte 5 follows "$1090": 32 plus 223 gives 255.
  EXPECT_EQ(static_cast<unsigned char>(device->sent.back()[5]), 255);
  // Result field overflowing 16 bits.
  for (const char* code : {"32768", "-32769", "1e9"}) {
    device->replies.push_back(Answer(Fields({code})));
    EXPECT_EQ(KindOf([&] { Run({}); }), ErrorKind::kOverflow) << code;
    EXPECT_FALSE(ctl.channel().busy(kTestDispid));
  }
  // Result field with a negative length character.
  device->replies.push_back(Answer(std::string(1, '\x10')));
  // 0x10 is below 32, so it encodes a negative length and the result field is refused.
  EXPECT_EQ(KindOf([&] { Run({}); }), ErrorKind::kInvalidArgument);
  EXPECT_FALSE(ctl.channel().busy(kTestDispid));
  // The device object's own failure.
  Reply broken;
  broken.fail = true;
  device->replies.push_back(broken);
  // An exception from the device object's send passes through Run unchanged in kind, and the busy
  // flag is still cleared.
  EXPECT_EQ(KindOf([&] { Run({}); }), ErrorKind::kFailed);
  EXPECT_FALSE(ctl.channel().busy(kTestDispid));
  // And the method works again.
  device->replies.push_back(Answer(Fields({"0"})));
  EXPECT_EQ(Run({}), 0);
}

TEST_F(TransactionTest, NoDeviceObjectFailsWithObjectNotSet) {
  ctl.DevClose();
  // After DevClose the transaction fails with kObjectNotSet, and so does a second DevClose.
  EXPECT_EQ(KindOf([&] { Run({"1"}); }), ErrorKind::kObjectNotSet);
  EXPECT_EQ(KindOf([&] { ctl.DevClose(); }), ErrorKind::kObjectNotSet);
  EXPECT_FALSE(ctl.channel().busy(kTestDispid));
  // Nothing reached the device object, since RequireDevice runs before the frame is built.
  EXPECT_TRUE(device->attempted.empty());
}

// Without a device object the failure is "object not set" whatever the input (a long byte
// block too), and every failure of a command names its member.
TEST_F(TransactionTest, NoDeviceObjectComesFirstAndFailuresNameTheMember) {
  auto what = [](const std::function<void()>& call) -> std::pair<ErrorKind, std::string> {
    try {
      call();
    } catch (const ComError& e) {
      return {e.kind(), e.what()};
    }
    ADD_FAILURE() << "the call did not fail";
    return {ErrorKind::kFailed, ""};
  };
  // With the device: the input's own failures, under the member's name.
  auto [kind, message] = what([&] { ctl.AppOutput(true, std::string(100000, 'Q')); });
  EXPECT_EQ(kind, ErrorKind::kOverflow);
  EXPECT_EQ(message.rfind("AppOutput: ", 0), 0u) << message;
  std::tie(kind, message) = what([&] { ctl.AppOutput(false, std::string(224, 'x')); });
  EXPECT_EQ(kind, ErrorKind::kInvalidArgument);
  EXPECT_EQ(message.rfind("AppOutput: ", 0), 0u) << message;

  ctl.DevClose();
  // Once unbound, every length and mode fails with kObjectNotSet, even those that would overflow,
  // since the device test runs first.
  for (const std::size_t length : {std::size_t{3}, std::size_t{112}, std::size_t{100000}}) {
    for (const bool bin_mode : {false, true}) {
      SCOPED_TRACE(std::to_string(length) + (bin_mode ? " bytes" : " chars"));
      std::tie(kind, message) = what([&] { ctl.AppOutput(bin_mode, std::string(length, 'Q')); });
      EXPECT_EQ(kind, ErrorKind::kObjectNotSet);
      EXPECT_EQ(message.rfind("AppOutput: ", 0), 0u) << message;
    }
  }
  std::tie(kind, message) = what([&] { ctl.App_CleanRapporto(); });
  EXPECT_EQ(kind, ErrorKind::kObjectNotSet);
  EXPECT_EQ(message.rfind("App_CleanRapporto: ", 0), 0u) << message;
  EXPECT_FALSE(ctl.channel().busy(dispid::kAppOutput));
  // No attempt at all reached the device object in this test, the bound calls above included.
  EXPECT_EQ(device->attempted.size(), 0u);
}

TEST_F(TransactionTest, SecondEntryIntoTheSameMethodIsBusyOtherMethodsRun) {
  std::int32_t inner_same = 99, inner_other = 99;
  // While the outer request waits, the host calls the same method and another one.
  loop.RunAfter(10, [&] {
    inner_same = Run({});
    EXPECT_TRUE(ctl.channel().busy(kTestDispid));
    inner_other = ctl.App_CleanRapporto();
  });
  // The outer reply is due at 5000 ms, the inner one 20 ms after its request.
  device->replies.push_back(Answer(Fields({"0"}), 5000));  // for the outer request
  device->replies.push_back(Answer(Fields({"3"}), 20));    // for App_CleanRapporto
  // The inner command overwrote the pending command number: the outer response no longer
  // matches and the outer transaction times out.
  EXPECT_EQ(Run({}), -1);
  // The nested call of the same method is refused at once with kBusy (-5); the other method ran
  // its own transaction and got 3.
  EXPECT_EQ(inner_same, -5);
  EXPECT_EQ(inner_other, 3);
  ASSERT_EQ(device->sent.size(), 2u);
  // Only the outer frame and App_CleanRapporto's "$1081" went out.
  EXPECT_EQ(device->sent[1], "$1081");
}

TEST_F(TransactionTest, CheckRunsAfterTheLockTestAndBeforeTheBusyFlag) {
  Command keyboard{.dispid = kTestDispid, .command = 1091, .fields = {"2"}, .check = [] { return 3; }};
  // The check's non-zero result is returned as it is and nothing is sent.
  EXPECT_EQ(ctl.channel().Transact(keyboard), 3);
  EXPECT_TRUE(device->attempted.empty());
  ctl.service().SetDeviceLocked(true);
  ctl.service().SetCmdStartAt(static_cast<std::int32_t>(clock.TickCount()));
  // With a fresh lock, the lock test returns kBusy before the check gets to run.
  EXPECT_EQ(ctl.channel().Transact(keyboard), -5);
}

// --- AppOutput and the call methods ---

TEST_F(TransactionTest, AppOutputFrames) {
  for (int i = 0; i < 4; ++i) device->replies.push_back(Answer(Fields({"0"})));
  ctl.AppOutput(false, " text ");
  ctl.AppOutput(true, "");
  ctl.AppOutput(true, "A\n");
  ctl.AppOutput(true, std::string("\x00\xff", 2));
  ASSERT_EQ(device->sent.size(), 4u);
  // Text mode sends the text untrimmed with its length character (& is 32 plus 6); byte mode sends
  // hex text, so an empty block is a lone space (length 0) and "A\n" becomes $ (length 4) followed
  // by 410A.
  EXPECT_EQ(device->sent[0], "$1010& text ");
  EXPECT_EQ(device->sent[1], "$1011 ");
  EXPECT_EQ(device->sent[2], "$1011$410A");
  EXPECT_EQ(device->sent[3], "$1011$00FF");
}

TEST_F(TransactionTest, AppOutputLimits) {
  device->replies.push_back(Answer(Fields({"0"})));
  // 111 bytes become 222 hex characters and fit; 112 become 224 and are refused; 40000 bytes
  // exceed the 32767-byte limit.
  EXPECT_EQ(ctl.AppOutput(true, std::string(111, 'x')), 0);
  EXPECT_EQ(KindOf([&] { ctl.AppOutput(true, std::string(112, 'x')); }), ErrorKind::kInvalidArgument);
  EXPECT_EQ(KindOf([&] { ctl.AppOutput(true, std::string(40000, 'x')); }), ErrorKind::kOverflow);
  EXPECT_EQ(KindOf([&] { ctl.AppOutput(false, std::string(224, 'x')); }), ErrorKind::kInvalidArgument);
  EXPECT_FALSE(ctl.channel().busy(dispid::kAppOutput));
  // Only the first, accepted call reached the device object.
  EXPECT_EQ(device->attempted.size(), 1u);
}

TEST_F(TransactionTest, AppOutputSynchronousResult) {
  struct Case {
    std::string response;
    std::int32_t result;
  } cases[] = {
      {Fields({"0", "123456"}), 123456},  // code 0: the value of field 2, 32-bit
      {Fields({"0"}), 0},
      {Fields({"0", "x"}), 0},
      {Fields({"6", "123"}), 6},
  };
  // With code 0 the result is field 2 read as a 32-bit number (0 when absent or not numeric); any
  // other code is the result itself.
  for (const auto& c : cases) {
    device->replies.push_back(Answer(c.response));
    EXPECT_EQ(ctl.AppOutput(false, "d"), c.result) << c.response;
  }
  device->replies.push_back(Answer(Fields({"0", "99999999999"})));
  // 99999999999 does not fit in 32 bits, so reading field 2 throws kOverflow.
  EXPECT_EQ(KindOf([&] { ctl.AppOutput(false, "d"); }), ErrorKind::kOverflow);
  EXPECT_FALSE(ctl.channel().busy(dispid::kAppOutput));
}

TEST_F(TransactionTest, AsynchronousCallLocksTheDeviceUntilItsResponse) {
  ctl.SetCallMethod(kCallAsynchronous);
  device->replies.push_back(Answer(Fields({"0"}), 2000));
  std::uint32_t sent_at = clock.TickCount();
  // An accepted asynchronous send answers kBusy at once and records the send time as CmdStartAt.
  EXPECT_EQ(ctl.AppOutput(false, "x"), -5);
  EXPECT_TRUE(ctl.service().DeviceLocked());
  EXPECT_EQ(static_cast<std::uint32_t>(ctl.service().CmdStartAt()), sent_at);
  // The busy flag is gone once AppOutput returns; it is the device lock that refuses the later
  // commands.
  EXPECT_FALSE(ctl.channel().busy(dispid::kAppOutput));
  // Every command method is refused meanwhile; StampaRapporti is not a command.
  EXPECT_EQ(ctl.App_CleanRapporto(), -5);
  EXPECT_EQ(ctl.AppOutput(false, "y"), -5);
  EXPECT_EQ(ctl.StampaRapporti("1"), 2);
  // Only the first frame went out while the lock was held.
  EXPECT_EQ(device->sent.size(), 1u);
  loop.RunFor(2000);
  // The response arriving at 2000 ms clears the lock through Notify.
  EXPECT_FALSE(ctl.service().DeviceLocked());
  EXPECT_EQ(ctl.service().LastBufferedResult(), 0);
  device->replies.push_back(Answer(Fields({"0"})));
  EXPECT_EQ(ctl.App_CleanRapporto(), 0);
}

TEST_F(TransactionTest, StaleAsynchronousLockExpiresAfterTheTimeOut) {
  ctl.SetCallMethod(kCallAsynchronous);
  device->replies.push_back(Silence());  // the response is lost
  EXPECT_EQ(ctl.AppOutput(false, "x"), -5);
  clock.Advance(8000);
  // At exactly 8000 ms the held time is not greater than the time-out, so the lock stands.
  EXPECT_EQ(ctl.App_CleanRapporto(), -5);  // still within the time-out
  EXPECT_TRUE(ctl.service().DeviceLocked());
  // One more tick makes 8001 > 8000, so the next lock test clears the lock and the command runs.
  clock.Advance(1);
  device->replies.push_back(Answer(Fields({"0"})));
  EXPECT_EQ(ctl.App_CleanRapporto(), 0);
  EXPECT_FALSE(ctl.service().DeviceLocked());
}

TEST_F(TransactionTest, AsynchronousLockExpiryFollowsALongerTimeOut) {
  ctl.SetTimeOut(20000);
  ctl.SetCallMethod(kCallAsynchronous);
  device->replies.push_back(Silence());
  EXPECT_EQ(ctl.StampaRapportoZ("1"), -5);
  // With TimeOut at 20000 the lock still holds at 15000 ms and expires only past 20000.
  clock.Advance(15000);
  EXPECT_EQ(ctl.App_CleanRapporto(), -5);
  clock.Advance(5001);
  device->replies.push_back(Answer(Fields({"0"})));
  EXPECT_EQ(ctl.App_CleanRapporto(), 0);
}

TEST_F(TransactionTest, RefusedAsynchronousOrDummyFrameLeavesNothingOutstanding) {
  ctl.SetCallMethod(kCallAsynchronous);
  device->replies.push_back(Refuse());
  // The refused asynchronous send undoes its lock, so the device is not left locked.
  EXPECT_EQ(ctl.AppOutput(false, "x"), -2);
  EXPECT_FALSE(ctl.service().DeviceLocked());
  ctl.SetCallMethod(kCallDummy);
  device->replies.push_back(Refuse());
  EXPECT_EQ(ctl.StampaRapportoX("10"), -2);
  // The refused dummy send takes back its count, so no later response is wrongly discarded.
  EXPECT_EQ(ctl.service().DummyFrames(), 0);
  // So the next synchronous command gets its own response.
  ctl.SetCallMethod(kCallSynchronous);
  device->replies.push_back(Answer(Fields({"0"})));
  EXPECT_EQ(ctl.StampaRapportoX("10"), 0);
}

TEST_F(TransactionTest, DummyCallDiscardsItsResponse) {
  ctl.SetCallMethod(kCallDummy);
  device->replies.push_back(Answer(Fields({"5"}), 100));
  // A dummy call answers 0 without waiting and counts one response to discard.
  EXPECT_EQ(ctl.AppOutput(false, "x"), 0);
  EXPECT_EQ(ctl.service().DummyFrames(), 1);
  EXPECT_FALSE(ctl.channel().busy(dispid::kAppOutput));
  loop.RunFor(100);
  EXPECT_EQ(ctl.service().DummyFrames(), 0);
  // The buffer keeps the response taken before this call; the discarded reply's 5 never reached
  // it.
  EXPECT_EQ(ctl.channel().result_buffer(), Fields({"0", "2.31"}));  // unchanged: discarded
  // Notify still marked the pending command as answered before discarding the response.
  EXPECT_EQ(ctl.channel().pending_command(), -1);
}

TEST_F(TransactionTest, OtherCommandMethodsIgnoreTheCallMethod) {
  ctl.SetCallMethod(kCallAsynchronous);
  device->replies.push_back(Answer(Fields({"4"})));
  // App_CleanRapporto does not follow CallMethod, so its code 4 comes back and no lock is taken.
  EXPECT_EQ(ctl.App_CleanRapporto(), 4);
  EXPECT_FALSE(ctl.service().DeviceLocked());
}

TEST_F(TransactionTest, UnknownCallMethodInTheServiceRunsSynchronously) {
  ctl.service().SetlpCallMethod(5);
  device->replies.push_back(Answer(Fields({"0", "42"})));
  // lpCallMethod 5 is neither asynchronous nor dummy, so AppOutput waits and returns field 2, 42.
  EXPECT_EQ(ctl.AppOutput(false, "x"), 42);
}

// --- DevOpen, DevClose ---

TEST_F(ControlTest, DevOpenRegistersAndIdentifies) {
  // A dummy count left from before must be dropped by the binding.
  ctl.service().SetDummyFrames(3);
  device->replies.push_back(Answer(Fields({"0", "", "QX-200"})));
  device->replies.push_back(Answer(Fields({"0", "2.31"})));
  EXPECT_EQ(ctl.DevOpen(device), 0);
  EXPECT_EQ(device->register_calls, 1);
  // The control registers itself on channel 19.
  EXPECT_EQ(device->registered_channel, 19);
  EXPECT_EQ(device->client(), &ctl);
  EXPECT_EQ(ctl.service().DummyFrames(), 0);
  ASSERT_EQ(device->sent.size(), 2u);
  EXPECT_EQ(device->sent[0], "$1002!1");
  // Two identification requests, each with one field of length 1 (! is 32 plus 1): 1, then 2.
  EXPECT_EQ(device->sent[1], "$1002!2");
  // The model comes from field 3 of the first response and the version from field 2 of the second.
  EXPECT_EQ(ctl.ECRModel(), "QX-200");
  EXPECT_EQ(ctl.AppVersion(), "2.31");
}

TEST_F(ControlTest, DevOpenStopsAtANonZeroFirstCode) {
  ctl.SetAppVersion("old");
  device->replies.push_back(Answer(Fields({"999", "", "QX"})));
  // A non-zero code from the first request is returned and the second is never sent, though the
  // model is still read.
  EXPECT_EQ(ctl.DevOpen(device), 999);
  EXPECT_EQ(device->sent.size(), 1u);
  EXPECT_EQ(ctl.ECRModel(), "QX");
  EXPECT_EQ(ctl.AppVersion(), "old");
}

TEST_F(ControlTest, DevOpenGoesOnAfterARefusedOrUnansweredFirstRequest) {
  struct Case {
    Reply first;
    Reply second;
    std::int32_t result;
    std::string version;
  } cases[] = {
      {Refuse(), Answer(Fields({"0", "3.0"})), 0, "3.0"},
      {Silence(), Answer(Fields({"2", "3.1"})), 2, "3.1"},
      {Refuse(), Refuse(), -2, "keep"},
      {Answer(Fields({"0"})), Silence(), -1, "keep"},
  };
  // A refused or unanswered first request does not stop DevOpen: the second request is attempted
  // in every case and decides the result, and the version changes only when a second response
  // arrives.
  for (const auto& c : cases) {
    ctl.SetAppVersion("keep");
    device->sent.clear();
    device->replies = {c.first, c.second};
    EXPECT_EQ(ctl.DevOpen(device), c.result);
    EXPECT_EQ(ctl.AppVersion(), c.version);
    EXPECT_EQ(device->attempted.back(), "$1002!2");
    device->attempted.clear();
  }
}

TEST_F(ControlTest, DevOpenIgnoresTheLockAndWithoutDeviceKeepsTheBinding) {
  Open();
  ctl.service().SetDeviceLocked(true);
  ctl.service().SetCmdStartAt(static_cast<std::int32_t>(clock.TickCount()));
  device->replies.push_back(Answer(Fields({"0"})));
  device->replies.push_back(Answer(Fields({"0", "v"})));
  // A held lock does not stop DevOpen's requests.
  EXPECT_EQ(ctl.DevOpen(device), 0);
  EXPECT_EQ(KindOf([&] { ctl.DevOpen(nullptr); }), ErrorKind::kObjectNotSet);
  // DevOpen with no device object throws and leaves the earlier binding in place.
  EXPECT_TRUE(ctl.channel().bound());
}

TEST_F(ControlTest, DevCloseUnregistersAndResetsNothingElse) {
  Open();
  ctl.service().SetDummyFrames(2);
  ctl.DevClose();
  EXPECT_EQ(device->unregister_calls, 1);
  EXPECT_EQ(device->unregistered_channel, 19);
  EXPECT_FALSE(ctl.channel().bound());
  // DevClose leaves the dummy count and the identified model as they were.
  EXPECT_EQ(ctl.service().DummyFrames(), 2);
  EXPECT_EQ(ctl.ECRModel(), "QX-200");
}

// --- CallMethod, TimeOut ---

class RecordingSite : public ControlSite {
 public:
  void PropertyChanged(const std::string& name) override { changed.push_back(name); }
  std::vector<std::string> changed;
};

TEST_F(ControlTest, CallMethodAndTimeOutRefuseValuesOutOfRange) {
  RecordingSite site;
  ctl.SetSite(&site);
  // The defaults are TimeOut 8000 and CallMethod 0.
  EXPECT_EQ(ctl.TimeOut(), 8000);
  EXPECT_EQ(ctl.CallMethod(), 0);
  ctl.SetCallMethod(5);
  ctl.SetCallMethod(-1);
  ctl.SetTimeOut(7999);
  ctl.SetTimeOut(-8000);
  EXPECT_EQ(ctl.CallMethod(), 0);
  EXPECT_EQ(ctl.TimeOut(), 8000);
  // A CallMethod outside 0 to 2 and a TimeOut below 8000 are ignored, with no property-change
  // notice.
  EXPECT_TRUE(site.changed.empty());
  ctl.service().SetDummyFrames(4);
  ctl.SetCallMethod(2);
  ctl.SetTimeOut(8000);
  ctl.SetTimeOut(30000);
  EXPECT_EQ(ctl.CallMethod(), 2);
  // Setting CallMethod also drops the dummy count; each accepted set notifies the site, even a
  // TimeOut set to its current 8000.
  EXPECT_EQ(ctl.service().DummyFrames(), 0);
  EXPECT_EQ(ctl.TimeOut(), 30000);
  EXPECT_EQ(site.changed, (std::vector<std::string>{"CallMethod", "TimeOut", "TimeOut"}));
  ctl.SetSite(nullptr);
}

TEST_F(TransactionTest, WaitFollowsTheTimeOutProperty) {
  ctl.SetTimeOut(12000);
  // An 11000 ms reply arrives within a 12000 ms time-out.
  device->replies.push_back(Answer(Fields({"0"}), 11000));
  EXPECT_EQ(ctl.App_CleanRapporto(), 0);
  device->replies.push_back(Silence());
  std::uint32_t start = clock.TickCount();
  EXPECT_EQ(ctl.App_CleanRapporto(), -1);
  // A silent device makes the wait last the time-out plus one tick.
  EXPECT_EQ(clock.TickCount() - start, 12001u);
}

TEST(DispatchTable, IdentifiersAreUniquePerInterface) {
  auto unique = [](const auto& table) {
    // Compares every pair once, failing on a repeated id or a repeated name.
    for (std::size_t i = 0; i < std::size(table); ++i) {
      for (std::size_t j = i + 1; j < std::size(table); ++j) {
        if (table[i].id == table[j].id || table[i].name == table[j].name) return false;
      }
    }
    return true;
  };
  EXPECT_TRUE(unique(kCorvixCtlDispatch));
  // The dispatch table's size equals the three member tables' sizes added together.
  EXPECT_EQ(std::size(kCorvixCtlDispatch), std::size(kCorvixCtlMembers) + std::size(kSalesCommandMembers) +
                                                std::size(kPresetCommandMembers));
  EXPECT_TRUE(unique(kKesmoServiceMembers));
  // The identifiers themselves are checked against the type library on Windows
  // (com_dispatch_table_test).
}

}  // namespace
}  // namespace zuv::control
