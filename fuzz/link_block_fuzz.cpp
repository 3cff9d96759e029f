// The block decoder of the link's block reads on arbitrary bytes: never crashes, never takes
// memory beyond what the bytes can hold, and whatever it accepts encodes back to a block that
// decodes to the same thing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kit/link_block.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // First byte: the parts per entry (1 or 2) and the most entries the caller asked for.
  const std::size_t parts = 1 + (data[0] & 1);
  const std::size_t most = data[0] >> 1;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::optional<zuv::kit::Block> block = zuv::kit::DecodeBlock(bytes, parts, most);
  if (!block) return 0;
  if (block->entries.size() > most) std::abort();
  for (const auto& e : block->entries)
    if (e.parts.size() != parts) std::abort();
  const std::string again = zuv::kit::EncodeBlock(*block);
  if (zuv::kit::DecodeBlock(again, parts, most) != block) std::abort();
  return 0;
}
