/*
 * Encodes and decodes the binary block that carries many record reads in one answer. EncodeBlock
 * writes the rest code and the entry count as varints, then the entries from EncodeBlockEntry.
 * Each part there is either a refusal or a field count followed by fields. EncodeField picks the
 * first of these forms that applies: small integer, varint integer, join of two sibling texts,
 * packed digits, or plain text. DecodeBlock walks the same layout through DecodePart and
 * DecodeField, checking every count and length against the bytes left. Joins are resolved only
 * after the whole part is read, because a join may name a later field.
 */
#include "kit/link_block.h"

#include <algorithm>
#include <variant>

#include "kit/link_frame.h"
#include "kit/varint.h"

namespace zuv::kit {
namespace {

// The packing alphabet: a character's index here is its nibble, so nibble values 13 to 15 are
// never valid.
constexpr char kDigits[] = "0123456789,.-";
constexpr std::size_t kDigitCount = 13;
constexpr std::size_t kMaxFields = 0x3F;
constexpr std::uint8_t kRefused = 0x80;
constexpr std::uint8_t kIntTag = 0xC0;
constexpr std::uint8_t kTextTag = 0xC1;
constexpr std::uint8_t kJoinTag = 0xC2;

int DigitIndex(char c) {
  for (std::size_t i = 0; i < kDigitCount; ++i)
    if (kDigits[i] == c) return static_cast<int>(i);
  return -1;
}

bool Numeric(const std::string& text) {
  // Texts of fewer than 3 characters stay plain. Longer ones are capped at 0x3F so the length fits
  // the low six bits of the 0x40 tag.
  if (text.size() < 3 || text.size() > 0x3F) return false;
  for (char c : text)
    if (DigitIndex(c) < 0) return false;
  return true;
}

// The join (i, j) that makes text from two other text fields of the part, if any.
std::optional<std::pair<std::size_t, std::size_t>> JoinOf(const Items& fields, std::size_t self) {
  const auto* text = std::get_if<std::string>(&fields[self]);
  // Only a text containing ';' can be a join. Parts with more than 0xFF fields are skipped,
  // because each index must fit one byte.
  if (!text || text->find(';') == std::string::npos || fields.size() > 0xFF) return std::nullopt;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const auto* a = std::get_if<std::string>(&fields[i]);
    // a must be a different text field that is a prefix of this text and is followed directly by
    // ';'. The first such a in field order wins.
    if (i == self || !a || a->size() + 1 > text->size() || text->compare(0, a->size(), *a) != 0 ||
        (*text)[a->size()] != ';')
      continue;
    for (std::size_t j = 0; j < fields.size(); ++j) {
      const auto* b = std::get_if<std::string>(&fields[j]);
      // b must fill exactly the rest after the ';'. "A;B" beside fields "A" and "C" finds a but no
      // b, so it is sent as plain text.
      if (j == self || !b || a->size() + 1 + b->size() != text->size()) continue;
      if (text->compare(a->size() + 1, std::string::npos, *b) == 0) return std::make_pair(i, j);
    }
  }
  return std::nullopt;
}

void EncodeField(const Items& fields, std::size_t i, std::string* out) {
  const Item& item = fields[i];
  if (const auto* n = std::get_if<std::int64_t>(&item)) {
    // 0..63 fits one byte as 0x80 | n. For example, 5 becomes 0x85. Negative or larger values take
    // the tag and a zigzag varint.
    if (*n >= 0 && *n <= 0x3F) {
      out->push_back(static_cast<char>(0x80 | *n));
    } else {
      out->push_back(static_cast<char>(kIntTag));
      PutVarint(ZigZag(*n), out);
    }
    return;
  }
  const auto& text = std::get<std::string>(item);
  if (auto join = JoinOf(fields, i)) {
    // A join may not name a join: the fields it names are sent as themselves.
    if (!JoinOf(fields, join->first) && !JoinOf(fields, join->second)) {
      out->push_back(static_cast<char>(kJoinTag));
      // The indexes fit a byte because EncodeBlockEntry refuses parts with more than 0x3F fields.
      out->push_back(static_cast<char>(join->first));
      out->push_back(static_cast<char>(join->second));
      return;
    }
  }
  if (Numeric(text)) {
    // Worked example: "1,00" becomes tag 0x44, then '1' and ',' (indexes 1 and 10) as 0x1A, then
    // '0','0' as 0x00. That is 3 bytes instead of 5 as plain text.
    out->push_back(static_cast<char>(0x40 | text.size()));
    for (std::size_t k = 0; k < text.size(); k += 2) {
      const int hi = DigitIndex(text[k]);
      // For an odd length the last low nibble is 0. The decoder reads only the character count
      // from the tag, so this padding is never read back.
      const int lo = k + 1 < text.size() ? DigitIndex(text[k + 1]) : 0;
      out->push_back(static_cast<char>((hi << 4) | lo));
    }
    return;
  }
  if (text.size() <= 0x3F) {
    // Up to 63 bytes the length itself is the tag (0x00..0x3F). Longer texts take 0xC1 and a
    // varint length.
    out->push_back(static_cast<char>(text.size()));
  } else {
    out->push_back(static_cast<char>(kTextTag));
    PutVarint(text.size(), out);
  }
  out->append(text);
}

// One field; joins are left as (i, j) in *join for the caller to resolve.
bool DecodeField(std::string_view bytes, std::size_t* pos, Item* item, std::optional<std::pair<std::size_t, std::size_t>>* join) {
  if (*pos >= bytes.size()) return false;
  const auto tag = static_cast<std::uint8_t>(bytes[(*pos)++]);
  // Cleared on every call so a join from an earlier field never carries over to this one.
  join->reset();
  if (tag <= 0x3F) {
    // The subtraction cannot underflow, since pos was below the size before the tag byte was
    // taken.
    if (bytes.size() - *pos < tag) return false;
    *item = std::string(bytes.substr(*pos, tag));
    *pos += tag;
    return true;
  }
  if (tag <= 0x7F) {
    const std::size_t chars = tag & 0x3F;
    const std::size_t packed = (chars + 1) / 2;
    if (bytes.size() - *pos < packed) return false;
    std::string text;
    for (std::size_t k = 0; k < chars; ++k) {
      const auto b = static_cast<std::uint8_t>(bytes[*pos + k / 2]);
      const std::size_t d = k % 2 == 0 ? b >> 4 : b & 0x0F;
      // Nibble values 13 to 15 name no character, so the whole part is refused.
      if (d >= kDigitCount) return false;
      text.push_back(kDigits[d]);
    }
    *pos += packed;
    *item = std::move(text);
    return true;
  }
  if (tag <= 0xBF) {
    *item = static_cast<std::int64_t>(tag & 0x3F);
    return true;
  }
  std::uint64_t v = 0;
  switch (tag) {
    case kIntTag:
      if (!GetVarint(bytes, pos, &v)) return false;
      *item = UnZigZag(v);
      return true;
    case kTextTag:
      if (!GetVarint(bytes, pos, &v) || bytes.size() - *pos < v) return false;
      *item = std::string(bytes.substr(*pos, v));
      *pos += v;
      return true;
    case kJoinTag:
      if (bytes.size() - *pos < 2) return false;
      *join = std::make_pair(static_cast<std::uint8_t>(bytes[*pos]), static_cast<std::uint8_t>(bytes[*pos + 1]));
      *pos += 2;
      *item = std::string();
      return true;
    default: return false;
  }
}

bool DecodePart(std::string_view bytes, std::size_t* pos, BlockPart* part) {
  if (*pos >= bytes.size()) return false;
  const auto head = static_cast<std::uint8_t>(bytes[(*pos)++]);
  if (head == kRefused) {
    std::uint64_t v = 0;
    if (!GetVarint(bytes, pos, &v)) return false;
    part->code = UnZigZag(v);
    // A refusal that says 0 would read as an answer without fields: not a block.
    return part->code != 0;
  }
  // Headers 0x40..0x7F and 0x81..0xFF are not used for parts, so they are refused here.
  if (head > kMaxFields) return false;
  part->code = 0;
  // Every field takes at least one byte: a count above what is left is refused before any
  // memory is taken for it.
  if (bytes.size() - *pos < head) return false;
  part->fields.resize(head);
  std::vector<std::optional<std::pair<std::size_t, std::size_t>>> joins(head);
  for (std::size_t i = 0; i < head; ++i)
    if (!DecodeField(bytes, pos, &part->fields[i], &joins[i])) return false;
  for (std::size_t i = 0; i < head; ++i) {
    if (!joins[i]) continue;
    const auto [a, b] = *joins[i];
    // Both indexes must be inside the part and neither may itself be a join. This also refuses a
    // join naming itself, since joins[i] is set.
    if (a >= head || b >= head || joins[a] || joins[b]) return false;
    const auto* ta = std::get_if<std::string>(&part->fields[a]);
    const auto* tb = std::get_if<std::string>(&part->fields[b]);
    // Both named fields must be texts; naming an integer fails.
    if (!ta || !tb) return false;
    part->fields[i] = *ta + ";" + *tb;
  }
  return true;
}

}  // namespace

