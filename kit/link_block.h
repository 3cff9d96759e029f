#pragma once
// Block reads of the register link (docs/link-protocol.md, "Block reads"): several records of a
// table, or several fiscal counters, in one answer. A register offers them in its CONNECTED
// (ClientSession::blocks_offered); a client uses them only then.
//
//   DB-BLOCK-READ   [table, from, to, most bytes, request record items...] -> [code, block]
//   FISCAL-COUNTERS [counter id...]                             -> [code, block]
//
// The request record is the one a single read of the table sends (link_message.h, "Database
// records"); the register answers, for each position from..to, what that single read would
// answer for it: by record number (departments, PLUs, VAT rates: the number and part 1, 2 set in
// the record), by payment number and sub-entry (payments: position (number - 1) * 8 + sub-entry),
// or by the walk (articles: position = records walked since the start; the register's walk is
// left after the last entry given). The block is a text item in the binary form below.
//
// Block: varint `rest`, varint entry count, then the entries. An entry is one part per part of
// its table (two for numbered tables and payments, one for the article walk and a counter):
//
//   0x00..0x3F   answered 0 with that many fields, which follow
//   0x80         refused: zigzag varint code follows, no fields
//
// A field:
//
//   0x00..0x3F   a text of that many bytes, which follow
//   0x40..0x7F   a numeric text of (byte & 0x3F) characters from "0123456789,.-", two per byte,
//                high nibble first
//   0x80..0xBF   the integer 0..63
//   0xC0         an integer, zigzag varint follows
//   0xC1         a text, varint length and the bytes follow
//   0xC2 i j     the text field i, ";", the text field j (both of this part, neither a join)
//   others       not used: the block is refused
//
// Entries are consecutive positions from `from`. The register ends a block before it would
// pass `most bytes` or the frame bound (the client asks again from the next position), or at the end of
// the table: `rest` 0 means later positions may hold records; any other value is the code a
// read of every position after the last entry (to the table's end) is answered with.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/link_message.h"

namespace zuv::kit {

// What a single read of a position answered: its code and, for 0, the items after it.
struct BlockPart {
  std::int64_t code = 0;
  Items fields;
  bool operator==(const BlockPart&) const = default;
};

struct BlockEntry {
  std::vector<BlockPart> parts;
  bool operator==(const BlockEntry&) const = default;
};

struct Block {
  std::int64_t rest = 0;
  std::vector<BlockEntry> entries;
  bool operator==(const Block&) const = default;
};

// Parts per entry of a table's block: 1 for the article walk, 2 otherwise.
std::size_t BlockParts(Table table);

// Appends one entry's encoding to *out (numeric texts packed, a text that is two other texts of
// its part joined by ";" sent as a join).
void EncodeBlockEntry(const BlockEntry& entry, std::string* out);
// The block from its rest code and already encoded entries.
std::string EncodeBlock(std::int64_t rest, std::size_t count, std::string_view entries);
std::string EncodeBlock(const Block& block);

// Reads a block whose entries have `parts` parts each. Nothing unless the bytes are exactly one
// well-formed block of at most max_entries entries: every length and count is checked against
// the bytes that are there, nothing is trusted.
std::optional<Block> DecodeBlock(std::string_view bytes, std::size_t parts, std::size_t max_entries);

// The most bytes a block may take so that its answer [code, block] fits one frame.
std::size_t MaxBlockBytes();
// The most bytes a block should take on a line of byte_us per byte: about a second of wire
// time (a damaged block costs its whole length again, and the call's bound has room for a few
// such repeats), at least 512, at most MaxBlockBytes.
std::size_t BlockBytesForLine(std::uint32_t byte_us);

}  // namespace zuv::kit
