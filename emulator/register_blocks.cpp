// Block reads: several records of a table, or several fiscal counters, in one answer
// (kit/link_block.h). Every position is read as its single read would be, through Execute, so a
// block answers exactly what the reads one by one would have.
#include <algorithm>

#include "emulator/register_engine.h"
#include "kit/link_block.h"

namespace zuv::emulator {

using kit::Int;
using kit::Items;
using kit::Text;

namespace {

// Room for the block's rest code and entry count in front of its entries.
constexpr std::size_t kBlockHead = 16;

// The highest programmed position at most size, or 0.
template <typename Map>
int LastRecord(const Map& records, int size) {
  int last = 0;
  for (const auto& [n, r] : records)
    if (n <= size) last = std::max(last, n);
  return last;
}

kit::BlockPart PartOf(const Items& answer) {
  kit::BlockPart part;
  part.code = kit::IntAt(answer, 0).value_or(code::kMalformed);
  if (part.code == 0) part.fields.assign(answer.begin() + 1, answer.end());
  return part;
}

// The read a block may repeat for each position: never a write, never the walk's positioning.
bool ReadRecord(kit::Table table, const Items& record) {
  const auto fc = kit::IntAt(record, 0);
  switch (table) {
    case kit::Table::kDepartments: return fc == 3213;
    case kit::Table::kPlus: return fc == 3013;
    case kit::Table::kVatRates: return fc == 3413;
    case kit::Table::kPayments: return fc == 3313;
    case kit::Table::kArticles: return fc == 3113 && kit::IntAt(record, 1) == 0;
  }
  return false;
}

}  // namespace

// The last position of a table that may hold a record (after it every read is kNotFound).
int RegisterEngine::LastBlockPosition(kit::Table table) const {
  switch (table) {
    case kit::Table::kDepartments: return LastRecord(img_.departments.records, img_.departments.size);
    case kit::Table::kPlus: return LastRecord(img_.plus.records, img_.plus.size);
    case kit::Table::kVatRates: return LastRecord(img_.vat_rates.records, img_.vat_rates.size);
    case kit::Table::kPayments: return LastRecord(img_.payments.records, img_.payments.size) * 8;
    case kit::Table::kArticles: return static_cast<int>(img_.articles.records.size());
  }
  return 0;
}

Items RegisterEngine::BlockRead(const Items& args) {
  if (!options_.block_reads) return {Int(code::kUnknown)};
  const auto table = ArgInt(args, 0), from = ArgInt(args, 1), to = ArgInt(args, 2), most = ArgInt(args, 3);
  if (!table || !from || !to || !most || args.size() < 5) return {Int(code::kMalformed)};
  if (*table < 1 || *table > 5) return {Int(code::kUnknown)};
  const auto t = static_cast<kit::Table>(*table);
  const Items record(args.begin() + 4, args.end());
  if (!ReadRecord(t, record)) return {Int(code::kUnknown)};
  if (*most < static_cast<std::int64_t>(kBlockHead) * 2) return {Int(code::kOutOfRange)};
  const std::size_t limit =
      std::min(kit::MaxBlockBytes(), static_cast<std::size_t>(std::min<std::int64_t>(*most, 1 << 20))) - kBlockHead;
  std::string entries;
  std::size_t count = 0;
  std::int64_t rest = 0;

  if (t == kit::Table::kArticles) {
    // The walk from `from` records after its start; the register's walk is left after the last
    // record given, as the single steps would have left it.
    if (*from < 0 || *from > static_cast<std::int64_t>(img_.articles.records.size())) return {Int(code::kOutOfRange)};
    article_cursor_ = static_cast<std::size_t>(*from);
    Items single = record;
    single.insert(single.begin(), Int(*table));
    for (std::int64_t pos = *from; pos <= *to; ++pos) {
      const Items answer = Execute(kit::Op::kDbRequest, single);
      kit::BlockEntry entry{{PartOf(answer)}};
      if (entry.parts[0].code != 0) {  // the end of the table
        rest = entry.parts[0].code;
        break;
      }
      std::string e;
      kit::EncodeBlockEntry(entry, &e);
      if (entries.size() + e.size() > limit) {
        --article_cursor_;  // this one goes in the next block
        break;
      }
      entries += e;
      ++count;
    }
    return {Int(code::kDone), Text(kit::EncodeBlock(rest, count, entries))};
  }

  // By number (and sub-entry for payments), both parts of each position.
  if (*from < 1 || record.size() < 4) return {Int(code::kOutOfRange)};
  const int last = LastBlockPosition(t);
  for (std::int64_t pos = *from; pos <= *to; ++pos) {
    if (pos > last) {
      rest = code::kNotFound;
      break;
    }
    kit::BlockEntry entry;
    for (int part = 1; part <= 2; ++part) {
      Items single = record;
      if (t == kit::Table::kPayments) {
        single[1] = Int((pos - 1) % 8 + 1);
        single[2] = Int((pos - 1) / 8 + 1);
      } else {
        single[2] = Int(pos);
      }
      single[3] = Int(part);
      single.insert(single.begin(), Int(*table));
      entry.parts.push_back(PartOf(Execute(kit::Op::kDbRequest, single)));
    }
    std::string e;
    kit::EncodeBlockEntry(entry, &e);
    if (entries.size() + e.size() > limit) break;
    entries += e;
    ++count;
  }
  return {Int(code::kDone), Text(kit::EncodeBlock(rest, count, entries))};
}

Items RegisterEngine::FiscalCounters(const Items& ids) {
  if (!options_.block_reads) return {Int(code::kUnknown)};
  const std::size_t limit = kit::MaxBlockBytes() - kBlockHead;
  std::string entries;
  std::size_t count = 0;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const auto id = ArgInt(ids, i);
    if (!id) return {Int(code::kMalformed)};
    kit::BlockEntry entry{{PartOf(Execute(kit::Op::kFiscalCounter, {Int(*id)}))}};
    std::string e;
    kit::EncodeBlockEntry(entry, &e);
    if (entries.size() + e.size() > limit) break;
    entries += e;
    ++count;
  }
  return {Int(code::kDone), Text(kit::EncodeBlock(0, count, entries))};
}

}  // namespace zuv::emulator
