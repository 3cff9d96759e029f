#include "service/receipt_runner.h"

#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "common/com_error.h"
#include "control/corvix_ctl.h"
#include "control/device_object.h"
#include "control/frame.h"
#include "control/kesmo_service.h"
#include "kit/components/portak_dev.h"
#include "kit/link_message.h"
#include "platform/message_loop.h"

namespace zuv::service {
namespace {

using nlohmann::json;

// The register's result codes as a person reads them.
std::string CodeText(std::int32_t code) {
  switch (code) {
    case -1: return "no answer";
    case -2: return "the line did not take the request";
    case -5: return "the control is busy";
    case 1: return "a field is missing or unreadable";
    case 2: return "unknown command";
    case 10: return "not possible in the current document state";
    case 11: return "amount or quantity not acceptable";
    case 12: return "no such item";
    case 13: return "nothing to void";
    case 14: return "the day must be closed first";
    case 16: return "value not acceptable";
    case 17: return "paper out";
    case 999: return "key in the wrong position";
    default: return "refused";
  }
}

std::string Answered(std::int32_t code) { return "the register answered " + std::to_string(code) + " (" + CodeText(code) + ")"; }

// Commands whose repetition would change the receipt: they go as requests of the act.
bool MustNotRepeat(std::int32_t command) { return (command >= 1020 && command <= 1027) || command == 1030 || command == 1031; }

// The application channel over a PortakDev: every frame is one request waited for here, the
// steps of a receipt as requests of its act. The response reaches the control through the loop,
// as the kit's device object hands it; a request the link could not complete ends the control's
// wait at once instead of after its time-out.
class ReceiptDevice final : public control::DeviceObject {
 public:
  ReceiptDevice(kit::PortakDev& dev, platform::MessageLoop& loop) : dev_(dev), loop_(loop) {}

  void SetAct(kit::PortakDev::Act* act) { act_ = act; }
  void SetOnFailure(std::function<void()> f) { channel_->onFailure = std::move(f); }
  void ClearFailure() { failure_.clear(); }
  const std::string& failure() const { return failure_; }
  const std::string& response() const { return response_; }

  void RegisterClient(std::int32_t channel, control::DeviceClient* client, std::int16_t* result) override {
    if (channel != control::kApplicationChannel || !client) {
      *result = 1;
      return;
    }
    channel_->client = client;
    *result = 0;
  }
  void UnregisterClient(std::int32_t, std::int16_t* result) override {
    *result = channel_->client ? 0 : 1;
    channel_->client = nullptr;
  }
  void SendFrame(std::string& frame, std::int16_t* accepted) override {
    *accepted = 0;
    response_.clear();
    const std::int32_t command = kit::FrameCommandNumber(frame);
    if (command < 0) return;
    if (!dev_.PortOpen()) {
      failure_ = "the line " + dev_.LastError() + " is closed";
      return;
    }
    zuv::StatusOr<kit::Items> answer = act_ && MustNotRepeat(command) ? act_->Ask(kit::Op::kAppFrame, {kit::Text(frame)})
                                                                       : dev_.Ask(kit::Op::kAppFrame, {kit::Text(frame)});
    *accepted = -1;
    std::weak_ptr<Channel> weak = channel_;
    if (!answer.ok()) {
      failure_ = answer.status().message();
      loop_.Post([weak] {
        if (auto c = weak.lock(); c && c->onFailure) c->onFailure();
      });
      return;
    }
    response_ = kit::AsText(*answer, 1);
    const auto addr = static_cast<std::int16_t>(command);
    loop_.Post([weak, addr, response = response_] {
      auto c = weak.lock();
      if (!c || !c->client) return;
      try {
        c->client->Notify(response, addr, 0);
      } catch (const ComError&) {
        // The control reads the same field and fails its command itself.
      }
    });
  }

 private:
  struct Channel {
    control::DeviceClient* client = nullptr;
    std::function<void()> onFailure;
  };
  kit::PortakDev& dev_;
  platform::MessageLoop& loop_;
  kit::PortakDev::Act* act_ = nullptr;
  std::shared_ptr<Channel> channel_ = std::make_shared<Channel>();
  std::string failure_;
  std::string response_;
};

// One opening of the line for a receipt: the device object, the receipt's act and the control.
class Session {
 public:
  Session(const ReceiptLink& link, std::int64_t seq)
      : link_(link), seq_(seq), loop_(platform::CurrentMessageLoop()), dev_(loop_, link.opener) {}
  ~Session() {
    if (ctl_) {
      if (device_) device_->SetOnFailure(nullptr);
      try {
        ctl_->DevClose();
      } catch (const ComError&) {
        // Nothing bound: nothing to release.
      }
      ctl_.reset();
    }
    act_.reset();
    dev_.SetPortOpen(false);
  }

