/*
 * Checks the report and status commands against a scripted device: each test queues replies on the
 * fixture's device, calls the control, then compares the frames sent or the results and output
 * strings. The cases fix which commands send their field untrimmed and how a locked device or the
 * asynchronous call method shows up as -5. They also fix which outputs are cleared or kept on
 * silence (-1) and refusal (-2), and the exact version text.
 */
#include "control/report_commands.h"

#include <gtest/gtest.h>

#include "common/com_error.h"
#include "control/dispids.h"
#include "control/testing/control_test_fixture.h"

namespace zuv::control {
namespace {

using testing::Answer;
using testing::Fields;
using testing::Refuse;
using testing::Silence;

class ReportTest : public testing::ControlTest {
 protected:
  // Every ReportTest opens the control first, so each command reaches the scripted device.
  void SetUp() override { Open(); }
};

TEST_F(ReportTest, RequestFrames) {
  // Seven replies, one per command below, so no call runs short of a response.
  for (int i = 0; i < 7; ++i) device->replies.push_back(Answer(Fields({"0"})));
  std::string a, b, c, p, ext;
  ctl.App_CleanRapporto();
  ctl.StampaRapportoZ(" 10 ");
  ctl.StampaRapportoX(" 10 ");
  ctl.StampaRapportoX("10");
  ctl.App_GetStatus(a, b, c);
  ctl.GetStatus(&ext);
  ctl.App_StatoEsecuzioneLastCmd(p);
  // Frames are compared exactly, so the spaces of " 10 " must still be there in both print
  // commands.
  EXPECT_EQ(device->sent, (std::vector<std::string>{"$1081", "$1080$ 10 ", "$1070$ 10 ", "$1070\"10", "$1033",
                                                     "$1000", "$1086"}));
}

TEST_F(ReportTest, StampaRapportiSendsNothingEvenWhenLocked) {
  EXPECT_EQ(ctl.StampaRapporti("x"), 2);
  ctl.service().SetDeviceLocked(true);
  // These are the same two calls that make App_GetStatus return -5 in
  // AppGetStatusKeepsInfoWhenRefusedAsBusy; StampaRapporti still answers 2.
  ctl.service().SetCmdStartAt(static_cast<std::int32_t>(clock.TickCount()));
  EXPECT_EQ(ctl.StampaRapporti("x"), 2);
  EXPECT_TRUE(device->attempted.empty());
}

TEST_F(ReportTest, StampaRapportoXAsynchronousLocksUntilTheResponse) {
  ctl.SetCallMethod(kCallAsynchronous);
  device->replies.push_back(Answer(Fields({"0"}), 3000));
  // In asynchronous mode the call returns -5 at once, and the device stays locked until the reply,
  // delayed 3000 ms, arrives.
  EXPECT_EQ(ctl.StampaRapportoX("10"), -5);
  EXPECT_TRUE(ctl.service().DeviceLocked());
  std::string a, b, c;
  EXPECT_EQ(ctl.App_GetStatus(a, b, c), -5);
  // Running the loop for the reply's 3000 ms delivers it and releases the lock.
  loop.RunFor(3000);
  EXPECT_FALSE(ctl.service().DeviceLocked());
}

TEST_F(ReportTest, StampaRapportoSynchronousReadsTheCodeAlone) {
  device->replies.push_back(Answer(Fields({"0", "77"})));
  EXPECT_EQ(ctl.StampaRapportoZ("1"), 0);
  device->replies.push_back(Answer(Fields({"12", "77"})));
  EXPECT_EQ(ctl.StampaRapportoX("10"), 12);
}

TEST_F(ReportTest, AppGetStatusFillsInfoWhateverTheCode) {
  struct Case {
    testing::Reply reply;
    std::int32_t result;
    std::string a, b, c;
  } cases[] = {
      {Answer(Fields({"0", "A", "B", "C"})), 0, "A", "B", "C"},
      {Answer(Fields({"5", "A", "B", "C"})), 5, "A", "B", "C"},
      {Answer(Fields({"0"})), 0, "", "", ""},
      {Answer(Fields({"0", "A"})), 0, "A", "", ""},
      {Silence(), -1, "", "", ""},
      {Refuse(), -2, "", "", ""},
  };
  for (const auto& c : cases) {
    // Starting each output at "old" shows that fields missing from the reply, silence and refusal
    // all leave the outputs empty rather than unchanged.
    std::string a = "old", b = "old", cc = "old";
    device->replies.push_back(c.reply);
    EXPECT_EQ(ctl.App_GetStatus(a, b, cc), c.result);
    EXPECT_EQ(a, c.a);
    EXPECT_EQ(b, c.b);
    EXPECT_EQ(cc, c.c);
  }
}

TEST_F(ReportTest, AppGetStatusKeepsInfoWhenRefusedAsBusy) {
  ctl.service().SetDeviceLocked(true);
  ctl.service().SetCmdStartAt(static_cast<std::int32_t>(clock.TickCount()));
  std::string a = "old", b = "old", c = "old";
  EXPECT_EQ(ctl.App_GetStatus(a, b, c), -5);
  EXPECT_EQ(a, "old");
}

TEST_F(ReportTest, GetStatusValueOrCode) {
  std::string ext = "old";
  device->replies.push_back(Answer(Fields({"0", "123", "E1"})));
  EXPECT_EQ(ctl.GetStatus(&ext), 123);
  EXPECT_EQ(ext, "E1");
  device->replies.push_back(Answer(Fields({"4", "123", "E2"})));
  EXPECT_EQ(ctl.GetStatus(&ext), 4);
  EXPECT_EQ(ext, "E2");
  device->replies.push_back(Silence());
  EXPECT_EQ(ctl.GetStatus(&ext), -1);
  EXPECT_EQ(ext, "E2");  // kept when no response was read
  device->replies.push_back(Answer(Fields({"0", " 9 "})));
  EXPECT_EQ(ctl.GetStatus(), 9);  // ExtCode is optional
}

TEST_F(ReportTest, StatoEsecuzioneLastCmdParam) {
  std::string param = "old";
  device->replies.push_back(Answer(Fields({"3", "P"})));
  EXPECT_EQ(ctl.App_StatoEsecuzioneLastCmd(param), 3);
  EXPECT_EQ(param, "P");
  device->replies.push_back(Refuse());
  EXPECT_EQ(ctl.App_StatoEsecuzioneLastCmd(param), -2);
  EXPECT_EQ(param, "P");
}

TEST_F(ReportTest, OcxVersioneComesFromTheVersionResource) {
  // The expected text fixes the two spaces before "v." as well as the numbers.
  EXPECT_EQ(ctl.OcxVersione(), "CorvixCtl.ocx  v. 1.0.0");
}

// Every field distinct, so a swapped or misplaced field shows: major.minor.revision, no build.
TEST(OcxVersioneText, MajorMinorAndRevisionWithoutTheBuild) {
  // Initializer order puts revision fourth: {1, 2, 3, 4, false} prints 1.2.4, so the third value
  // never appears in the text.
  struct Case {
    ComponentVersion version;
    const char* text;
  } cases[] = {
      {{1, 2, 3, 4, false}, "CorvixCtl.ocx  v. 1.2.4"},
      {{12, 0, 345, 6789, true}, "CorvixCtl.ocx  v. 12.0.6789"},
      {{65535, 9, 1, 0, true}, "CorvixCtl.ocx  v. 65535.9.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatOcxVersione(c.version), c.text);
}

}  // namespace
}  // namespace zuv::control
