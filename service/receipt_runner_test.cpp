// Receipts on an emulated register in this process: what lands in the register's totals, and
// what a line that fails or a process that ends at any step of a receipt leaves behind.
#include "service/receipt_runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "control/corvix_ctl.h"
#include "control/kesmo_service.h"
#include "kit/components/portak_dev.h"
#include "kit/components/testing/test_register.h"
#include "platform/message_loop.h"

namespace zuv::service {
namespace {

using kit::testing::TestRegister;
using nlohmann::json;

// A once-only record that outlives the journals reading it, as the database does for zuvd.
class SharedOnceStore final : public kit::OnceStore {
 public:
  explicit SharedOnceStore(std::shared_ptr<std::vector<std::string>> lines) : lines_(std::move(lines)) {}
  Read Load(std::vector<std::string>* lines, std::string*) override {
    *lines = *lines_;
    return Read::kRead;
  }
  bool Save(const std::vector<std::string>& lines, std::string*) override {
    *lines_ = lines;
    return true;
  }
  std::string name() const override { return "(test record)"; }

 private:
  std::shared_ptr<std::vector<std::string>> lines_;
};

// The stream of the first line a receipt opens dies at its write number `at`: before that
// write leaves (the request is lost) or after it, once the answer would come (the request
// executed, its answer lost). Later lines work. The writes are counted in `writes`, which
// outlives the stream.
class DyingStream final : public platform::ByteStream {
 public:
  DyingStream(std::unique_ptr<platform::ByteStream> inner, int at, bool afterWrite, std::shared_ptr<std::atomic<int>> writes)
      : inner_(std::move(inner)), at_(at), afterWrite_(afterWrite), writes_(std::move(writes)) {}
  platform::IoStatus Write(std::string_view data) override {
    if (dead_) return platform::IoStatus::kClosed;
    if (++*writes_ == at_) {
      if (!afterWrite_) return Die();
      const platform::IoStatus s = inner_->Write(data);
      dying_ = true;
      return s;
    }
    return inner_->Write(data);
  }
  platform::IoStatus Read(std::string* out, std::size_t max, std::uint32_t timeout_ms) override {
    if (dead_) return platform::IoStatus::kClosed;
    if (dying_) return Die();
    return inner_->Read(out, max, timeout_ms);
  }
  void Close() override {
    dead_ = true;
    inner_->Close();
  }
  std::string error() const override { return dead_ ? "test line: hung up" : ""; }
  std::string name() const override { return "test line"; }

 private:
  platform::IoStatus Die() {
    Close();
    return platform::IoStatus::kClosed;
  }
  std::unique_ptr<platform::ByteStream> inner_;
  int at_;
  bool afterWrite_;
  std::shared_ptr<std::atomic<int>> writes_;
  bool dying_ = false;
  bool dead_ = false;
};

class ReceiptRunnerTest : public ::testing::Test {
 protected:
  ReceiptRunnerTest() : loop_(platform::NewSystemMessageLoop()), current_(*loop_) {}

  ReceiptLink LinkTo(TestRegister& reg) {
    ReceiptLink link;
    link.portName = "test";
    link.opener = reg.Opener(0, kit::testing::FastTiming());
    link.onceStore = [record = record_] { return std::make_unique<SharedOnceStore>(record); };
    return link;
  }

  static ReceiptRequest Request(const std::string& body) {
    RequestError error;
    std::optional<ReceiptRequest> r = ParseReceiptRequest(body, &error);
    EXPECT_TRUE(r) << error.message;
    return r ? *r : ReceiptRequest{};
  }

  // What a sale moves: the totals of departments, PLUs, articles, VAT rates and payments, the
  // counters. (The journal's documents carry the time they were made.)
  static json Totals(const emulator::RegisterImage& image) {
    json all = json::parse(emulator::ImageToJson(image));
    return {{"departments", all["departments"]}, {"plus", all["plus"]},         {"articles", all["articles"]},
            {"vat_rates", all["vat_rates"]},     {"payments", all["payments"]}, {"counters", all["counters"]}};
  }

  // Asks the register, on a line of its own, whether a document is open.
  bool DocumentOpen(TestRegister& reg) {
    kit::PortakDev dev(*loop_, reg.Opener(0, kit::testing::FastTiming()));
    dev.SetPortOpen(true);
    EXPECT_TRUE(dev.PortOpen());
    StatusOr<kit::Items> answer = dev.Ask(kit::Op::kAppFrame, {kit::Text("$1000")});
    EXPECT_TRUE(answer.ok()) << answer.status().message();
    std::int16_t length = 0;
    const std::string response = answer.ok() ? kit::AsText(*answer, 1) : "";
    const std::string value = control::KesmoService::GetField(response, 2, &length);
    dev.SetPortOpen(false);
    return value == "1";
  }