  // Opens the line, asks the register what became of the act's step whose answer was lost
  // (if any), and binds the control. The reason, naming the port, when the register cannot
  // be reached or asked.
  zuv::Status Open() {
    journal_ = std::make_shared<kit::OnceJournal>(link_.onceStore());
    ZUV_RETURN_IF_ERROR(dev_.SetOnceJournal(journal_));
    dev_.SetPortNumber(link_.portNumber);
    dev_.SetLineSettings(link_.lineSettings);
    dev_.SetPortOpen(true);
    if (!dev_.PortOpen()) return Status::Unavailable("the line " + link_.portName + " could not be opened: " + dev_.LastError());
    zuv::StatusOr<kit::PortakDev::Act> act = dev_.BeginAct(ReceiptActName(seq_));
    if (!act.ok())
      return Status::Unavailable("the register on " + link_.portName + " cannot be asked about the receipt: " +
                                 act.status().message());
    act_.emplace(std::move(*act));
    device_ = std::make_shared<ReceiptDevice>(dev_, loop_);
    ctl_.emplace(loop_);
    device_->SetOnFailure([this] { ctl_->service().SetTermReq(true); });
    const std::int32_t code = Call([&](control::CorvixCtl& c) { return c.DevOpen(device_); });
    if (code != 0)
      return Status::Unavailable("the register on " + link_.portName + " does not answer: " +
                                 (failed() ? device_->failure() : Answered(code)));
    device_->SetAct(&*act_);
    return Status::Ok();
  }

  // One command of the control; -1 and failed() when the line failed under it.
  std::int32_t Call(const std::function<std::int32_t(control::CorvixCtl&)>& command) {
    device_->ClearFailure();
    failure_.clear();
    std::int32_t code;
    try {
      code = command(*ctl_);
    } catch (const ComError& e) {
      code = -1;
      if (device_->failure().empty()) failure_ = e.what();
    }
    ctl_->service().SetTermReq(false);
    return code;
  }
  bool failed() const { return !device_->failure().empty() || !failure_.empty(); }
  std::string failure() const { return device_->failure().empty() ? failure_ : device_->failure(); }
  // Field n of the last response.
  std::string Field(int n) const {
    std::int16_t length = 0;
    try {
      return control::KesmoService::GetField(device_->response(), static_cast<std::int16_t>(n), &length);
    } catch (const ComError&) {
      return "";
    }
  }

  // What the register's counters say about its receipts.
  struct Counts {
    std::int64_t receipts = 0;    // the day's fiscal receipts (30)
    std::int64_t closures = 0;    // day closures (40)
    std::int64_t grandTotal = 0;  // cents (42)
  };
  zuv::StatusOr<Counts> Count() {
    Counts c;
    ZUV_RETURN_IF_ERROR(Counter(30, 0, &c.receipts));
    ZUV_RETURN_IF_ERROR(Counter(40, 0, &c.closures));
    ZUV_RETURN_IF_ERROR(Counter(42, 2, &c.grandTotal));
    return c;
  }
  // Whether a document is open on the register (its status command).
  zuv::StatusOr<bool> DocumentOpen() {
    std::string frame = control::RequestFrame(1000);
    zuv::StatusOr<kit::Items> answer = dev_.Ask(kit::Op::kAppFrame, {kit::Text(frame)});
    if (!answer.ok()) return answer.status();
    const std::string response = kit::AsText(*answer, 1);
    std::int16_t length = 0;
    try {
      const std::string code = control::KesmoService::GetField(response, 1, &length);
      const std::string value = control::KesmoService::GetField(response, 2, &length);
      if (code != "0") return Status::Refused(std::atoi(code.c_str()), "status: " + Answered(std::atoi(code.c_str())));
      return value == "1";
    } catch (const ComError& e) {
      return Status::Corrupt(std::string("status: ") + e.what());
    }
  }

  // The receipt reached an end: the records of its steps are no longer needed.
  void Done() { journal_->Close(); }

