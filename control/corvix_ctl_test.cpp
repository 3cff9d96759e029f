// The frame queue with its timer and AppData event, and the control's lifecycle.
#include "control/corvix_ctl.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/com_error.h"
#include "control/component_version.h"
#include "control/testing/control_test_fixture.h"

namespace zuv::control {
namespace {

using testing::Answer;
using testing::Fields;
using testing::Silence;

// Records one AppData call; the defaulted == lets EXPECT_EQ compare whole vectors of events.
struct Event {
  bool bin_mode;
  std::string data;
  bool operator==(const Event&) const = default;
};

class RecordingEvents : public CorvixEvents {
 public:
  // Both arguments are overwritten after being recorded. The recorded sequences in the tests still
  // match the queued data, consistent with the control never reading the arguments back.
  void AppData(bool& binMode, std::string& inData) override {
    events.push_back({binMode, inData});
    binMode = !binMode;  // not read back
    inData = "changed";
    // The hook lets a test run code, such as a command, from inside the event.
    if (handler) handler();
  }
  std::vector<Event> events;
  std::function<void()> handler;
};

class QueueTest : public testing::ControlTest {
 protected:
  void SetUp() override {
    Open();
    ctl.SetEventSink(&events);
  }
  // Clearing the sink before the fixture's members are destroyed keeps a later tick from calling
  // into a destroyed RecordingEvents.
  void TearDown() override { ctl.SetEventSink(nullptr); }
  RecordingEvents events;
};

TEST_F(QueueTest, FramesAreDeliveredOnePerTickInArrivalOrder) {
  device->Unsolicited(1, Fields({"one"}), 0);
  device->Unsolicited(2, Fields({"41FF"}), 1);
  device->Unsolicited(3, Fields({""}), 0);
  // Three ms is enough for the three frames to arrive but too short for an 80 ms tick, so all
  // three sit in the queue.
  loop.RunFor(3);
  EXPECT_EQ(ctl.queue()->Check(), 3);
  // The first tick at 80 ms delivers exactly one item.
  loop.RunFor(80);
  EXPECT_EQ(events.events, (std::vector<Event>{{false, "one"}}));
  loop.RunFor(160);
  // Two more ticks by 240 ms deliver the rest. "41FF", sent with ErrCode 1, arrives as the two
  // bytes 'A' and 0xFF.
  EXPECT_EQ(events.events, (std::vector<Event>{{false, "one"}, {true, "A\xff"}, {false, ""}}));
  EXPECT_EQ(ctl.queue()->Check(), 0);
}

TEST_F(QueueTest, AsyncNotifyMarksAndFilters) {
  ctl.AsyncNotify(Fields({"x"}), 2);
  ctl.AsyncNotify(Fields({"x"}), -1);
  // Codes other than 0 and 1 may leave the queue uncreated, hence the either-or check.
  EXPECT_TRUE(ctl.queue() == nullptr || ctl.queue()->Check() == 0);
  ctl.AsyncNotify("", 0);  // no field 1: the item "a" alone
  ctl.AsyncNotify(Fields({"4G"}), 1);
  // Only field 1 is queued; the second field of this frame is dropped.
  ctl.AsyncNotify(Fields({"text"}) + Fields({"ignored"}), 0);
  loop.RunFor(240);
  EXPECT_EQ(events.events, (std::vector<Event>{{false, ""}, {true, "\x04"}, {false, "text"}}));
}

TEST_F(QueueTest, MalformedUnsolicitedFrameIsReportedAndQueuesNothing) {
  // The one-character frame is reported through the device object. The next frame still queues, so
  // a bad frame does not block later ones.
  device->Unsolicited(1, std::string(1, '\x02'), 0);
  device->Unsolicited(2, Fields({std::string(1, 'a')}), 0);
  loop.RunFor(2);
  ASSERT_EQ(device->client_errors.size(), 1u);
  EXPECT_EQ(ctl.queue()->Check(), 1);
}

TEST_F(QueueTest, The100thFrameIsLost) {
  for (int i = 0; i < 100; ++i) ctl.AsyncNotify(Fields({std::to_string(i)}), 0);
  // After 100 pushes only 99 items remain: the queue holds at most 99, and the 100th Push is
  // dropped.
  EXPECT_EQ(ctl.queue()->Check(), 99);
  loop.RunFor(80 * 100);
  ASSERT_EQ(events.events.size(), 99u);
  EXPECT_EQ(events.events.front().data, "0");
  EXPECT_EQ(events.events.back().data, "98");
}

TEST_F(QueueTest, ItemsSurviveDevClose) {
  // The queue belongs to the control, not the channel, so DevClose leaves queued items for the
  // timer to deliver.
  ctl.AsyncNotify(Fields({"kept"}), 0);
  ctl.DevClose();
  loop.RunFor(80);
  EXPECT_EQ(events.events, (std::vector<Event>{{false, "kept"}}));
}

TEST_F(QueueTest, CommandInsideTheHandlerWorksAndNestedTicksDeliverNothing) {
  std::int32_t inner = 99;
  int nested_ticks_seen = 0;
  events.handler = [&] {
    // The hook acts only on the first event, so the nested command runs while that tick is still
    // busy.
    if (events.events.size() != 1) return;
    // Frames keep arriving during the handler's command; ticks meanwhile find the tick busy.
    device->Unsolicited(100, Fields({"during"}), 0);
    // This callback fires while the command is still waiting for its reply, delayed by 1000, so
    // scan_busy() is observed from inside that wait.
    loop.RunAfter(200, [&] {
      if (ctl.scan_busy()) ++nested_ticks_seen;
    });
    device->replies.push_back(Answer(Fields({"0"}), 1000));
    // The command keeps the loop running while it waits, which lets the timer tick and the
    // RunAfter callback run nested here.
    inner = ctl.App_CleanRapporto();
    EXPECT_EQ(events.events.size(), 1u);  // no event nested in the handler
  };
  ctl.AsyncNotify(Fields({"first"}), 0);
  ctl.AsyncNotify(Fields({"second"}), 0);
  loop.RunFor(80);
  EXPECT_EQ(inner, 0);
  EXPECT_EQ(nested_ticks_seen, 1);
  // The nested ticks popped nothing, so "second" and the "during" frame are left for the next two
  // ticks.
  EXPECT_EQ(ctl.queue()->Check(), 2);  // "second" and "during" still queued
  EXPECT_FALSE(ctl.scan_busy());
  loop.RunFor(160);
  EXPECT_EQ(events.events, (std::vector<Event>{{false, "first"}, {false, "second"}, {false, "during"}}));
}

TEST_F(QueueTest, TimerTicksWithoutSinkStillDrain) {
  ctl.SetEventSink(nullptr);
  ctl.AsyncNotify(Fields({"x"}), 0);
  loop.RunFor(80);
  EXPECT_EQ(ctl.queue()->Check(), 0);
}

// --- Lifecycle ---

class LifecycleTest : public testing::ControlTest {};

TEST_F(LifecycleTest, InitialisationAndResize) {
  EXPECT_EQ(ctl.TimeOut(), 8000);
  // Each control owns one timer: a second control adds one, and its destructor removes it.
  EXPECT_EQ(loop.timer_count(), 1);
  EXPECT_EQ(ctl.queue(), nullptr);
  EXPECT_EQ(ctl.Resize({3000, 100}).width, 285);
  EXPECT_EQ(ctl.size().height, 285);
  {
    CorvixCtl second(loop);
    EXPECT_EQ(loop.timer_count(), 2);
  }
  EXPECT_EQ(loop.timer_count(), 1);  // the timer goes with its control
}

TEST_F(LifecycleTest, SavedPropertiesRoundTrip) {
  Open();
  MemoryPropertyBag bag;
  ctl.WriteProperties(bag);
  // Defaults are not stored.
  EXPECT_EQ(bag.values.count("TimeOut"), 0u);
  EXPECT_EQ(bag.values.count("BinaryMode"), 0u);
  // These values come from DevOpen's two identification requests made by Open().
  EXPECT_EQ(std::get<std::string>(bag.values.at("ECRModel")), "QX-200");
  EXPECT_EQ(std::get<std::string>(bag.values.at("AppVersion")), "2.31");
  CorvixCtl restored(loop);
  restored.ReadProperties(bag);
  EXPECT_EQ(restored.ECRModel(), "QX-200");
  EXPECT_EQ(restored.AppVersion(), "2.31");
  EXPECT_EQ(restored.TimeOut(), 8000);
  EXPECT_FALSE(restored.BinaryMode());
}

TEST_F(LifecycleTest, SavedTimeOutIsAppliedWithoutTheLowerLimit) {
  MemoryPropertyBag bag;
  // 5000 is below the 8000 floor, yet ReadProperties stores it anyway.
  bag.values["TimeOut"] = std::int32_t{5000};
  bag.values["BinaryMode"] = true;
  ctl.ReadProperties(bag);
  EXPECT_EQ(ctl.TimeOut(), 5000);
  EXPECT_TRUE(ctl.BinaryMode());
  ctl.SetTimeOut(5000);  // refused by the property
  EXPECT_EQ(ctl.TimeOut(), 5000);
  MemoryPropertyBag out;
  ctl.WriteProperties(out);
  EXPECT_EQ(std::get<std::int32_t>(out.values.at("TimeOut")), 5000);
  EXPECT_EQ(std::get<bool>(out.values.at("BinaryMode")), true);
  // A value of the wrong kind is a clear error.
  MemoryPropertyBag wrong;
  wrong.values["TimeOut"] = std::string("soon");
  // ReadLong on a string-valued entry throws ComError instead of falling back to the default.
  EXPECT_THROW(ctl.ReadProperties(wrong), ComError);
}

TEST_F(LifecycleTest, TerminationEndsAWaitInProgress) {
  Open();
  device->replies.push_back(Silence());
  // Terminate runs 500 ms into the silent wait. The command returns -1 after exactly 500 ms,
  // TermReq is set, and the device is dropped without an unregister call.
  loop.RunAfter(500, [&] { ctl.Terminate(); });
  std::uint32_t start = clock.TickCount();
  EXPECT_EQ(ctl.App_CleanRapporto(), -1);
  EXPECT_EQ(clock.TickCount() - start, 500u);
  EXPECT_TRUE(ctl.service().TermReq());
  EXPECT_FALSE(ctl.channel().bound());
  EXPECT_EQ(device->unregister_calls, 0);
}

// One call of each family in turn, each answered on the control's one channel.
TEST_F(LifecycleTest, CommandFamiliesShareTheControlsChannel) {
  Open();
  struct Case {
    const char* family;
    std::function<std::int32_t(CorvixCtl&, std::string& value)> call;
    std::string answer;  // the register's fields
    std::string frame;
    std::string value;  // what a read writes back
  };
  // Each case queues its answer, calls a member of a different base class and records the frame it
  // expects. The final comparison checks that every frame went through the one device, in order.
  const Case cases[] = {
      {"sales", [](CorvixCtl& c, std::string&) { return c.App_SubTotale(); }, Fields({"0"}), "$1028", ""},
      {"presets", [](CorvixCtl& c, std::string& v) { return c.Preset_Read_Flags(1, v); }, Fields({"0", "", "", "X"}),
       "$1090!2!1", "X"},
      {"reports", [](CorvixCtl& c, std::string&) { return c.App_CleanRapporto(); }, Fields({"0"}), "$1081", ""},
      {"presets", [](CorvixCtl& c, std::string& v) { return c.Preset_Read_Descrittori(5, v); }, Fields({"0", "", "", "V"}),
       "$1090\"11!5", "V"},
  };
  std::vector<std::string> frames;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    device->replies.push_back(Answer(c.answer));
    std::string value;
    EXPECT_EQ(c.call(ctl, value), 0) << c.family;
    EXPECT_EQ(value, c.value);
    frames.push_back(c.frame);
  }
  EXPECT_EQ(device->sent, frames);
}

TEST_F(LifecycleTest, TerminationWithoutDeviceLeavesTermReq) {
  ctl.Terminate();
  // With no device bound, Terminate does nothing, so TermReq stays false.
  EXPECT_FALSE(ctl.service().TermReq());
}

TEST(ComponentVersion, ResourceOrCompiledIn) {
  ComponentVersion v = OwnComponentVersion();
  // Major, minor and revision are 1, 0 and 0 on every platform; build is left unchecked, and only
  // Windows requires the numbers to come from the resource.
  EXPECT_EQ(v.major, 1);
  EXPECT_EQ(v.minor, 0);
  EXPECT_EQ(v.revision, 0);
#ifdef _WIN32
  EXPECT_TRUE(v.from_resource);
#endif
}

}  // namespace
}  // namespace zuv::control
