#pragma once
// What the emulated register does with a request: the kit operations of the link
// (kit/link_message.h) and the application commands 1000-1099 carried in application frames.
// Pure and single-threaded: state in, answers out; time comes from the clock given.
// The behaviour and result codes are described in docs/zuvemu.md. The definitions go by request
// family: register_engine.cpp (kit operations, the day's closure, the journal),
// register_tables.cpp (database records), register_commands.cpp (application commands, status,
// presets, keyboard), register_receipt.cpp (the open document and its closing).
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "emulator/app_frame.h"
#include "emulator/journal_transfer.h"
#include "emulator/register_image.h"
#include "emulator/register_text.h"
#include "emulator/result_codes.h"
#include "emulator/table_requests.h"
#include "kit/link_message.h"
#include "platform/clock.h"

namespace zuv::emulator {

struct EngineOptions {
  bool refuse_attach = false;     // every attach answers kAttachRefused
  bool alternate_54_55 = false;   // every article write answers 54, then 55, then 54, ...
  std::size_t journal_chunk = 480;  // bytes of journal lines per answer
  std::vector<int> missing_counters;  // fiscal counters answered kNotFound
  // JOURNAL-NEXT answers kWrongState from this chunk on, counted over all transfers (-1:
  // never): a register that breaks a transfer off.
  int journal_break_after_chunks = -1;
  // Called with the pass (1 or 2) of every journal request the register takes, before it answers.
  std::function<void(int)> on_journal_request;
  TableFaults table_faults;
  // Block reads (kit/link_block.h) offered and served; off: a register from before them.
  bool block_reads = true;
};

class RegisterEngine {
 public:
  RegisterEngine(RegisterImage image, EngineOptions options, const platform::Clock& clock);

  // A request payload of the link in, its answer payload out. Never fails: a request that
  // cannot be read is answered with kMalformed.
  std::string Execute(std::string_view request);
  kit::Items Execute(kit::Op op, const kit::Items& args);

  // An application request frame in, its response frame (fields) out.
  std::string ExecuteAppFrame(std::string_view frame);

  // True for requests that print at length (reports), which the server announces with
  // WORKING when it simulates print time.
  static bool IsSlow(std::string_view request);

  const RegisterImage& image() const { return img_; }
  RegisterImage& mutable_image() { return img_; }
  bool receipt_open() const { return receipt_.has_value(); }

 private:
  struct Line {
    enum Kind { kSale, kVoid, kReturn, kReturnVoid, kDiscount, kSurcharge } kind = kSale;
    int item_kind = 0;  // 1 department, 2 PLU, 3 article
    std::string key;    // number or barcode
    int department = 0;
    int vat_code = 0;
    std::string description;
    std::int64_t quantity = 0;  // thousandths
    std::int64_t amount = 0;    // cents, as it changes the receipt total
  };
  struct PaymentLine {
    int payment = 0, entry = 0;
    std::int64_t amount = 0;
  };
  struct Receipt {
    DocKind kind = DocKind::kFiscal;
    std::vector<Line> lines;
    std::vector<PaymentLine> payments;
    std::string fiscal_code;
    std::int64_t Total() const;
    std::int64_t Paid() const;
  };

  // Kit operations, the day and the journal (register_engine.cpp).
  kit::Items JournalRequest(const kit::Items& args);
  kit::Items JournalNext();
  kit::Items FiscalCounter(std::int64_t id) const;
  int CloseDay();
  void AddDocument(DocKind kind, std::vector<std::string> lines);
  std::vector<std::string> TotalsReport(const char* title) const;
  int Today() const;

  // Database records (register_tables.cpp).
  kit::Items DbRequest(const kit::Items& args);
  kit::Items DepartmentRequest(const kit::Items& r);
  kit::Items PluRequest(const kit::Items& r);
  kit::Items ArticleRequest(const kit::Items& r);
  kit::Items VatRequest(const kit::Items& r);
  kit::Items PaymentRequest(const kit::Items& r);

  // Block reads (register_blocks.cpp).
  kit::Items BlockRead(const kit::Items& args);
  kit::Items FiscalCounters(const kit::Items& ids);
  int LastBlockPosition(kit::Table table) const;

  // Application commands (register_commands.cpp).
  std::vector<std::string> App(const AppRequest& req);
  std::vector<std::string> AppPreset(const AppRequest& req);
  std::vector<std::string> AppKeyboard(const AppRequest& req);
  std::string InfoA() const;
  std::string InfoB() const;
  std::string InfoC() const;

  // The open document (register_receipt.cpp).
  std::vector<std::string> AppSale(const AppRequest& req, Line::Kind kind);
  std::vector<std::string> AppDiscount(const AppRequest& req, bool is_void);
  std::vector<std::string> AppPayment(const AppRequest& req, bool is_void);
  void CloseReceipt();

  RegisterImage img_;
  EngineOptions options_;
  const platform::Clock& clock_;
  std::optional<Receipt> receipt_;
  bool closure_started_ = false;     // FiscalClosure done, FiscalClosureEnd pending
  std::size_t article_cursor_ = 0;   // next article of the sequential walk
  bool next_write_54_ = true;        // alternate_54_55
  std::optional<JournalTransfer> transfer_;  // the journal transfer in progress
  int journal_chunks_ = 0;                   // JOURNAL-NEXT answered, for journal_break_after_chunks
  int last_command_ = 0;
  int last_command_code_ = 0;
  int operator_ = 1;
};

}  // namespace zuv::emulator