  std::unique_ptr<platform::MessageLoop> loop_;
  platform::ScopedCurrentMessageLoop current_;
  std::shared_ptr<std::vector<std::string>> record_ = std::make_shared<std::vector<std::string>>();
};

// Lines of every kind, a discount in euros and one in percent, a surcharge, two payments of
// which the last gives change, a fiscal code and an operator.
constexpr const char* kSale = R"({"id": "sale-1",
    "lines": [{"department": 1, "quantity": "2", "price": "3,80"},
              {"department": 4, "description": "MELE", "quantity": "1,250", "price": "1,99"},
              {"plu": 3}, {"barcode": "8001234567890", "quantity": "6"}],
    "adjustments": [{"kind": "discount", "amount": "1,00"}, {"kind": "discount", "percent": "10"},
                    {"kind": "surcharge", "amount": "0,30"}],
    "payments": [{"type": 3, "number": 2, "amount": "5,00"}, {"type": 1, "amount": "20,00"}],
    "fiscal_code": "RSSMRA80A01H501U", "operator": {"id": 2}})";

TEST_F(ReceiptRunnerTest, TheSaleMovesTheTotalsAsTheSameSaleMadeWithTheControlsMembers) {
  TestRegister byService;
  ReceiptProgress p;
  std::vector<std::string> states;
  RunReceipt(LinkTo(byService), 1, Request(kSale), p, [&](const ReceiptProgress& s) { states.push_back(s.state); });
  ASSERT_EQ(p.state, "booked") << p.reason;

  // The same sale, member by member, on a register of its own.
  TestRegister byHand;
  kit::PortakDev dev(*loop_, byHand.Opener(0, kit::testing::FastTiming()));
  dev.SetPortOpen(true);
  auto device = std::shared_ptr<kit::PortakDev>(&dev, [](kit::PortakDev*) {});
  control::CorvixCtl ctl(*loop_);
  ASSERT_EQ(ctl.DevOpen(device), 0);
  EXPECT_EQ(ctl.App_Operatore(2, ""), 0);
  EXPECT_EQ(ctl.App_AperturaScontrino(0, "", ""), 0);
  EXPECT_EQ(ctl.App_CodiceFiscale("RSSMRA80A01H501U"), 0);
  EXPECT_EQ(ctl.App_Vendita("1", "", "1", "", "0", "", "3,80", "2", "", "", "", "", ""), 0);
  EXPECT_EQ(ctl.App_Vendita("1", "", "4", "", "0", "MELE", "1,99", "1,250", "", "", "", "", ""), 0);
  EXPECT_EQ(ctl.App_Vendita("2", "", "3", "", "0", "", "", "", "", "", "", "", ""), 0);
  EXPECT_EQ(ctl.App_Vendita("3", "", "8001234567890", "", "0", "", "", "6", "", "", "", "", ""), 0);
  EXPECT_EQ(ctl.App_ScontoMaggiorazione(1, 0, "", "1,00"), 0);
  EXPECT_EQ(ctl.App_ScontoMaggiorazione(3, 0, "", "10"), 0);
  EXPECT_EQ(ctl.App_ScontoMaggiorazione(2, 0, "", "0,30"), 0);
  EXPECT_EQ(ctl.App_Pagamento(3, 2, "", "5,00"), 0);
  EXPECT_EQ(ctl.App_Pagamento(1, 1, "", "20,00"), 0);
  ctl.DevClose();
  dev.SetPortOpen(false);

  EXPECT_EQ(Totals(byService.emulator().Snapshot()), Totals(byHand.emulator().Snapshot()));
  EXPECT_NE(Totals(byService.emulator().Snapshot()), Totals(kit::testing::DefaultImage()));
  // 7,60 + 2,49 + 3,49 + 2,70 = 16,28; -1,00; -10 % of 15,28 (1,53); +0,30: 14,05.
  EXPECT_EQ(p.total, "14,05");
  EXPECT_EQ(p.change, "10,95");
  EXPECT_EQ(p.number, 15);  // the image has 14 fiscal receipts in the day
  EXPECT_EQ(p.lineCodes, (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(p.adjustmentCodes, (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(p.paymentCodes, (std::vector<int>{0, 0}));
  EXPECT_EQ(states.front(), "running");
  EXPECT_EQ(states.back(), "booked");
  EXPECT_FALSE(DocumentOpen(byService));
}

TEST_F(ReceiptRunnerTest, WhatTheRegisterRefusesAnnulsTheReceiptOrKeepsItUnopened) {
  struct Case {
    const char* name;
    std::string body;
    const char* state;
    const char* reason;
  };
  const std::string pay = R"(, "payments": [{"type": 1, "amount": "50,00"}]})";
  const Case cases[] = {
      {"unknown department", R"({"id": "a", "lines": [{"department": 1}, {"department": 77}])" + pay, "annulled",
       "line 2: the register answered 12 (no such item)"},
      {"unknown first line", R"({"id": "a", "lines": [{"plu": 999}, {"department": 1}])" + pay, "annulled",
       "line 1: the register answered 12 (no such item)"},
      {"discount above the total", R"({"id": "a", "lines": [{"department": 1}], "adjustments": [{"kind": "discount", "amount": "9,00"}])" + pay,
       "annulled", "adjustment 1: the register answered 11"},
      {"payments short of the total", R"({"id": "a", "lines": [{"department": 3, "quantity": "3"}], "payments": [{"type": 1, "amount": "10,00"}]})",
       "annulled", "the payments (10,00) do not cover the total (11,40)"},
      {"unknown payment after one made",
       R"({"id": "a", "lines": [{"department": 3, "quantity": "3"}], "payments": [{"type": 1, "amount": "1,00"}, {"type": 42, "amount": "20,00"}]})",
       "annulled", "payment 2: the register answered 12"},
      {"an operator, and the last payment paying what is due", R"({"id": "a", "lines": [{"department": 1}], "operator": {"id": 1}, "payments": [{"type": 1}]})",
       "booked", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestRegister reg;
    ReceiptProgress p;
    RunReceipt(LinkTo(reg), 1, Request(c.body), p, [](const ReceiptProgress&) {});
    EXPECT_EQ(p.state, c.state) << p.reason;
    EXPECT_NE(p.reason.find(c.reason), std::string::npos) << p.reason;
    EXPECT_FALSE(DocumentOpen(reg));
    const emulator::RegisterImage after = reg.emulator().Snapshot();
    EXPECT_EQ(after.counters.fiscal_receipts, p.state == std::string("booked") ? 15 : 14);
    if (p.state != std::string("booked")) {
      // Nothing of the annulled receipt is in the totals.
      json moved = Totals(after), before = Totals(kit::testing::DefaultImage());
      moved["counters"].erase("daily_voids");
      before["counters"].erase("daily_voids");
      EXPECT_EQ(moved, before);
    }
  }
}

// The sweep: the receipt's first line dies at its 1st, 2nd, ... write, with the request lost
// or executed without its answer, until a run goes through untouched; and the same on a register
// from before the exactly-once extension. Each ends in one receipt booked or none, never two,
// never one left open.
TEST_F(ReceiptRunnerTest, ALineThatDiesAtAnyStepLeavesOneReceiptOrNoneAndNoneOpen) {
  for (bool withoutOnce : {false, true}) {
    for (bool afterWrite : {false, true}) {
      for (int at = 1;; ++at) {
        SCOPED_TRACE(testing::Message() << "write " << at << (afterWrite ? ", answer lost" : ", request lost")
                                        << (withoutOnce ? ", register without the extension" : ""));
        emulator::ServerOptions options;
        options.without_once = withoutOnce;
        TestRegister reg(kit::testing::DefaultImage(), options);
        ReceiptLink link = LinkTo(reg);
        auto writes = std::make_shared<std::atomic<int>>(0);
        int openings = 0;
        link.opener = [&, inner = link.opener](int port, const std::string& settings, std::string* error) {
          kit::OpenedLine line = inner(port, settings, error);
          if (openings++ == 0) line.stream = std::make_unique<DyingStream>(std::move(line.stream), at, afterWrite, writes);
          return line;
        };
        ReceiptProgress p;
        RunReceipt(link, 1, Request(kSale), p, [](const ReceiptProgress&) {});
        const bool fired = *writes >= at;
        const emulator::RegisterImage after = reg.emulator().Snapshot();
        EXPECT_TRUE(p.state == "booked" || p.state == "annulled" || p.state == "failed") << p.state << ": " << p.reason;
        EXPECT_EQ(after.counters.fiscal_receipts, p.state == "booked" ? 15 : 14) << p.reason;
        EXPECT_FALSE(DocumentOpen(reg));
        if (p.state == "booked") {
          EXPECT_EQ(p.number, 15);
        }
        record_->clear();
        if (!fired) break;
        ASSERT_LT(at, 200) << "the line never ran out of steps";
      }
    }
  }
}

// The process ends at any step: the k-th record of the receipt's progress cannot be kept, so
// the receipt stops there with what was kept before; the next process settles it from that.
TEST_F(ReceiptRunnerTest, AProcessEndingAtAnyStepIsSettledToOneReceiptOrNoneAndNoneOpen) {
  struct Stop {};
  for (int k = 1;; ++k) {
    SCOPED_TRACE(testing::Message() << "stopped at record " << k);
    TestRegister reg;
    ReceiptProgress kept;
    int saves = 0;
    bool stopped = false;
    ReceiptProgress p;
    try {
      RunReceipt(LinkTo(reg), 1, Request(kSale), p, [&](const ReceiptProgress& s) {
        if (++saves == k) throw Stop{};
        kept = s;
      });
    } catch (const Stop&) {
      stopped = true;
    }
    if (!stopped) {
      EXPECT_EQ(p.state, "booked");
      break;
    }
    ReceiptProgress settled = kept;
    SettleReceipt(LinkTo(reg), 1, Request(kSale), settled, [](const ReceiptProgress&) {}, "the service stopped");
    EXPECT_TRUE(settled.state == "booked" || settled.state == "annulled" || settled.state == "failed") << settled.reason;
    EXPECT_EQ(reg.emulator().Snapshot().counters.fiscal_receipts, settled.state == "booked" ? 15 : 14) << settled.reason;
    EXPECT_FALSE(DocumentOpen(reg));
    if (settled.state == "booked") {
      EXPECT_EQ(settled.number, 15);
      EXPECT_EQ(settled.total, kept.total.empty() ? "" : "14,05");
    }
    // Settling again changes nothing.
    ReceiptProgress again = settled;
    SettleReceipt(LinkTo(reg), 1, Request(kSale), again, [](const ReceiptProgress&) {}, "again");
    EXPECT_EQ(reg.emulator().Snapshot().counters.fiscal_receipts, settled.state == "booked" ? 15 : 14);
    record_->clear();
    ASSERT_LT(k, 100);
  }
}

// The service stops right after the last payment closed the receipt, and a Z report runs
// before the receipt is settled (the register's jobs go on while it cannot be): the day's count
// starts again, the grand total tells.
TEST_F(ReceiptRunnerTest, AReceiptBookedBeforeAZReportIsSettledAsBooked) {
  struct Stop {};
  TestRegister reg;
  ReceiptProgress kept;
  ReceiptProgress p;
  EXPECT_THROW(RunReceipt(LinkTo(reg), 1, Request(kSale), p,
                          [&](const ReceiptProgress& s) {
                            if (s.paymentCodes.size() == 2) throw Stop{};
                            kept = s;
                          }),
               Stop);
  EXPECT_EQ(reg.emulator().Snapshot().counters.fiscal_receipts, 15);
  {
    kit::PortakDev dev(*loop_, reg.Opener(0, kit::testing::FastTiming()));
    dev.SetPortOpen(true);
    ASSERT_TRUE(dev.Ask(kit::Op::kFiscalClosure, {}).ok());
    ASSERT_TRUE(dev.Ask(kit::Op::kFiscalClosureEnd, {}).ok());
    dev.SetPortOpen(false);
  }
  ASSERT_EQ(reg.emulator().Snapshot().counters.fiscal_receipts, 0);
  SettleReceipt(LinkTo(reg), 1, Request(kSale), kept, [](const ReceiptProgress&) {}, "the service stopped");
  EXPECT_EQ(kept.state, "booked") << kept.reason;
  EXPECT_EQ(kept.total, "14,05");
  EXPECT_EQ(kept.change, "10,95");
  EXPECT_EQ(kept.number, 0);  // its number in a day that is closed is no longer known
}

TEST_F(ReceiptRunnerTest, ARegisterThatCannotBeReachedBooksNothingAndSaysWhy) {
  ReceiptLink link;
  link.portName = "COM9";
  link.opener = TestRegister::Failing("COM9: no such port");
  link.onceStore = [record = record_] { return std::make_unique<SharedOnceStore>(record); };
  ReceiptProgress p;
  RunReceipt(link, 1, Request(kSale), p, [](const ReceiptProgress&) {});
  EXPECT_EQ(p.state, "failed");
  EXPECT_NE(p.reason.find("COM9"), std::string::npos) << p.reason;

  // A receipt left mid-way while the register is away stays unsettled, and says so.
  ReceiptProgress mid;
  mid.state = "running";
  mid.openSent = true;
  mid.receiptsBefore = 14;
  SettleReceipt(link, 1, Request(kSale), mid, [](const ReceiptProgress&) {}, "the service stopped");
  EXPECT_EQ(mid.state, "unsettled");
  EXPECT_NE(mid.reason.find("the service stopped; the line COM9 could not be opened"), std::string::npos) << mid.reason;
}

}  // namespace
}  // namespace zuv::service
