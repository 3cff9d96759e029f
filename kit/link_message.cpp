/*
 * Converts item sequences to and from the tagged byte form, picking the shortest tag for each
 * item. Messages are a head byte followed by items, and answers are bare items. DecodeItems
 * refuses the whole payload on any malformed item instead of returning a partial list. The typed
 * accessors and Describe read decoded items without touching bytes.
 */
#include "kit/link_message.h"

#include "kit/varint.h"

namespace zuv::kit {

void EncodeItems(const Items& items, std::string* out) {
  for (const Item& item : items) {
    if (const auto* n = std::get_if<std::int64_t>(&item)) {
      // 5 becomes the single byte 0x05, while -1 or 200 take 0xC0 followed by a zigzag varint.
      if (*n >= 0 && *n <= 0x7F) {
        out->push_back(static_cast<char>(*n));
      } else {
        out->push_back(static_cast<char>(0xC0));
        PutVarint(ZigZag(*n), out);
      }
    } else {
      const auto& text = std::get<std::string>(item);
      if (text.size() <= 63) {
        // The length sits in the tag's low six bits, so "abc" becomes 0x83 'a' 'b' 'c'.
        out->push_back(static_cast<char>(0x80 | text.size()));
      } else {
        out->push_back(static_cast<char>(0xC1));
        PutVarint(text.size(), out);
      }
      out->append(text);
    }
  }
}

std::optional<Items> DecodeItems(std::string_view bytes) {
  Items items;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    auto tag = static_cast<std::uint8_t>(bytes[pos++]);
    if (tag <= 0x7F) {
      items.emplace_back(std::int64_t{tag});
    } else if (tag <= 0xBF) {
      std::size_t len = tag & 0x3F;
      // Comparing the remaining count avoids overflow in pos + len. pos never exceeds size here
      // because the loop checks it before the tag is read.
      if (bytes.size() - pos < len) return std::nullopt;
      items.emplace_back(std::string(bytes.substr(pos, len)));
      pos += len;
    } else if (tag == 0xC0) {
      std::uint64_t v;
      if (!GetVarint(bytes, &pos, &v)) return std::nullopt;
      items.emplace_back(UnZigZag(v));
    } else if (tag == 0xC1) {
      std::uint64_t len;
      // The 64-bit length is checked against what remains before it is narrowed to size_t.
      if (!GetVarint(bytes, &pos, &len) || bytes.size() - pos < len) return std::nullopt;
      items.emplace_back(std::string(bytes.substr(pos, static_cast<std::size_t>(len))));
      pos += static_cast<std::size_t>(len);
    } else {
      // Tags 0xC2..0xFF fail the whole decode, so a lone 0xC2 byte yields nothing.
      return std::nullopt;
    }
  }
  return items;
}

std::string EncodeMessage(std::uint8_t head, const Items& items) {
  std::string out(1, static_cast<char>(head));
  EncodeItems(items, &out);
  return out;
}

std::optional<Message> DecodeMessage(std::string_view payload) {
  // A one-byte payload is valid: a head with no items.
  if (payload.empty()) return std::nullopt;
  auto items = DecodeItems(payload.substr(1));
  if (!items) return std::nullopt;
  return Message{static_cast<std::uint8_t>(payload[0]), std::move(*items)};
}

std::string EncodeAnswer(const Items& items) {
  std::string out;
  EncodeItems(items, &out);
  return out;
}

std::optional<std::int64_t> IntAt(const Items& items, std::size_t i) {
  if (i >= items.size()) return std::nullopt;
  if (const auto* n = std::get_if<std::int64_t>(&items[i])) return *n;
  return std::nullopt;
}

std::optional<std::string> TextAt(const Items& items, std::size_t i) {
  if (i >= items.size()) return std::nullopt;
  if (const auto* s = std::get_if<std::string>(&items[i])) return *s;
  return std::nullopt;
}

std::string AsText(const Items& items, std::size_t i) {
  if (i >= items.size()) return {};
  if (const auto* n = std::get_if<std::int64_t>(&items[i])) return std::to_string(*n);
  // Any non-integer item is a string, the variant's only other alternative.
  return std::get<std::string>(items[i]);
}

std::string Describe(const Items& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ", ";
    if (const auto* n = std::get_if<std::int64_t>(&items[i])) {
      out += std::to_string(*n);
    } else {
      out += '"';
      for (char c : std::get<std::string>(items[i])) {
        auto u = static_cast<unsigned char>(c);
        // Control bytes, DEL, quote and backslash become \xHH (newline is \x0A), keeping the
        // quoting unambiguous. Bytes 128 and up pass unchanged.
        if (u < 32 || u == 127 || c == '"' || c == '\\') {
          static const char* hex = "0123456789ABCDEF";
          out += "\\x";
          out += hex[u >> 4];
          out += hex[u & 15];
        } else {
          out += c;
        }
      }
      out += '"';
    }
  }
  return out + "]";
}

}  // namespace zuv::kit
