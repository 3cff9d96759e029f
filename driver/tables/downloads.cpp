// The downloads (departments, internal PLUs, articles) and the plain reads (VAT rates, payments).
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/regional.h"
#include "driver/device/procedure_session.h"
#include "driver/tables/table_texts.h"
#include "driver/tables/tables.h"
#include "kit/components/kit_codes.h"

namespace zuv::driver::tables {
namespace {

using device::DriverContext;
using device::ProcedureSession;

// A totals text of the register formatted with pattern; an empty text gives empty_text.
// Nothing when the text is not a number.
std::optional<std::string> Formatted(const std::string& text, std::string_view pattern, const char* empty_text) {
  if (text.empty()) return std::string(empty_text);
  std::optional<double> v = regional::Parse(text);
  if (!v) return std::nullopt;
  return regional::Format(*v, pattern);
}

// A text of the register as a field of a "|" file: a "|" would move every later field and a line
// end would split the record, so "|" becomes "/" and CR and LF become blanks.
std::string Field(std::string text) {
  for (char& c : text) {
    if (c == '|') c = '/';
    else if (c == '\r' || c == '\n') c = ' ';
  }
  return text;
}

std::unique_ptr<platform::TextWriter> OpenOutput(const DriverContext& ctx, const std::string& path, bool append) {
  std::string error;
  return platform::ValueOrError(ctx.files.OpenWrite(path, append ? platform::WriteMode::kAppend : platform::WriteMode::kTruncate), &error);
}

// A table read by record number, in two parts: the description, then the totals.
struct NumberedDownload {
  const char* start_text;
  const char* end_text;
  const char* data_code;
  const char* label;
  std::int32_t function_code;
  std::int16_t final_word;
  zuv::StatusOr<kit::TableInfo> (*table_info)(kit::LedrinCtl&);
  zuv::Status (*read)(kit::LedrinCtl&, kit::DbReadRequest&);
  const std::string& (*description)(const kit::LedrinCtl&);
  const kit::TotalsEntry& (*totals)(const kit::LedrinCtl&);
  zuv::Status (*clear_totals)(kit::LedrinCtl&);
};

const NumberedDownload kDepartments = {
    "DOWNL. REPARTI  ",
    "DOWNL. REPART.OK",
    "41",
    "TOT. REPARTO N.",
    3213,
    0,
    [](kit::LedrinCtl& db) { return db.DepartmentTableInfo(); },
    [](kit::LedrinCtl& db, kit::DbReadRequest& q) { return db.DbDepartmentRequest(q); },
    [](const kit::LedrinCtl& db) -> const std::string& { return db.DepartmentRecord().Description; },
    [](const kit::LedrinCtl& db) -> const kit::TotalsEntry& { return db.DepartmentRecord().Totals; },
    [](kit::LedrinCtl& db) { return db.DbClearDepartmentTotals(2); },
};

const NumberedDownload kPlus = {
    "DOWNL. PLU INT. ",
    "DOWNL. PLUINT OK",
    "43",
    "TOT. PLU_INT N.",
    3013,
    2,
    [](kit::LedrinCtl& db) { return db.PluTableInfo(); },
    [](kit::LedrinCtl& db, kit::DbReadRequest& q) { return db.DbPluRequest(q); },
    [](const kit::LedrinCtl& db) -> const std::string& { return db.PluRecord().Description; },
    [](const kit::LedrinCtl& db) -> const kit::TotalsEntry& { return db.PluRecord().Totals; },
    [](kit::LedrinCtl& db) { return db.DbClearPluTotals(2); },
};

constexpr const char* kNumberedHeader = "DataCode|DataDescription|Description|Quantity|Sold|Index";
constexpr const char* kArticleHeader = "DataCode|DataDescription|Quantity|Sold|Barcode";

// A request that never reached the register (link down, not attached): the record behind it was
// not read, which is not the same as a position the register refuses to read.
bool NotReached(const zuv::Status& status) { return !status.ok() && status.code() != zuv::StatusCode::kRefused; }

// A register that left this many requests in a row unanswered has gone: the download stops
// instead of asking every remaining record of the table, each after a full wait.
constexpr int kUnreachedRequestsToStop = 3;

// The run of one download: `complete` stays true while every record read reached the file.
bool RunNumbered(const DriverContext& ctx, const NumberedDownload& t, const std::string& path, bool append) {
  ProcedureSession session(ctx);
  if (!session.OpenLineAndAttachDb().ok()) return false;
  kit::LedrinCtl& db = session.db();
  session.OpenDisplay(t.start_text, kInProgress);

  bool complete = true;
  std::unique_ptr<platform::TextWriter> out = OpenOutput(ctx, path, append);
  if (!out) complete = false;
  const zuv::StatusOr<kit::TableInfo> info = t.table_info(db);
  if (!info.ok()) complete = false;
  const long n_max = info.ok() ? info->RecordCount : 0;
  if (out && !out->WriteLine(kNumberedHeader)) complete = false;

  long counter = 0;
  int unreached = 0;  // requests in a row that did not reach the register
  for (long n = 1; n <= n_max && unreached < kUnreachedRequestsToStop; ++n) {
    std::string description;  // of this record only: never one carried over from another
    for (std::int16_t part = 1; part <= 2 && unreached < kUnreachedRequestsToStop; ++part) {
      kit::DbReadRequest q;
      q.FunctionCode = t.function_code;
      q.Word = 1;
      q.Number = static_cast<std::int16_t>(n);
      q.Part = part;
      q.FinalWord = t.final_word;
      const zuv::Status read = t.read(db, q);
      unreached = NotReached(read) ? unreached + 1 : 0;
      if (NotReached(read)) complete = false;
      if (!read.ok()) continue;
      if (part == 1) {
        description = Field(t.description(db));
        continue;
      }
      const kit::TotalsEntry& totals = t.totals(db);
      std::optional<std::string> quantity = Formatted(totals.Quantity, "0.000", "0,000");
      std::optional<std::string> amount = Formatted(totals.Amount, "0.00", "0,00");
      if (!quantity || !amount) {  // this record cannot be written: it alone is dropped
        complete = false;
        continue;
      }
      std::string line = std::string(t.data_code) + "|" + t.label + std::to_string(n) + "|" + description + "|" +
                         *quantity + "|" + *amount + "|" + std::to_string(n);
      if (!out || !out->WriteLine(line)) complete = false;
    }
    ++counter;
    if (counter % 20 == 0) session.Show("Ricevuti:   " + Counter(counter, 4), 2);
    session.Progress(counter);
  }
  if (unreached >= kUnreachedRequestsToStop) session.LineLost();
  session.FinishProgress(counter);
  if (out && !out->Close()) complete = false;

  // The totals go only once they are safely in the file.
  if (complete)
    zuv::IgnoreError(t.clear_totals(db), "the totals stay on the register until the next download",
                     session.trace());
  session.DetachDb();
  session.CloseDisplay(t.end_text, "TOTALE RX:  " + Counter(counter, 4));
  return complete;
}

// The barcode of an ArticleText "description;barcode": what follows the last ";" (a description
// may hold one). Nothing when there is no ";".
std::optional<std::string> BarcodeOf(const std::string& text) {
  std::size_t semi = text.rfind(';');
  if (semi == std::string::npos) return std::nullopt;
  return text.substr(semi + 1);
}

}  // namespace

bool ReadDepartmentsData(const DriverContext& ctx, const std::string& filePath, bool InAppend) {
  return RunNumbered(ctx, kDepartments, filePath, InAppend);
}

bool ReadPluData(const DriverContext& ctx, const std::string& filePath, bool InAppend) {
  return RunNumbered(ctx, kPlus, filePath, InAppend);
}

bool ExecuteDownloadArticlesFileFromEcr(const DriverContext& ctx, const std::string& /*EcrNum*/, bool InAppend) {
  ProcedureSession session(ctx);
  if (!session.OpenLineAndAttachDb().ok()) return false;
  kit::LedrinCtl& db = session.db();
  session.OpenDisplay("DOWNL. ARTICOLI ", kInProgress);

  bool complete = true;
  std::unique_ptr<platform::TextWriter> out = OpenOutput(ctx, ctx.settings.ArticlesDataFilePath, InAppend);
  if (!out) complete = false;
  if (out && !out->WriteLine(kArticleHeader)) complete = false;

  kit::ArticleRequest first;
  first.FunctionCode = 3113;
  first.Word = 1;
  first.Key = std::string(13, ' ');
  first.FinalWord1 = 2;
  first.FinalWord2 = 2;
  if (NotReached(db.DbArticleRequest(first))) complete = false;

  long counter = 0;
  for (;;) {
    kit::ArticleRequest q;
    q.FunctionCode = 3113;
    q.Word = 0;
    // The eleven texts after the key: "", "", "", "", "", "0", "0", "0", "0", "", "".
    q.Key = "0";
    q.Amount2 = "0";
    q.Price3 = "0";
    q.SingleItem = "0";
    q.Spare1 = "0";
    const zuv::Status read = db.DbArticleRequest(q);
    if (!read.ok()) {  // the end of the table, or the register stopped answering
      if (NotReached(read)) complete = false;
      break;
    }
    ++counter;
    if (counter % 20 == 0) session.Show("Ricevuti:  " + Counter(counter, 5), 2);
    session.Progress(counter);
    std::string text = db.ArticleText();
    if (text.empty()) text = "0;0";
    const kit::TotalsEntry& totals = db.ArticleRecord().Totals;
    std::optional<std::string> quantity = Formatted(totals.Quantity, "0.000", "0,000");
    std::optional<std::string> amount = Formatted(totals.Amount, "0.00", "0,00");
    std::optional<std::string> barcode = BarcodeOf(Field(text));
    if (!quantity || !amount || !barcode) {
      complete = false;
      continue;
    }
    if (!out || !out->WriteLine("42|TOT. PLU_BCR |" + *quantity + "|" + *amount + "|" + *barcode)) complete = false;
  }
  session.FinishProgress(counter);
  if (out && !out->Close()) complete = false;

  if (complete)
    zuv::IgnoreError(db.DbClearArticleTotals(2), "the totals stay on the register until the next download",
                     session.trace());
  session.DetachDb();
  session.CloseDisplay("DOWNL. ARTIC. OK", "TOTALE RX:  " + Counter(counter, 4));
  return complete;
}

// --- VAT rates and payments: no display, no clearing, the register's texts unchanged; any
// failure ends the read with false. ---

namespace {

// A read: OK read, the register's refusal skips the part (false), a request that did not reach
// the register stops the read.
zuv::StatusOr<bool> Readable(const zuv::Status& read) {
  if (NotReached(read)) return read;
  return read.ok();
}

zuv::Status Write(platform::TextWriter& out, const std::string& line) {
  if (out.WriteLine(line)) return zuv::Status::Ok();
  return zuv::Status::IoError(out.error().empty() ? "a line was not written" : out.error());
}

template <typename Body>
bool RunRead(const DriverContext& ctx, const std::string& path, bool append, Body body) {
  ProcedureSession session(ctx);
  if (!session.OpenLineAndAttachDb().ok()) return false;
  std::unique_ptr<platform::TextWriter> out = OpenOutput(ctx, path, append);
  if (!out) return false;
  zuv::Status read = body(session.db(), *out);
  if (!out->Close() && read.ok()) read = zuv::Status::IoError(path + ": not closed");
  return session.Finish(read);
}

}  // namespace

bool ReadVATData(const DriverContext& ctx, const std::string& filePath, bool InAppend) {
  return RunRead(ctx, filePath, InAppend, [](kit::LedrinCtl& db, platform::TextWriter& out) -> zuv::Status {
    const zuv::StatusOr<kit::TableInfo> info = db.VatTableInfo();
    if (!info.ok()) return info.status();
    const long n_max = info->RecordCount;
    ZUV_RETURN_IF_ERROR(Write(out, "DataCode|DataDescription|Description|Value|Sold|Index"));
    for (long i = 1; i <= n_max; ++i) {
      std::string description, value;  // of this rate only
      for (std::int16_t part = 1; part <= 2; ++part) {
        kit::DbReadRequest q{3413, 1, static_cast<std::int16_t>(i), part, 1};
        const zuv::StatusOr<bool> readable = Readable(db.DbVatRequest(q));
        if (!readable.ok()) return readable.status();
        if (!*readable) continue;
        const kit::VatData& r = db.VatRecord();
        if (part == 1) {
          description = Field(r.Description);
          value = Field(r.Value);
          continue;
        }
        std::string total = r.Total.empty() ? "0,00" : Field(r.Total);
        ZUV_RETURN_IF_ERROR(Write(out, "40|TOT. IVA " + std::to_string(i) + "|" + description + "|" + value + "|" +
                                           total + "|" + std::to_string(i)));
      }
    }
    return zuv::Status::Ok();
  });
}

bool ReadPaymentsData(const DriverContext& ctx, const std::string& filePath, bool InAppend) {
  return RunRead(ctx, filePath, InAppend, [](kit::LedrinCtl& db, platform::TextWriter& out) -> zuv::Status {
    const zuv::StatusOr<kit::TableInfo> info = db.PaymentTableInfo();
    if (!info.ok()) return info.status();
    const long n_max = info->RecordCount;
    ZUV_RETURN_IF_ERROR(Write(out, "DataCode|DataDescription|Description|Value|Sold|Index|SubIndex"));
    for (long k = 1; k <= n_max; ++k) {
      for (std::int16_t s = 1; s <= 8; ++s) {
        std::string description;  // of this sub-entry only
        for (std::int16_t part = 1; part <= 2; ++part) {
          kit::DbReadRequest q{3313, s, static_cast<std::int16_t>(k), part, 0};
          const zuv::StatusOr<bool> readable = Readable(db.DbPaymentRequest(q));
          if (!readable.ok()) return readable.status();
          if (!*readable) continue;
          const kit::PaymentData& r = db.PaymentRecord();
          if (part == 1) {
            description = Field(r.Description);
            continue;
          }
          std::string count = r.Count.empty() ? "0,000" : Field(r.Count);
          std::string amount = r.Amount.empty() ? "0,00" : Field(r.Amount);
          ZUV_RETURN_IF_ERROR(Write(out, "20|TOT.PAG.N." + std::to_string(k) + "-" + std::to_string(s) + "|" +
                                             description + "|" + count + "|" + amount + "|" + std::to_string(k) + "|" +
                                             std::to_string(s)));
        }
      }
    }
    return zuv::Status::Ok();
  });
}

bool ReadOperatorsData(const DriverContext& /*ctx*/, const std::string& /*filePath*/, bool /*InAppend*/) {
  return false;
}

bool ReadAllData(const DriverContext& /*ctx*/, bool /*Dinamici*/, bool /*Statici*/, bool /*InAppend*/) { return false; }

}  // namespace zuv::driver::tables
