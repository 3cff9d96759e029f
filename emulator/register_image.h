#pragma once
// The state of an emulated register, loaded from and saved to a JSON image
// (docs/register-image.md). Amounts are held in cents, quantities in thousandths, VAT rates in
// hundredths of a percent; texts in the register's code page (Windows-1252), converted from and
// to UTF-8 at the JSON boundary.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kit/once_ledger.h"

namespace zuv::emulator {

struct Totals {
  std::int64_t quantity = 0;  // thousandths of a unit
  std::int64_t amount = 0;    // cents
};

struct Department {
  std::string description;
  std::array<std::int64_t, 3> prices{};  // cents, price levels 1 to 3
  int vat_code = 0;
  int group = 0;
  Totals totals;
};

struct Plu {
  std::string description;
  std::array<std::int64_t, 3> prices{};
  int vat_code = 0;
  int department = 0;
  Totals totals;
};

struct Article {
  std::string barcode;
  int barcode_type = 1;
  std::string description;
  int department = 0;
  std::array<std::int64_t, 3> prices{};
  int single_item = 0;
  Totals totals;
};

struct VatRate {
  std::string description;
  std::int64_t rate = 0;   // hundredths of a percent: 2200 is 22,00 %
  std::int64_t total = 0;  // cents sold at this rate
};

enum class PaymentKind { kCollected, kNotCollected, kBankTransfer };

struct PaymentEntry {
  std::string description;  // empty: the payment's description
  std::int64_t count = 0;
  std::int64_t amount = 0;  // cents
};

struct Payment {
  std::string description;
  PaymentKind kind = PaymentKind::kCollected;
  std::array<PaymentEntry, 8> entries{};
};

enum class DocKind { kFiscal, kInvoice, kNonFiscal, kXReport, kZReport };
// Receipts and invoices: they move the fiscal totals and come in the journal's first pass.
inline bool IsFiscal(DocKind kind) { return kind == DocKind::kFiscal || kind == DocKind::kInvoice; }

struct JournalDoc {
  int date = 0;      // YYYYMMDD
  int closure = 0;   // number of the Z period the document belongs to
  int number = 0;    // document number within the period
  DocKind kind = DocKind::kFiscal;
  std::vector<std::string> lines;
};

struct Counters {
  std::int64_t daily_collected = 0;        // cents, counter 20
  std::int64_t daily_not_collected = 0;    // 21
  std::int64_t daily_bank_transfer = 0;    // 22
  std::int64_t daily_voids = 0;            // 24
  std::int64_t daily_returns = 0;          // 33
  std::int64_t daily_discounts = 0;        // 26
  std::int64_t daily_surcharges = 0;       // 28
  std::int64_t fiscal_receipts = 0;        // count, 30 (daily)
  std::int64_t non_fiscal_receipts = 0;    // count, 31 (daily)
  std::int64_t fiscal_memory_reports = 0;  // count, 32
  std::int64_t closures = 0;               // count, 40
  std::int64_t grand_total = 0;            // cents, 42
  std::int64_t invoices_and_receipts = 0;        // count, 43 (daily)
  std::int64_t invoices_and_receipts_total = 0;  // cents, 44 (daily)
  std::int64_t resets = 0;                 // count, 45
};

struct Status {
  bool closure_required = false;         // a Z report is due: sales are refused
  bool fiscal_memory_near_full = false;
  bool paper_near_end = false;
  bool paper_out = false;                // printing commands are refused until a restart
  bool journal_near_full = false;
};

struct Presets {
  std::map<int, std::string> flags, numeric, totalizers, descriptors, dates;
};

inline constexpr int kKeysPerPage = 48;
// The longest description the register keeps (items, VAT rates, payments, descriptors), and the
// width of a row of its operator display, in characters of its code page.
inline constexpr std::size_t kDescriptionWidth = 24;
inline constexpr std::size_t kDisplayWidth = 16;

struct Keyboard {
  int type = 1;
  std::array<std::array<std::string, kKeysPerPage>, 2> pages;  // key codes of pages 1 and 2
};

template <typename Record>
struct NumberedTable {
  int size = 0;                     // positions 1..size
  std::map<int, Record> records;    // programmed positions
};

struct ArticleTable {
  int size = 0;                     // capacity
  std::vector<Article> records;     // in the register's order
};

struct RegisterImage {
  std::string serial_number;
  std::string model;
  std::string application_version;
  std::string key_position = "REG";  // OFF, REG, X, Z, PRG
  std::optional<int> date;           // YYYYMMDD; absent: the machine's date
  Status status;
  Counters counters;
  int document_number = 0;           // last document number of the current period
  NumberedTable<Department> departments;
  NumberedTable<Plu> plus;
  ArticleTable articles;
  NumberedTable<VatRate> vat_rates;
  NumberedTable<Payment> payments;
  std::vector<JournalDoc> journal;
  Presets presets;
  Keyboard keyboard;
  std::array<std::string, 2> display;
  bool multiple_receipt = false;
  // What the register executed for the clients of the link's exactly-once extension (saved
  // under "link_clients"; absent in images from before it).
  kit::OnceLedger once;
};

// Reads an image. On a problem returns nothing and sets *error to "<name>: <field path>:
// <what is wrong>", for example "default.json: departments.records[2].vat_code: expected an
// integer". name is the file name used in messages. Refuses what the register cannot hold
// rather than adjusting it: a key given twice in one object, an amount with fractions of a cent,
// a text longer than its field, a value out of its range.
std::optional<RegisterImage> ParseImage(const std::string& json_text, const std::string& name, std::string* error);
// LoadImage refuses a folder and a file larger than kMaxImageBytes, naming the path.
inline constexpr std::size_t kMaxImageBytes = 8 * 1024 * 1024;
std::optional<RegisterImage> LoadImage(const std::string& path, std::string* error);

std::string ImageToJson(const RegisterImage& image);
// Writes through a temporary file and a rename, so an interrupted save keeps the old image.
bool SaveImage(const RegisterImage& image, const std::string& path, std::string* error);

// The image built into the program (emulator/images/default.json at build time).
const std::string& DefaultImageJson();

const char* DocKindName(DocKind kind);

}  // namespace zuv::emulator
