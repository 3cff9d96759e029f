/*
 * Tests of KesmoService: field extraction on frames built from length characters, SaveResult, the
 * hex conversions and their limit, and WaitResponse on a fake loop and fake clock. The wait tests
 * schedule flag changes at chosen ticks and check the result, the ticks that passed and how often
 * the loop was pumped or waited on.
 */
#include "control/kesmo_service.h"

#include <gtest/gtest.h>

#include "common/com_error.h"
#include "platform/fake/fake_message_loop.h"

namespace zuv::control {
namespace {

using platform::FakeClock;
using platform::FakeMessageLoop;

// '!' (33) announces one char and '"' (34) two, so frame holds "0" then "12" and has no field 3.
TEST(GetField, TableOfFrames) {
  const std::string frame = std::string("!0") + "\"12";
  struct Case {
    std::string frame;
    std::int16_t field;
    std::string text;
    std::int16_t len;
  } cases[] = {
      {"", 1, "", -1},
      {"", 0, "", 0},
      {frame, 0, "", 0},
      {frame, -3, "", 0},
      {frame, 1, "0", 1},
      {frame, 2, "12", 2},
      {frame, 3, "", -1},
      {" ", 1, "", 0},
      {"  ", 2, "", 0},
      {"%ab", 1, "", -1},           // announces 5, holds 2
      {"!0%ab", 2, "", -1},         // cut off after field 1
      {std::string("\x1f") + "!0", 1, "", -1},  // code 31: length -1, missing
      {std::string("\x1f") + "!0", 2, "", -1},  // and so is every field after it
      {std::string("!0") + "\xff" + std::string(223, 'z'), 2, std::string(223, 'z'), 223},
  };
  for (const auto& c : cases) {
    std::int16_t len = 99;
    EXPECT_EQ(KesmoService::GetField(c.frame, c.field, &len), c.text) << c.frame << " #" << c.field;
    EXPECT_EQ(len, c.len) << c.frame << " #" << c.field;
  }
}

TEST(GetField, NegativeLengthIsInvalidArgument) {
  std::int16_t len = 0;
  // Codes 30, 5 and 0 all lie below 31 and are met on the way to field 2.
  for (const std::string& frame : {std::string("\x1e"), std::string("!0") + '\x05' + "abc", std::string(1, '\0')}) {
    try {
      KesmoService::GetField(frame, 2, &len);
      ADD_FAILURE() << "no error";
    } catch (const ComError& e) {
      EXPECT_EQ(e.kind(), ErrorKind::kInvalidArgument);
    }
  }
  EXPECT_THROW(KesmoService::GetField(std::string("\x1e"), 1, &len), ComError);
  // A bad length character beyond the field asked for is never looked at.
  EXPECT_EQ(KesmoService::GetField(std::string("!0\x05"), 1, &len), "0");
}

TEST(SaveResult, StoresField1OrMinus3) {
  FakeClock clock;
  FakeMessageLoop loop(clock);
  KesmoService service(loop);
  struct Case {
    std::string frame;
    std::int32_t stored;
  } cases[] = {{"\"-7", -3}, {"\"12", 12}, {"", 0}, {" ", 0}, {"\"x1", 0}, {"$ 12 ", 12}, {"*2147483647", 2147483647}};
  // '$' (36) announces " 12 ", which reads as 12; "x1" has no leading number and gives 0; an empty
  // frame has no field 1 and gives 0.
  for (const auto& c : cases) {
    service.SetLastBufferedResult(555);
    service.SaveResult(c.frame);
    EXPECT_EQ(service.LastBufferedResult(), c.stored) << c.frame;
  }
  // The overflow throws before anything is stored, so the 555 set just before survives.
  service.SetLastBufferedResult(555);
  try {
    service.SaveResult("*2147483648");
    FAIL() << "no error";
  } catch (const ComError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::kOverflow);
  }
  EXPECT_EQ(service.LastBufferedResult(), 555);
}

TEST(Hex, Conversions) {
  EXPECT_EQ(KesmoService::CnvBinToHEX("AB"), "4142");
  EXPECT_EQ(KesmoService::CnvBinToHEX(std::string(1, '\n')), "0A");
  EXPECT_EQ(KesmoService::CnvBinToHEX(""), "");
  EXPECT_EQ(KesmoService::CnvBinToHEX(std::string("\x00\xff", 2)), "00FF");
  struct Case {
    std::string hex;
    std::string bin;
  } cases[] = {
      {"4142", "AB"},
      {"414", std::string("A\x04")},
      {"", ""},
      {"41ff", "A\xff"},
      {"4G", "\x04"},           // stops at the first non-hex character
      {"G4", std::string(1, '\0')},  // no digit: 0
      {" 4", std::string(1, '\0')},
      {"-1", std::string(1, '\0')},
      {"zz41", std::string("\0A", 2)},
  };
  // "414" reads 0x41 and then the odd '4' alone; "zz41" gives 0 for the unreadable pair and 'A'
  // for the next.
  for (const auto& c : cases) EXPECT_EQ(KesmoService::CnvHEXToBin(c.hex), c.bin) << c.hex;
}

TEST(Hex, InputsOver32767CharactersOverflow) {
  // 32767 chars is the largest accepted input: twice as long in hex, and 16384 bytes back because
  // the odd last char counts.
  std::string limit(32767, 'A');
  EXPECT_EQ(KesmoService::CnvBinToHEX(limit).size(), 65534u);
  EXPECT_EQ(KesmoService::CnvHEXToBin(limit).size(), 16384u);
  for (auto convert : {&KesmoService::CnvBinToHEX, &KesmoService::CnvHEXToBin}) {
    try {
      convert(std::string(32768, 'A'));
      ADD_FAILURE() << "no error";
    } catch (const ComError& e) {
      EXPECT_EQ(e.kind(), ErrorKind::kOverflow);
      EXPECT_NE(std::string(e.what()).find("32768"), std::string::npos);
    }
  }
}

class WaitResponseTest : public ::testing::Test {
 protected:
  WaitResponseTest() : loop(clock), service(loop) { service.SetlpTimeOut(8000); }
  FakeClock clock;
  FakeMessageLoop loop;
  KesmoService service;
};

TEST_F(WaitResponseTest, TimesOutAfterTheTimeOutWithoutSpinning) {
  std::uint32_t start = clock.TickCount();
  // The first turn, at elapsed 0, waits 8000 - 0 + 1 = 8001 ticks; the second turn sees 8001 >
  // 8000 and times out.
  EXPECT_EQ(service.WaitResponse(), kWaitTimedOut);
  EXPECT_EQ(clock.TickCount() - start, 8001u);  // "more than" the time-out
  // One turn at the start, one when the time-out is due: the wait blocks in between.
  EXPECT_EQ(loop.process_calls(), 2);
  EXPECT_EQ(loop.wait_calls(), 1);
}

TEST_F(WaitResponseTest, ResponseEndsTheWaitAndIsClearedOnReturn) {
  // The flag set at tick 120 ends the wait in the turn that follows.
  loop.RunAfter(120, [&] { service.SetRxReceived(true); });
  std::uint32_t start = clock.TickCount();
  EXPECT_EQ(service.WaitResponse(), kWaitReceived);
  EXPECT_EQ(clock.TickCount() - start, 120u);
  EXPECT_FALSE(service.RxReceived());
}

TEST_F(WaitResponseTest, TimeOutWinsOverAResponseInTheSameTurn) {
  // At 8001 both conditions hold in one turn; the time-out is tested first.
  loop.RunAfter(8001, [&] { service.SetRxReceived(true); });
  EXPECT_EQ(service.WaitResponse(), kWaitTimedOut);
  EXPECT_FALSE(service.RxReceived());
}

TEST_F(WaitResponseTest, ResponseJustInTime) {
  // Elapsed 8000 is not more than 8000, so the response wins.
  loop.RunAfter(8000, [&] { service.SetRxReceived(true); });
  EXPECT_EQ(service.WaitResponse(), kWaitReceived);
}

TEST_F(WaitResponseTest, StaleRxReceivedIsClearedAtTheStart) {
  // The leftover flag is cleared, so only the 100 ms time-out ends this wait.
  service.SetRxReceived(true);
  service.SetlpTimeOut(100);
  EXPECT_EQ(service.WaitResponse(), kWaitTimedOut);
}

TEST_F(WaitResponseTest, TermReqMakesOneTurn) {
  // Set before the call, TermReq ends the first turn without a blocking wait; WaitResponse does
  // not clear it, so the second call below also stops after one turn.
  service.SetTermReq(true);
  EXPECT_EQ(service.WaitResponse(), kWaitTerminated);
  EXPECT_EQ(loop.process_calls(), 1);
  EXPECT_EQ(loop.wait_calls(), 0);
  // A response in that one turn still counts.
  loop.Post([&] { service.SetRxReceived(true); });
  EXPECT_EQ(service.WaitResponse(), kWaitReceived);
}

TEST_F(WaitResponseTest, TerminationDuringTheWait) {
  loop.RunAfter(300, [&] { service.SetTermReq(true); });
  EXPECT_EQ(service.WaitResponse(), kWaitTerminated);
}

TEST_F(WaitResponseTest, NegativeOrZeroTimeOut) {
  // Elapsed 0 already exceeds -5, so a single turn times out. With 0, the posted response runs in
  // the first turn, 0 > 0 fails, and the response wins.
  service.SetlpTimeOut(-5);
  EXPECT_EQ(service.WaitResponse(), kWaitTimedOut);
  EXPECT_EQ(loop.process_calls(), 1);
  service.SetlpTimeOut(0);
  loop.Post([&] { service.SetRxReceived(true); });
  EXPECT_EQ(service.WaitResponse(), kWaitReceived);
}

TEST_F(WaitResponseTest, SurvivesTheTickCounterWrap) {
  // 0x100 ticks before the counter wraps; the response at +0x200 comes after the wrap, yet the
  // unsigned difference still reads 0x200.
  clock.SetTicks(0xFFFFFF00u);
  loop.RunAfter(0x200, [&] { service.SetRxReceived(true); });
  EXPECT_EQ(service.WaitResponse(), kWaitReceived);
  clock.SetTicks(0xFFFFFF00u);
  EXPECT_EQ(service.WaitResponse(), kWaitTimedOut);
  EXPECT_EQ(clock.TickCount(), 0xFFFFFF00u + 8001u);
}

TEST_F(WaitResponseTest, TimersRunDuringTheWait) {
  int ticks = 0;
  // Over the 801 ticks of the wait, an 80-tick timer falls due ten times, at 80 through 800.
  platform::ScopedTimer timer(loop, 80, [&] { ++ticks; });
  service.SetlpTimeOut(800);
  EXPECT_EQ(service.WaitResponse(), kWaitTimedOut);
  EXPECT_EQ(ticks, 10);
}

TEST(KesmoServiceProperties, ZeroAtCreationAndStoredUntested) {
  FakeClock clock;
  FakeMessageLoop loop(clock);
  KesmoService s(loop);
  EXPECT_FALSE(s.RxReceived());
  EXPECT_FALSE(s.TermReq());
  EXPECT_FALSE(s.DeviceLocked());
  EXPECT_EQ(s.DummyFrames(), 0);
  EXPECT_EQ(s.CmdStartAt(), 0);
  EXPECT_EQ(s.LastBufferedResult(), 0);
  EXPECT_EQ(s.lpTimeOut(), 0);
  EXPECT_EQ(s.lpCallMethod(), 0);
  s.SetlpCallMethod(7);
  // Negative values are kept as written: the service checks no property.
  s.SetlpTimeOut(-1);
  s.SetDummyFrames(-4);
  EXPECT_EQ(s.lpCallMethod(), 7);
  EXPECT_EQ(s.lpTimeOut(), -1);
  EXPECT_EQ(s.DummyFrames(), -4);
}

TEST(KesmoServiceLoop, DefaultsToTheThreadsCurrentLoop) {
  FakeClock clock;
  FakeMessageLoop loop(clock);
  // Makes loop the thread's current loop so the default constructor picks it.
  platform::ScopedCurrentMessageLoop current(loop);
  KesmoService s;
  EXPECT_EQ(&s.loop(), &loop);
}

}  // namespace
}  // namespace zuv::control
