#pragma once
// Payloads of the register link (docs/link-protocol.md): every request is an operation byte
// followed by items; every answer is items whose first is the result code; every event is an
// event byte followed by items. An item is an integer or a text:
//
//   0x00..0x7F  the integer 0..127, in this one byte
//   0x80..0xBF  a text of 0..63 bytes, which follow
//   0xC0        an integer, zigzag varint (LEB128) follows
//   0xC1        a text, varint length and the bytes follow
//   0xC2..0xFF  not used (the payload is refused)
//
// Texts carry the register's bytes (Windows-1252) unchanged.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zuv::kit {

// Operations a client asks of the register.
enum class Op : std::uint8_t {
  kAttach = 0x01,            // [component]                          -> [code]
  kDetach = 0x02,            // [component]                          -> [code]
  kSerialNumber = 0x10,      // []                                   -> [code, serial]
  kFiscalCounter = 0x11,     // [counter id]                         -> [code, value]
  kFiscalClosure = 0x12,     // []                                   -> [code]
  kFiscalClosureEnd = 0x13,  // []                                   -> [code]
  kJournalStatus = 0x14,     // []                                   -> [code, text]
  kJournalRequest = 0x15,    // [date from, number from, date to, number to, pass, receipt from, receipt to] -> [code]
  kJournalNext = 0x16,       // []                                   -> [code, more, line...]
  kJournalAbort = 0x17,      // []                                   -> [code]
  kFiscalCounters = 0x18,    // [counter id...]                      -> [code, block]: block reads
  kDbRequest = 0x20,         // [table, request record items...]     -> [code, data record items...]
  kDbTableInfo = 0x21,       // [table]                              -> [code, size, used]
  kDbClearTotals = 0x22,     // [table, kind]                        -> [code]
  kDbRequest2 = 0x23,        // [table, table info items...]         -> [code]
  kDbBlockRead = 0x24,       // [table, from, to, request record...] -> [code, block]: block reads
  kDisplayText = 0x30,       // [row, text]                          -> [code]
  kAppFrame = 0x40,          // [request frame]                      -> [code, response frame]
};

// The kit component an attach names.
enum class Component : std::uint8_t { kFiscal = 1, kDatabase = 2, kDisplay = 3 };

// The register database's tables.
enum class Table : std::uint8_t { kDepartments = 1, kPlus = 2, kArticles = 3, kVatRates = 4, kPayments = 5 };

// Unsolicited messages from the register.
enum class EventKind : std::uint8_t {
  kAppFrame = 0x01,  // [channel, frame]: an unsolicited application frame
};

using Item = std::variant<std::int64_t, std::string>;
using Items = std::vector<Item>;

inline Item Int(std::int64_t v) { return Item(v); }
inline Item Text(std::string v) { return Item(std::move(v)); }

// Appends the encoding of items to *out.
void EncodeItems(const Items& items, std::string* out);

// Reads items from bytes. Nothing when the bytes are not a well-formed item sequence (unknown
// tag, a varint or text that runs past the end, an integer that does not fit 64 bits).
std::optional<Items> DecodeItems(std::string_view bytes);

struct Message {
  std::uint8_t head = 0;  // the Op of a request, the EventKind of an event
  Items items;
};

std::string EncodeMessage(std::uint8_t head, const Items& items);
inline std::string EncodeRequest(Op op, const Items& items) { return EncodeMessage(static_cast<std::uint8_t>(op), items); }
// Nothing for an empty payload or malformed items.
std::optional<Message> DecodeMessage(std::string_view payload);

std::string EncodeAnswer(const Items& items);
inline std::optional<Items> DecodeAnswer(std::string_view payload) { return DecodeItems(payload); }

// Typed reads of an item sequence: nothing when the item is absent or of the other type.
std::optional<std::int64_t> IntAt(const Items& items, std::size_t i);
std::optional<std::string> TextAt(const Items& items, std::size_t i);
// The item's text, or the decimal text of an integer, or "" when absent.
std::string AsText(const Items& items, std::size_t i);

// Readable form for logs and test failures: [3213, 1, 7, "SURGELATI"].
std::string Describe(const Items& items);

}  // namespace zuv::kit
