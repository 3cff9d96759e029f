// Preset and keyboard commands: the exact request frame of every member, the response fields
// each one copies (whatever the result code) or leaves alone, the keyboard argument rule, and
// the 223-character limit of the values sent.
#include "control/preset_commands.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/com_error.h"
#include "control/command_dispids.h"
#include "control/testing/command_test_host.h"
#include "control/testing/fake_device.h"
#include "platform/fake/fake_message_loop.h"

namespace zuv::control {
namespace {

using testing::Answer;
using testing::CommandHost;
using testing::F;
using testing::Frame;
using testing::FakeDevice;
using testing::Fields;
using testing::Refuse;
using testing::Silence;

// Fixture that binds a CommandHost, used as a PresetCommands, to a FakeDevice that records what is
// sent and plays back queued replies, all driven by a fake clock and message loop.
class PresetTest : public ::testing::Test {
 protected:
  // Members are initialised in declaration order, so clock exists before loop, and loop exists
  // before the device and host that take it.
  PresetTest() : loop(clock), device(std::make_shared<FakeDevice>(loop)), host(loop) {
    host.channel().Bind(device, &host);
  }

  // Marks the device locked and records the current tick as the command start, so members called
  // afterwards find the channel locked and return kResultBusy.
  void Lock() {
    host.channel().service().SetDeviceLocked(true);
    host.channel().service().SetCmdStartAt(static_cast<std::int32_t>(clock.TickCount()));
  }