std::size_t BlockParts(Table table) { return table == Table::kArticles ? 1 : 2; }

void EncodeBlockEntry(const BlockEntry& entry, std::string* out) {
  for (const BlockPart& part : entry.parts) {
    // A part with a nonzero code, or one with more fields than a header byte can count, is sent as
    // a refusal. In the second case the code written is -1.
    if (part.code != 0 || part.fields.size() > kMaxFields) {
      out->push_back(static_cast<char>(kRefused));
      PutVarint(ZigZag(part.code != 0 ? part.code : -1), out);
      continue;
    }
    out->push_back(static_cast<char>(part.fields.size()));
    for (std::size_t i = 0; i < part.fields.size(); ++i) EncodeField(part.fields, i, out);
  }
}

std::string EncodeBlock(std::int64_t rest, std::size_t count, std::string_view entries) {
  std::string out;
  PutVarint(ZigZag(rest), &out);
  PutVarint(count, &out);
  out.append(entries);
  return out;
}

std::string EncodeBlock(const Block& block) {
  std::string entries;
  for (const BlockEntry& e : block.entries) EncodeBlockEntry(e, &entries);
  // Writes the entry count as block.entries.size(), so it always matches the entries encoded.
  return EncodeBlock(block.rest, block.entries.size(), entries);
}