 private:
  zuv::Status Counter(int id, int decimals, std::int64_t* value) {
    zuv::StatusOr<kit::Items> answer = dev_.Ask(kit::Op::kFiscalCounter, {kit::Int(id)});
    if (!answer.ok()) return answer.status();
    const std::string text = kit::AsText(*answer, 1);
    const std::optional<std::int64_t> n = ItalianDecimal(text, decimals);
    if (!n)
      return Status::Corrupt("the register on " + link_.portName + " gave counter " + std::to_string(id) + " as \"" + text + "\"");
    *value = *n;
    return Status::Ok();
  }

  const ReceiptLink& link_;
  std::int64_t seq_;
  platform::MessageLoop& loop_;
  kit::PortakDev dev_;
  std::shared_ptr<kit::OnceJournal> journal_;
  std::optional<kit::PortakDev::Act> act_;
  std::shared_ptr<ReceiptDevice> device_;
  std::optional<control::CorvixCtl> ctl_;
  std::string failure_;
};

void End(ReceiptProgress& p, const SaveProgress& save, const char* state, std::string reason) {
  p.state = state;
  p.reason = std::move(reason);
  save(p);
}

// With the line open and the receipt's lost step resolved: settles from what the register
// shows. A document open is annulled (its payments voided first when it has any, a line sold
// first when it has none, as the register annuls only a document with lines); none open
// and the day's count moved on by one means the receipt was booked.
void Resolve(Session& s, const ReceiptRequest& request, ReceiptProgress& p, const SaveProgress& save, const std::string& why) {
  zuv::StatusOr<bool> open = s.DocumentOpen();
  if (!open.ok()) return End(p, save, "unsettled", why + "; the register cannot be asked now: " + open.status().message());
  if (*open) {
    std::int32_t code = s.Call([](control::CorvixCtl& c) { return c.App_Correzione(2); });
    if (!s.failed() && code == 10) {
      // Payments hold the document: void them, last first (one not made is answered 13).
      for (auto it = request.payments.rbegin(); it != request.payments.rend() && !s.failed(); ++it) {
        const ReceiptPayment& pay = *it;
        s.Call([&](control::CorvixCtl& c) {
          return c.App_AnnulloPagamento(static_cast<std::int16_t>(pay.type), static_cast<std::int16_t>(pay.number), "",
                                        pay.amount);
        });
      }
      if (!s.failed()) code = s.Call([](control::CorvixCtl& c) { return c.App_Correzione(2); });
    }
    if (!s.failed() && code == 13) {
      // A document without lines cannot be annulled: it takes a line first, the first of the
      // receipt's that the register accepts, else one of its first departments at its price.
      bool sold = false;
      for (std::size_t i = 0; i < request.lines.size() && !sold && !s.failed(); ++i) {
        const ReceiptLine& l = request.lines[i];
        sold = s.Call([&](control::CorvixCtl& c) {
                 return c.App_Vendita(std::to_string(static_cast<int>(l.kind)), "", l.item, "", "0", l.description,
                                      l.price, l.quantity, "", "", "", "", "");
               }) == 0;
      }
      for (int department = 1; department <= 9 && !sold && !s.failed(); ++department)
        sold = s.Call([&](control::CorvixCtl& c) {
                 return c.App_Vendita("1", "", std::to_string(department), "", "0", "", "", "", "", "", "", "", "");
               }) == 0;
      if (!s.failed()) code = s.Call([](control::CorvixCtl& c) { return c.App_Correzione(2); });
    }
    if (s.failed()) return End(p, save, "unsettled", why + "; the annulment did not get through: " + s.failure());
    open = s.DocumentOpen();
    if (!open.ok()) return End(p, save, "unsettled", why + "; the register cannot be asked now: " + open.status().message());
    if (*open) return End(p, save, "unsettled", why + "; the register keeps the receipt open: annulment " + Answered(code));
    s.Done();
    return End(p, save, "annulled", why);
  }
  zuv::StatusOr<Session::Counts> now = s.Count();
  if (!now.ok()) return End(p, save, "unsettled", why + "; the register cannot be asked now: " + now.status().message());
  // Only this receipt moves the counts while it is under way; a Z report run since resets the
  // day's count, but not the grand total (a receipt reaches its payments only with its total).
  const std::optional<std::int64_t> total = ItalianDecimal(p.total, 2);
  const bool booked = now->closures == p.closuresBefore
                          ? now->receipts == p.receiptsBefore + 1
                          : total && *total > 0 && now->grandTotal == p.grandTotalBefore + *total;
  s.Done();
  if (p.receiptsBefore >= 0 && booked) {
    p.number = now->closures == p.closuresBefore ? now->receipts : 0;
    // The last payment's answer may be the step that was lost: its change is what was paid over.
    if (p.change.empty() && total) {
      std::int64_t paid = 0;
      for (const ReceiptPayment& pay : request.payments) paid += pay.amount.empty() ? 0 : *ItalianDecimal(pay.amount, 2);
      p.change = AmountText(paid > *total ? paid - *total : 0);
    }
    p.reason.clear();
    p.state = "booked";
    return save(p);
  }
  End(p, save, p.opened ? "annulled" : "failed", why);
}

}  // namespace

std::string ReceiptActName(std::int64_t seq) { return "RECEIPT-" + std::to_string(seq); }

std::string ReceiptProgress::ToJson() const {
  json j = {{"state", state},       {"open_sent", openSent},       {"opened", opened},
            {"receipts_before", receiptsBefore}, {"closures_before", closuresBefore},
            {"grand_total_before", grandTotalBefore}, {"lines", lineCodes}, {"adjustments", adjustmentCodes},
            {"payments", paymentCodes}, {"total", total},          {"change", change},
            {"number", number},     {"reason", reason}};
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

ReceiptProgress ReceiptProgress::FromJson(const std::string& text) {
  ReceiptProgress p;
  if (text.empty()) return p;
  try {
    const json j = json::parse(text);
    p.state = j.at("state").get<std::string>();
    p.openSent = j.at("open_sent").get<bool>();
    p.opened = j.at("opened").get<bool>();
    p.receiptsBefore = j.at("receipts_before").get<std::int64_t>();
    p.closuresBefore = j.value("closures_before", std::int64_t{-1});
    p.grandTotalBefore = j.value("grand_total_before", std::int64_t{-1});
    p.lineCodes = j.at("lines").get<std::vector<int>>();
    p.adjustmentCodes = j.at("adjustments").get<std::vector<int>>();
    p.paymentCodes = j.at("payments").get<std::vector<int>>();
    p.total = j.at("total").get<std::string>();
    p.change = j.at("change").get<std::string>();
    p.number = j.at("number").get<std::int64_t>();
    p.reason = j.at("reason").get<std::string>();
  } catch (const json::exception&) {
    return ReceiptProgress{};
  }
  return p;
}

void SettleReceipt(const ReceiptLink& link, std::int64_t seq, const ReceiptRequest& request, ReceiptProgress& p,
                   const SaveProgress& save, const std::string& why) {
  if (!p.openSent) return End(p, save, "failed", why + "; nothing of the receipt reached the register");
  Session s(link, seq);
  const zuv::Status opened = s.Open();
  if (!opened.ok()) return End(p, save, "unsettled", why + "; " + opened.message());
  Resolve(s, request, p, save, why);
}

void RunReceipt(const ReceiptLink& link, std::int64_t seq, const ReceiptRequest& r, ReceiptProgress& p,
                const SaveProgress& save) {
  p.state = "running";
  save(p);
  std::optional<Session> s;
  s.emplace(link, seq);
  const zuv::Status opened = s->Open();
  if (!opened.ok()) return End(p, save, "failed", opened.message());
  zuv::StatusOr<Session::Counts> before = s->Count();
  if (!before.ok()) return End(p, save, "failed", "the register on " + link.portName + ": " + before.status().message());
  p.receiptsBefore = before->receipts;
  p.closuresBefore = before->closures;
  p.grandTotalBefore = before->grandTotal;

  // A step the line lost: the receipt is settled on a new line, never continued.
  auto lineFailed = [&](const std::string& step) {
    const std::string why = "the line failed at " + step + " (" + s->failure() + ")";
    s.reset();
    SettleReceipt(link, seq, r, p, save, why);
  };
  auto annul = [&](const std::string& why) {
    save(p);
    Resolve(*s, r, p, save, why);
    if (p.state != "unsettled") return;
    // The line failed under the annulment: once more on a new one.
    s.reset();
    SettleReceipt(link, seq, r, p, save, why);
  };

  if (r.operatorId) {
    const std::int32_t code = s->Call([&](control::CorvixCtl& c) {
      return c.App_Operatore(static_cast<std::int16_t>(*r.operatorId), link.operatorPassword);
    });
    if (s->failed()) return End(p, save, "failed", "the line failed at the operator (" + s->failure() + ")");
    if (code != 0) return End(p, save, "failed", "operator " + std::to_string(*r.operatorId) + ": " + Answered(code));
  }

  p.openSent = true;
  save(p);
  std::int32_t code = s->Call([](control::CorvixCtl& c) { return c.App_AperturaScontrino(0, "", ""); });
  if (s->failed()) return lineFailed("the opening");
  if (code != 0) {
    // Nothing of this receipt is open: a document the register holds is not ours to cancel.
    p.openSent = false;
    return End(p, save, "failed", "the receipt was not opened: " + Answered(code));
  }
  p.opened = true;
  save(p);

  if (!r.fiscalCode.empty()) {
    code = s->Call([&](control::CorvixCtl& c) { return c.App_CodiceFiscale(r.fiscalCode); });
    if (s->failed()) return lineFailed("the fiscal code");
    if (code != 0) return annul("fiscal code: " + Answered(code));
  }
  for (std::size_t i = 0; i < r.lines.size(); ++i) {
    const ReceiptLine& l = r.lines[i];
    code = s->Call([&](control::CorvixCtl& c) {
      return c.App_Vendita(std::to_string(static_cast<int>(l.kind)), "", l.item, "", "0", l.description, l.price,
                           l.quantity, "", "", "", "", "");
    });
    if (s->failed()) return lineFailed("line " + std::to_string(i + 1));
    p.lineCodes.push_back(code);
    if (code != 0) return annul("line " + std::to_string(i + 1) + ": " + Answered(code));
    save(p);
  }
  for (std::size_t i = 0; i < r.adjustments.size(); ++i) {
    const ReceiptAdjustment& a = r.adjustments[i];
    const std::int16_t type = a.discount ? (a.amount.empty() ? 3 : 1) : (a.amount.empty() ? 4 : 2);
    code = s->Call([&](control::CorvixCtl& c) {
      return c.App_ScontoMaggiorazione(type, 0, "", a.amount.empty() ? a.percent : a.amount);
    });
    if (s->failed()) return lineFailed("adjustment " + std::to_string(i + 1));
    p.adjustmentCodes.push_back(code);
    if (code != 0) return annul("adjustment " + std::to_string(i + 1) + ": " + Answered(code));
    save(p);
  }
  code = s->Call([](control::CorvixCtl& c) { return c.App_SubTotale(); });
  if (s->failed()) return lineFailed("the subtotal");
  if (code != 0) return annul("subtotal: " + Answered(code));
  p.total = s->Field(2);
  const std::optional<std::int64_t> total = ItalianDecimal(p.total, 2);
  if (!total) return annul("the register gave the subtotal \"" + p.total + "\"");
  // The payments must close the receipt with the last one, not before it.
  std::int64_t before_last = 0;
  for (std::size_t i = 0; i + 1 < r.payments.size(); ++i) before_last += *ItalianDecimal(r.payments[i].amount, 2);
  const std::string& last = r.payments.back().amount;
  const std::int64_t paid = before_last + (last.empty() ? *total : *ItalianDecimal(last, 2));
  if (paid < *total)
    return annul("the payments (" + AmountText(paid) + ") do not cover the total (" + p.total + ")");
  if (r.payments.size() > 1 && before_last >= *total)
    return annul("the payments before the last (" + AmountText(before_last) + ") already cover the total (" + p.total + ")");
  save(p);
  for (std::size_t i = 0; i < r.payments.size(); ++i) {
    const ReceiptPayment& pay = r.payments[i];
    code = s->Call([&](control::CorvixCtl& c) {
      return c.App_Pagamento(static_cast<std::int16_t>(pay.type), static_cast<std::int16_t>(pay.number), "", pay.amount);
    });
    if (s->failed()) return lineFailed("payment " + std::to_string(i + 1));
    p.paymentCodes.push_back(code);
    if (code != 0) return annul("payment " + std::to_string(i + 1) + ": " + Answered(code));
    if (i + 1 == r.payments.size()) p.change = s->Field(2);
    save(p);
  }
  // The last payment closed the receipt: the day's count tells its number.
  zuv::StatusOr<Session::Counts> after = s->Count();
  if (!after.ok()) {
    s.reset();
    return SettleReceipt(link, seq, r, p, save, "the receipt count could not be read after the last payment");
  }
  if (after->receipts != p.receiptsBefore + 1) return annul("the register did not close the receipt with the last payment");
  s->Done();
  p.number = after->receipts;
  p.state = "booked";
  save(p);
}

}  // namespace zuv::service