  platform::FakeClock clock;
  platform::FakeMessageLoop loop;
  std::shared_ptr<FakeDevice> device;
  CommandHost host;
};

// A response with a result code other than 0 and every field a member may read.
const std::string kFullResponse = Fields({"4", "F2", "F3", " F4 ", "F5 ", " F6"});

// One member called with two output strings a and b (members with fewer outputs use fewer).
struct MemberCase {
  const char* name;
  // Calls one member on the host; members with fewer outputs ignore b, or both strings.
  std::function<std::int32_t(PresetCommands&, std::string& a, std::string& b)> call;
  // Expected dispatch id, used to check that the member is busy while it waits and free again
  // afterwards.
  std::int32_t dispid;
  // The exact request the device must receive, written out literally or built with Frame.
  std::string frame;
  std::string a;  // after kFullResponse; "a" and "b" mean left alone
  std::string b;
};

// Every case gets the same response, whose result code is 4. A member must therefore return 4 and
// still copy its fields 4, 5 or 6 untrimmed even though the code is not 0.
TEST_F(PresetTest, EveryMemberSendsItsFrameAndCopiesItsFields) {
  using S = std::string;
  // Cases probe edge numbers: Ids of INT32_MAX and INT32_MIN, a first key of -3, counts of -1 and
  // -32768. INT32_MIN is written as -2147483647 - 1 because the literal 2147483648 does not fit an
  // int.
  const MemberCase cases[] = {
      // Flags.
      {"Write_Flags", [](PresetCommands& c, S&, S&) { return c.Preset_Write_Flags(3, " 1 "); },
       dispid::kPreset_Write_Flags, "$1090!1!3!1", "a", "b"},
      {"Read_Flags", [](PresetCommands& c, S& a, S&) { return c.Preset_Read_Flags(3, a); }, dispid::kPreset_Read_Flags,
       "$1090!2!3", " F4 ", "b"},
      {"Check_Flags", [](PresetCommands& c, S& a, S&) { return c.Preset_Check_Flags(3, a); },
       dispid::kPreset_Check_Flags, "$1090!3!3", "a", "b"},
      // Numeric values.
      {"Write_ValoriNumerici", [](PresetCommands& c, S&, S&) { return c.Preset_Write_ValoriNumerici(12, "  250"); },
       dispid::kPreset_Write_ValoriNumerici, Frame(1090, {"4", "12", "250"}), "a", "b"},
      {"Read_ValoriNumerici", [](PresetCommands& c, S& a, S&) { return c.Preset_Read_ValoriNumerici(12, a); },
       dispid::kPreset_Read_ValoriNumerici, Frame(1090, {"5", "12"}), " F4 ", "b"},
      {"Check_ValoriNumerici", [](PresetCommands& c, S& a, S& b) { return c.Preset_Check_ValoriNumerici(12, a, b); },
       dispid::kPreset_Check_ValoriNumerici, Frame(1090, {"6", "12"}), " F4 ", "F5 "},
      // Totalizers.
      {"Write_Totalizzatori", [](PresetCommands& c, S&, S&) { return c.Preset_Write_Totalizzatori(-1, " 12,50 "); },
       dispid::kPreset_Write_Totalizzatori, Frame(1090, {"7", "-1", "12,50"}), "a", "b"},
      {"Read_Totalizzatori", [](PresetCommands& c, S& a, S&) { return c.Preset_Read_Totalizzatori(-1, a); },
       dispid::kPreset_Read_Totalizzatori, Frame(1090, {"8", "-1"}), " F4 ", "b"},
      {"Check_Totalizzatori",
       [](PresetCommands& c, S& a, S& b) { return c.Preset_Check_Totalizzatori(2147483647, a, b); },
       dispid::kPreset_Check_Totalizzatori, Frame(1090, {"9", "2147483647"}), " F4 ", "F5 "},
      // Descriptors.
      {"Write_Descrittori", [](PresetCommands& c, S&, S&) { return c.Preset_Write_Descrittori(7, "ABC  "); },
       dispid::kPreset_Write_Descrittori, "$1090\"10!7#ABC", "a", "b"},
      {"Write_Descrittori empty", [](PresetCommands& c, S&, S&) { return c.Preset_Write_Descrittori(0, "   "); },
       dispid::kPreset_Write_Descrittori, "$1090\"10!0 ", "a", "b"},
      {"Read_Descrittori", [](PresetCommands& c, S& a, S&) { return c.Preset_Read_Descrittori(5, a); },
       dispid::kPreset_Read_Descrittori, "$1090\"11!5", " F4 ", "b"},
      {"Check_Descrittori", [](PresetCommands& c, S& a, S&) { return c.Preset_Check_Descrittori(-2147483647 - 1, a); },
       dispid::kPreset_Check_Descrittori, Frame(1090, {"12", "-2147483648"}), " F4 ", "b"},
      // Dates.
      {"Write_Data", [](PresetCommands& c, S&, S&) { return c.Preset_Write_Data(1, " 05/03/24 14:07 "); },
       dispid::kPreset_Write_Data, Frame(1090, {"16", "1", "05/03/24 14:07"}), "a", "b"},
      {"Read_Data", [](PresetCommands& c, S& a, S&) { return c.Preset_Read_Data(1, a); }, dispid::kPreset_Read_Data,
       Frame(1090, {"17", "1"}), " F4 ", "b"},
      {"Check_Data", [](PresetCommands& c, S& a, S&) { return c.Preset_Check_Data(1, a); }, dispid::kPreset_Check_Data,
       Frame(1090, {"18", "1"}), "a", "b"},
      {"ConfermaWriteDescrPerAmbulante",
       [](PresetCommands& c, S&, S&) { return c.App_ConfermaWriteDescrPerAmbulante(std::string(300, 'i')); },
       dispid::kApp_ConfermaWriteDescrPerAmbulante, "$1090\"19", "a", "b"},
      // Keyboard layout.
      {"Write_Tastiera", [](PresetCommands& c, S&, S&) { return c.Preset_Write_Tastiera(1, 0, 48, " K1 K2 "); },
       dispid::kPreset_Write_Tastiera, Frame(1091, {"1", "1", "0", "48", " K1 K2 "}), "a", "b"},
      {"Write_Tastiera empty Info", [](PresetCommands& c, S&, S&) { return c.Preset_Write_Tastiera(2, -3, -1, ""); },
       dispid::kPreset_Write_Tastiera, Frame(1091, {"1", "2", "-3", "-1", ""}), "a", "b"},
      {"Read_Tastiera", [](PresetCommands& c, S& a, S&) { return c.Preset_Read_Tastiera(2, 24, 48, a); },
       dispid::kPreset_Read_Tastiera, Frame(1091, {"2", "2", "24", "48"}), " F6", "b"},
      {"Check_Tastiera", [](PresetCommands& c, S& a, S&) { return c.Preset_Check_Tastiera(1, 0, 100, a); },
       dispid::kPreset_Check_Tastiera, Frame(1091, {"3", "1", "0", "100"}), " F6", "b"},
      {"Tipo_Tastiera", [](PresetCommands& c, S& a, S&) { return c.Preset_Tipo_Tastiera(-32768, a); },
       dispid::kPreset_Tipo_Tastiera, Frame(1091, {"4", "-32768"}), "a", "b"},
  };
  for (const MemberCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the previous case's request so that the size check counts this member's request
    // alone.
    device->sent.clear();
    // One reply per case, taken by the member's single request.
    device->replies.push_back(Answer(kFullResponse));
    bool busy_while_waiting = false;
    // Runs at tick 10 while the member is still waiting for its reply, showing that the member's
    // dispatch id is busy during the synchronous call.
    loop.RunAfter(10, [&] { busy_while_waiting = host.channel().busy(c.dispid); });
    // Sentinels: if a string still reads "a" or "b" afterwards, the member did not write that
    // output.
    std::string a = "a", b = "b";
    // The member returns the response's result code, which is 4 here.
    EXPECT_EQ(c.call(host, a, b), 4);
    EXPECT_TRUE(busy_while_waiting);
    // Busy ends as soon as the member returns.
    EXPECT_FALSE(host.channel().busy(c.dispid));
    ASSERT_EQ(device->sent.size(), 1u);
    EXPECT_EQ(device->sent[0], c.frame);
    EXPECT_EQ(a, c.a);
    EXPECT_EQ(b, c.b);
  }
}

// Replies shorter than a member's field. Read_Flags gets three fields, so field 4 is absent and
// Valore becomes empty. Check_ValoriNumerici gets four, giving Minimo "F4" and an empty Massimo.
// Read_Tastiera gets five, so field 6 is absent.
TEST_F(PresetTest, AbsentFieldsAreCopiedAsEmpty) {
  device->replies.push_back(Answer(Fields({"0", "F2", "F3"})));
  device->replies.push_back(Answer(Fields({"0", "F2", "F3", "F4"})));
  device->replies.push_back(Answer(Fields({"0", "F2", "F3", "F4", "F5"})));
  std::string value = "keep", low = "keep", high = "keep", info = "keep";
  EXPECT_EQ(host.Preset_Read_Flags(1, value), 0);
  EXPECT_EQ(host.Preset_Check_ValoriNumerici(1, low, high), 0);
  EXPECT_EQ(host.Preset_Read_Tastiera(1, 0, 1, info), 0);
  EXPECT_EQ(value, "");
  EXPECT_EQ(low, "F4");
  EXPECT_EQ(high, "");
  EXPECT_EQ(info, "");
}

// A refused and a silent reply mean no response is read: the channel's codes come back as they are
// and both outputs keep "keep".
TEST_F(PresetTest, OutputsKeepTheirValuesWhenNoResponseIsRead) {
  device->replies.push_back(Refuse());
  device->replies.push_back(Silence());
  std::string value = "keep", info = "keep";
  EXPECT_EQ(host.Preset_Read_Descrittori(1, value), kResultRefused);
  EXPECT_EQ(host.Preset_Check_Tastiera(1, 0, 1, info), kResultNoResponse);
  EXPECT_EQ(value, "keep");
  EXPECT_EQ(info, "keep");
}

// Every keyboard member with a page requires page 1 or 2. The 48-key ceiling applies only to write
// and read, and Tipo has no rule at all.
TEST_F(PresetTest, KeyboardArgumentRule) {
  struct Case {
    const char* name;
    std::function<std::int32_t(PresetCommands&, std::string&)> call;
    bool sent;
  } cases[] = {
      {"Read page 0", [](PresetCommands& c, std::string& i) { return c.Preset_Read_Tastiera(0, 0, 1, i); }, false},
      {"Read page 3", [](PresetCommands& c, std::string& i) { return c.Preset_Read_Tastiera(3, 0, 1, i); }, false},
      {"Read page -1", [](PresetCommands& c, std::string& i) { return c.Preset_Read_Tastiera(-1, 0, 1, i); }, false},
      {"Read 49 keys", [](PresetCommands& c, std::string& i) { return c.Preset_Read_Tastiera(1, 0, 49, i); }, false},
      {"Read 48 keys", [](PresetCommands& c, std::string& i) { return c.Preset_Read_Tastiera(2, 0, 48, i); }, true},
      {"Read negative count", [](PresetCommands& c, std::string& i) { return c.Preset_Read_Tastiera(1, 0, -32768, i); },
       true},
      {"Write page 0", [](PresetCommands& c, std::string&) { return c.Preset_Write_Tastiera(0, 0, 1, "K"); }, false},
      {"Write 49 keys", [](PresetCommands& c, std::string&) { return c.Preset_Write_Tastiera(2, 0, 49, "K"); }, false},
      {"Write 48 keys", [](PresetCommands& c, std::string&) { return c.Preset_Write_Tastiera(1, 0, 48, "K"); }, true},
      {"Check page 3", [](PresetCommands& c, std::string& i) { return c.Preset_Check_Tastiera(3, 0, 1, i); }, false},
      {"Check 100 keys", [](PresetCommands& c, std::string& i) { return c.Preset_Check_Tastiera(1, 0, 100, i); }, true},
      {"Tipo any", [](PresetCommands& c, std::string& i) { return c.Preset_Tipo_Tastiera(99, i); }, true},
      // The rule comes before the fields are built: an overlong Info is not looked at.
      {"Write page 3 long Info",
       [](PresetCommands& c, std::string&) { return c.Preset_Write_Tastiera(3, 0, 1, std::string(300, 'k')); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case, so an empty list afterwards shows that this case made no attempt.
    device->attempted.clear();
    // Field 6 holds "KEYS", so a read or check that is sent would change info.
    device->replies.push_back(Answer(Fields({"0", "", "", "", "", "KEYS"})));
    std::string info = "keep";
    const std::int32_t result = c.call(host, info);
    if (c.sent) {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(device->attempted.size(), 1u);
    } else {
      EXPECT_EQ(result, kResultKeyboardOutOfRange);
      EXPECT_TRUE(device->attempted.empty());
      // A rejected call never reads a response, so info keeps its sentinel.
      EXPECT_EQ(info, "keep");
      // Drops the unused reply so that the next case's request does not take it.
      device->replies.clear();
    }
  }
}

// While locked, even arguments that break the keyboard rule (page 0 with 99 keys, page 3) get
// kResultBusy; a preset member does the same, and nothing reaches the device.
TEST_F(PresetTest, LockedDeviceComesBeforeTheKeyboardRule) {
  Lock();
  std::string info;
  EXPECT_EQ(host.Preset_Read_Tastiera(0, 0, 99, info), kResultBusy);
  EXPECT_EQ(host.Preset_Write_Tastiera(3, 0, 1, ""), kResultBusy);
  EXPECT_EQ(host.Preset_Write_Flags(1, "1"), kResultBusy);
  EXPECT_TRUE(device->attempted.empty());
}

// The outer read waits on a delayed reply. A second call of the same member at tick 20, with page
// 0, gets kResultBusy and not kResultKeyboardOutOfRange, because the busy test comes first.
TEST_F(PresetTest, BusyMemberComesBeforeTheKeyboardRule) {
  std::int32_t inner = 0;
  std::string outer_info, inner_info;
  device->replies.push_back(Answer(Fields({"0"}), 100));
  loop.RunAfter(20, [&] { inner = host.Preset_Read_Tastiera(0, 0, 1, inner_info); });
  EXPECT_EQ(host.Preset_Read_Tastiera(1, 0, 1, outer_info), 0);
  EXPECT_EQ(inner, kResultBusy);
}

// Returns the kind of the ComError that call throws. If nothing is thrown it records a test
// failure and returns kFailed, which also fails the caller's comparison.
ErrorKind FailureOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const ComError& e) {
    return e.kind();
  }
  ADD_FAILURE() << "the call did not fail";
  return ErrorKind::kFailed;
}

// Preset values are measured after trimming against the 223-character ceiling, while keyboard Info
// is measured as sent.
TEST_F(PresetTest, ValuesUpTo223CharactersAfterTrimming) {
  const std::string longest(223, 'v');
  device->replies.push_back(Answer(Fields({"0"})));
  device->replies.push_back(Answer(Fields({"0"})));
  // The leading space is trimmed away, leaving exactly 223 characters, which are accepted and
  // sent.
  EXPECT_EQ(host.Preset_Write_Descrittori(1, " " + longest), 0);
  EXPECT_EQ(host.Preset_Write_Tastiera(1, 0, 1, longest), 0);
  EXPECT_EQ(device->sent, (std::vector<std::string>{"$1090\"10!1\xff" + longest, "$1091!1!1!0!1\xff" + longest}));

  // One past the limit: each call must throw kInvalidArgument before anything reaches the device.
  const std::string too_long(224, 'v');
  std::string out;
  const std::function<void()> calls[] = {
      [&] { host.Preset_Write_Flags(1, too_long); },
      [&] { host.Preset_Write_ValoriNumerici(1, too_long); },
      [&] { host.Preset_Write_Totalizzatori(1, too_long); },
      [&] { host.Preset_Write_Descrittori(1, too_long); },
      [&] { host.Preset_Write_Data(1, too_long); },
      [&] { host.Preset_Write_Tastiera(1, 0, 1, " " + longest); },  // sent unchanged: 224
  };
  device->attempted.clear();
  for (const auto& call : calls) EXPECT_EQ(FailureOf(call), ErrorKind::kInvalidArgument);
  // None of the failing calls reached the device.
  EXPECT_TRUE(device->attempted.empty());
  // A throw leaves the Tastiera write free for later calls.
  EXPECT_FALSE(host.channel().busy(dispid::kPreset_Write_Tastiera));
}

// Pins a sample of dispatch ids to fixed values, so any change to the id table shows up here.
TEST(PresetDispatchIds, AreThePublishedOnes) {
  EXPECT_EQ(dispid::kPreset_Check_Flags, 0x6003000c);
  EXPECT_EQ(dispid::kPreset_Read_Descrittori, 0x60030010);
  EXPECT_EQ(dispid::kPreset_Write_Data, 0x6003002b);
  EXPECT_EQ(dispid::kApp_ConfermaWriteDescrPerAmbulante, 0x60030032);
  EXPECT_EQ(dispid::kPreset_Write_Tastiera, 0x6003001a);
  EXPECT_EQ(dispid::kPreset_Tipo_Tastiera, 0x60030033);
}

}  // namespace
}  // namespace zuv::control