std::optional<Block> DecodeBlock(std::string_view bytes, std::size_t parts, std::size_t max_entries) {
  // With zero parts an entry would take no bytes, and the size check below would divide by zero.
  if (parts == 0) return std::nullopt;
  std::size_t pos = 0;
  std::uint64_t rest = 0, count = 0;
  if (!GetVarint(bytes, &pos, &rest) || !GetVarint(bytes, &pos, &count)) return std::nullopt;
  // Each part takes at least one byte.
  if (count > max_entries || count > (bytes.size() - pos) / parts) return std::nullopt;
  Block block;
  block.rest = UnZigZag(rest);
  block.entries.resize(count);
  for (BlockEntry& e : block.entries) {
    e.parts.resize(parts);
    for (BlockPart& p : e.parts)
      if (!DecodePart(bytes, &pos, &p)) return std::nullopt;
  }
  // Trailing bytes make the block invalid, as does reading it with the wrong part count.
  if (pos != bytes.size()) return std::nullopt;
  return block;
}

std::size_t MaxBlockBytes() {
  // The answer is [code 0, text]: one byte of code, the text's tag and a varint of at most
  // two bytes (4000 < 2^14).
  return kMaxPayload - 4;
}

std::size_t BlockBytesForLine(std::uint32_t byte_us) {
  // 0 means the line speed is unknown, so the frame limit is used.
  if (byte_us == 0) return MaxBlockBytes();
  const std::size_t second = 1000000 / byte_us;
  // For example, byte_us 1042 gives 959 bytes, which is within both bounds. byte_us 4000 gives
  // 250, raised to 512. byte_us 100 gives 10000, lowered to MaxBlockBytes.
  return std::min(MaxBlockBytes(), std::max<std::size_t>(512, second));
}

}  // namespace zuv::kit
