/*
 * Serves the register's database requests through an attachment, and turns each answer into the
 * record property of its table. Numbered reads and article-walk steps first try the parts held in
 * ahead_, which ReadAhead fills from one block request and TakeAhead hands out part by part; a
 * miss, or a part refused in the block, falls back to a single kDbRequest. sizes_ is filled only
 * by ReadTableInfo and bounds how far numbered reads are read ahead, so a table whose info was not
 * read here is never read ahead. walk_ counts the articles given since a 3113 walk started.
 */
#include "kit/components/ledrin_ctl.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "kit/components/kit_codes.h"
#include "kit/link_frame.h"

namespace zuv::kit {
namespace {

// The item order is function code, word, number, part, final word. NumberedRead clears indices 2
// and 3 (and 1 for payments) to build the block key.
Items ReadItems(const DbReadRequest& r) {
  return {Int(r.FunctionCode), Int(r.Word), Int(r.Number), Int(r.Part), Int(r.FinalWord)};
}

// A count of the answer that fits an Integer.
zuv::StatusOr<std::int16_t> Count16(const Items& items, std::size_t i, const char* property) {
  // A missing item counts as 0. The range is checked on the 64-bit value before narrowing, so an
  // out-of-range count is reported and never truncated.
  std::int64_t v = IntAt(items, i).value_or(0);
  if (v < INT16_MIN || v > INT16_MAX)
    return zuv::Status(zuv::StatusCode::kBadAnswer, std::string("LedrinCtl.") + property + ": the register's count " +
                                                        std::to_string(v) + " does not fit an Integer");
  return static_cast<std::int16_t>(v);
}

Items ClearItems(Table table, std::int16_t kind) { return {Int(static_cast<std::int64_t>(table)), Int(kind)}; }

// The name of a database request in messages, as the device object gives it.
std::string DbRequestName(Op op) { return "request " + std::to_string(static_cast<int>(op)); }

// The article positions one block asks for at most: the register stops at the bytes asked for
// long before (an article takes at least a few bytes).
constexpr long kMostArticlesAhead = 4000;

}  // namespace

// The plain form drops only the block. The sizes form also forgets the table sizes and the walk,
// so no block is read ahead until a table-info read is done again.
void LedrinCtl::DropAhead(bool sizes) {
  ahead_.reset();
  if (!sizes) return;
  sizes_.clear();
  walk_.reset();
}

bool LedrinCtl::Covers(Table table, const Items& key, long position) const {
  // A position past end is covered only when the block reported a nonzero rest; TakeAhead then
  // answers it with that rest.
  return ahead_ && ahead_->table == table && ahead_->key == key && position >= ahead_->first &&
         (position < ahead_->end || ahead_->rest != 0);
}

std::optional<zuv::StatusOr<Items>> LedrinCtl::TakeAhead(Table table, const Items& key, long position, int part) {
  if (!Covers(table, key, position)) return std::nullopt;
  // Each part is erased once taken, so asking for the same position and part again misses and is
  // read on its own.
  auto it = ahead_->parts.find({position, part});
  if (it != ahead_->parts.end()) {
    BlockPart taken = std::move(it->second);
    ahead_->parts.erase(it);
    if (taken.code != 0) return std::nullopt;  // refused in the block: asked on its own
    // Int(0) comes first so that field 1 of the result is the part's first field; the record
    // readers index from 1.
    Items items{Int(0)};
    items.insert(items.end(), std::make_move_iterator(taken.fields.begin()),
                 std::make_move_iterator(taken.fields.end()));
    return zuv::StatusOr<Items>(std::move(items));
  }
  // Served already (asked again: on its own), or after the table's last record.
  if (position < ahead_->end) return std::nullopt;
  // Past end the nonzero rest becomes the answer through StatusOfCode; a positive rest, for
  // example, becomes kRefused with that result.
  return zuv::StatusOr<Items>(StatusOfCode(static_cast<std::int32_t>(ahead_->rest), DbRequestName(Op::kDbRequest)));
}

LedrinCtl::AheadRead LedrinCtl::ReadAhead(Table table, const Items& key, long from, long to, zuv::Status* failure) {
  // The old block is dropped before asking, so a failure leaves nothing read ahead.
  ahead_.reset();
  Items args = {Int(static_cast<std::int64_t>(table)), Int(from), Int(to),
                Int(static_cast<std::int64_t>(MaxBlockBytes()))};  // the device object lowers it for its line
  args.insert(args.end(), key.begin(), key.end());
  std::optional<zuv::StatusOr<Items>> r = attachment_.AskBlock(Op::kDbBlockRead, args);
  // No answer and a refusal both give kNotRead, and the caller falls back to single reads; any
  // other failure is kFailed and is passed out through *failure.
  if (!r) return AheadRead::kNotRead;
  if (!r->ok()) {
    if (r->status().code() == zuv::StatusCode::kRefused) return AheadRead::kNotRead;
    *failure = r->status();
    return AheadRead::kFailed;
  }
  // Field 1 of the answer holds the encoded block. Missing text, or a block that does not decode,
  // is reported as kBadAnswer.
  const std::optional<std::string> bytes = TextAt(**r, 1);
  // The entry limit is the span asked for, capped at kMaxPayload; asking from 3 to 10, for
  // example, allows 8.
  const std::size_t most = static_cast<std::size_t>(std::min<long>(to - from + 1, static_cast<long>(kMaxPayload)));
  std::optional<Block> block = bytes ? DecodeBlock(*bytes, BlockParts(table), most) : std::nullopt;
  if (!block) {
    *failure = StatusOfCode(kCodeBadAnswer, DbRequestName(Op::kDbBlockRead));
    return AheadRead::kFailed;
  }
  Ahead ahead;
  ahead.table = table;
  ahead.key = key;
  ahead.first = from;
  // end is one past the last decoded entry, so a block holding fewer entries than asked for covers
  // fewer positions.
  ahead.end = from + static_cast<long>(block->entries.size());
  ahead.rest = block->rest;
  for (std::size_t i = 0; i < block->entries.size(); ++i)
    for (std::size_t p = 0; p < block->entries[i].parts.size(); ++p)
      ahead.parts.emplace(std::make_pair(from + static_cast<long>(i), static_cast<int>(p) + 1),
                          std::move(block->entries[i].parts[p]));
  ahead_ = std::move(ahead);
  return AheadRead::kRead;
}

zuv::StatusOr<Items> LedrinCtl::NumberedRead(Table table, const DbReadRequest& q) {
  Items items = ReadItems(q);
  const bool payments = table == Table::kPayments;
  const auto size = sizes_.find(table);
  // Payments count 8 positions per record; a payment table of size 5 gives last 40. A table with
  // no recorded size gives 0, which rules out read-ahead.
  const long last = size == sizes_.end() ? 0 : static_cast<long>(size->second) * (payments ? 8 : 1);
  // For example, payment Number 2 with Word 3 gives position 11; other tables use the number
  // itself.
  const long position = payments ? (q.Number - 1L) * 8 + q.Word : q.Number;
  const bool ahead = (q.Part == 1 || q.Part == 2) && q.Number >= 1 && (!payments || (q.Word >= 1 && q.Word <= 8)) &&
                     position <= last;
  auto single = [&] {
    Items request = items;
    request.insert(request.begin(), Int(static_cast<std::int64_t>(table)));
    return attachment_.Ask(Op::kDbRequest, request);
  };
  // Any read that does not qualify drops the block, so the block is never served after an
  // unrelated request.
  if (!ahead) {
    DropAhead();
    return single();
  }
  // With the position fields cleared, reads of successive numbers of the same request share one
  // key, and so one block.
  Items key = items;
  key[2] = Int(0);
  key[3] = Int(0);
  if (payments) key[1] = Int(0);
  if (auto served = TakeAhead(table, key, position, q.Part)) return std::move(*served);
  // A covered position that missed was served already or refused, and goes straight to the single
  // read. Only an uncovered one asks for a new block, from this position up to last.
  if (!Covers(table, key, position)) {
    zuv::Status failure;
    // The block's failure is not returned here; the single read decides the result.
    if (ReadAhead(table, key, position, last, &failure) == AheadRead::kRead)
      if (auto served = TakeAhead(table, key, position, q.Part)) return std::move(*served);
  }
  // Refused in the block, asked again, or no block: the single read, as without read-ahead.
  return single();
}

zuv::StatusOr<Items> LedrinCtl::WalkStep(Items items) {
  // The key is the whole request record, so every step of one walk matches the same block.
  const Items key = items;
  // The step read ahead, if it was: the walk moves on past what it gives.
  auto takeStep = [&]() -> std::optional<zuv::StatusOr<Items>> {
    std::optional<zuv::StatusOr<Items>> served = TakeAhead(Table::kArticles, key, *walk_, 1);
    // Only an OK part advances the walk. An end-of-table answer is returned without advancing it,
    // and a part refused in the block is not served at all.
    if (served && served->ok()) ++*walk_;
    return served;
  };
  // walk_ is set only after a successful 3113 request with word 1. walk_blocks_ turns false after
  // the register refused a block during this walk, and from then on the steps are single.
  if (walk_ && walk_blocks_) {
    if (auto served = takeStep()) return std::move(*served);
    if (Covers(Table::kArticles, key, *walk_)) {
      // Read ahead but not given (refused within the block): the register's walk is past it.
      walk_.reset();
      return StatusOfCode(kCodeBadAnswer, DbRequestName(Op::kDbBlockRead));
    }
    {
      zuv::Status failure;
      // The block spans kMostArticlesAhead positions; with walk_ at 10, for example, it asks for
      // 10 to 4009.
      switch (ReadAhead(Table::kArticles, key, *walk_, *walk_ + kMostArticlesAhead - 1, &failure)) {
        case AheadRead::kRead:
          if (auto served = takeStep()) return std::move(*served);
          // The register gave nothing from here (it did not fit): its walk is still here.
          if (ahead_->end != ahead_->first) {
            walk_.reset();
            return StatusOfCode(kCodeBadAnswer, DbRequestName(Op::kDbBlockRead));
          }
          break;
        case AheadRead::kNotRead:
          walk_blocks_ = false;
          break;
        case AheadRead::kFailed:
          // Where the register's walk is now is not known: the walk ends here, as a step that
          // did not reach the register ends it.
          walk_.reset();
          return failure;
      }
    }
  }
  // The block is dropped before the single step so it cannot be served later. walk_ advances only
  // when this step is OK.
  ahead_.reset();
  items.insert(items.begin(), Int(static_cast<std::int64_t>(Table::kArticles)));
  zuv::StatusOr<Items> r = attachment_.Ask(Op::kDbRequest, items);
  if (r.ok() && walk_) ++*walk_;
  return r;
}

zuv::Status LedrinCtl::DbOpen(const std::shared_ptr<PortakDev>& device) {
  // Dropping sizes and walk here means nothing read for a previous device object is served after
  // attaching.
  DropAhead(true);
  return attachment_.Attach(device).WithContext("LedrinCtl.DbOpen");
}

void LedrinCtl::DbClose() {
  DropAhead(true);
  attachment_.Detach();
}

zuv::StatusOr<Items> LedrinCtl::Request(Table table, Items items) {
  DropAhead();
  items.insert(items.begin(), Int(static_cast<std::int64_t>(table)));
  return attachment_.Ask(Op::kDbRequest, items);
}

zuv::Status LedrinCtl::DbClearDepartmentTotals(std::int16_t kind) {
  DropAhead(true);
  return attachment_.Ask(Op::kDbClearTotals, ClearItems(Table::kDepartments, kind)).status();
}

zuv::Status LedrinCtl::DbClearDepartmentTotals(std::int16_t kind, PortakDev::Act& act) {
  DropAhead(true);
  // The read-ahead state is dropped even when the act answers OK without sending a request.
  if (act.DoneBy(Op::kDbClearTotals)) return zuv::Status::Ok();
  return attachment_.Ask(Op::kDbClearTotals, ClearItems(Table::kDepartments, kind), &act).status();
}

zuv::Status LedrinCtl::DbClearPluTotals(std::int16_t kind) {
  DropAhead(true);
  return attachment_.Ask(Op::kDbClearTotals, ClearItems(Table::kPlus, kind)).status();
}

zuv::Status LedrinCtl::DbClearArticleTotals(std::int16_t kind) {
  DropAhead(true);
  return attachment_.Ask(Op::kDbClearTotals, ClearItems(Table::kArticles, kind)).status();
}

zuv::Status LedrinCtl::DbDepartmentRequest(DbReadRequest& request) {
  zuv::StatusOr<Items> r = NumberedRead(Table::kDepartments, request);
  if (!r.ok()) return r.status();
  // The record is emptied first, so a part 2 read leaves every field except Totals empty, and a
  // part 1 read leaves Totals empty.
  department_ = {};
  if (request.Part == 2) {
    department_.Totals = {AsText(*r, 1), AsText(*r, 2)};
  } else {
    department_.Description = AsText(*r, 1);
    department_.Price1 = AsText(*r, 2);
    department_.Price2 = AsText(*r, 3);
    department_.Price3 = AsText(*r, 4);
    department_.VatCode = AsText(*r, 5);
    department_.Group = AsText(*r, 6);
  }
  return zuv::Status::Ok();
}

zuv::Status LedrinCtl::DbDepartmentRequest(DepartmentWriteRequest& q) {
  zuv::StatusOr<Items> r =
      Request(Table::kDepartments, {Int(q.FunctionCode), Int(q.Number), Text(q.Description), Text(q.Price1),
                                    Text(q.Price2), Text(q.Price3), Text(q.VatCode), Text(q.Group), Text(q.Fixed),
                                    Text(q.Amount1), Text(q.Amount2), Int(q.FinalWord1), Int(q.FinalWord2)});
  // A write answered 0 empties the record; a failed write leaves it as it was.
  if (r.ok()) department_ = {};
  return r.status();
}

zuv::Status LedrinCtl::DbPluRequest(DbReadRequest& request) {
  zuv::StatusOr<Items> r = NumberedRead(Table::kPlus, request);
  if (!r.ok()) return r.status();
  plu_ = {};
  if (request.Part == 2) {
    plu_.Totals = {AsText(*r, 1), AsText(*r, 2)};
  } else {
    plu_.Description = AsText(*r, 1);
    plu_.Price1 = AsText(*r, 2);
    plu_.Price2 = AsText(*r, 3);
    plu_.Price3 = AsText(*r, 4);
    plu_.VatCode = AsText(*r, 5);
    plu_.Department = AsText(*r, 6);
  }
  return zuv::Status::Ok();
}

zuv::Status LedrinCtl::DbPluRequest(PluWriteRequest& q) {
  zuv::StatusOr<Items> r =
      Request(Table::kPlus, {Int(q.FunctionCode), Int(q.Number), Text(q.Description), Text(q.Price1), Text(q.Price2),
                             Text(q.Price3), Text(q.VatCode), Text(q.Amount1), Text(q.Amount2), Int(q.FinalWord1),
                             Int(q.FinalWord2)});
  if (r.ok()) plu_ = {};
  return r.status();
}

zuv::Status LedrinCtl::DbArticleRequest(ArticleRequest& q) {
  Items items = {Int(q.FunctionCode), Int(q.Word),          Text(q.Key),        Text(q.Description),
                 Text(q.Price1),      Text(q.Price2),       Text(q.Department), Text(q.Amount1),
                 Text(q.Amount2),     Text(q.Price3),       Text(q.SingleItem), Text(q.Spare1),
                 Text(q.Spare2),      Text(q.Spare3),       Int(q.FinalWord1),  Int(q.FinalWord2)};
  zuv::StatusOr<Items> r = Items{};
  // Function 3113 with word 0 is a walk step. Word 1 starts a walk, and any other article request
  // ends the walk through walk_.reset().
  if (q.FunctionCode == 3113 && q.Word == 0) {
    r = WalkStep(std::move(items));
  } else {
    walk_.reset();
    r = Request(Table::kArticles, std::move(items));
    if (r.ok() && q.FunctionCode == 3113 && q.Word == 1) {
      walk_ = 0;  // the walk starts: the register is at its first article
      walk_blocks_ = true;
    }
  }
  if (!r.ok()) return r.status();
  article_ = {};
  article_.Totals = {AsText(*r, 1), AsText(*r, 2)};
  // Answer field 3 goes to ArticleText, and the record fields start at field 4.
  article_text_ = AsText(*r, 3);
  article_.Barcode = AsText(*r, 4);
  article_.BarcodeType = AsText(*r, 5);
  article_.Description = AsText(*r, 6);
  article_.Department = AsText(*r, 7);
  article_.Price1 = AsText(*r, 8);
  article_.Price2 = AsText(*r, 9);
  article_.Price3 = AsText(*r, 10);
  article_.SingleItem = AsText(*r, 11);
  return zuv::Status::Ok();
}

zuv::Status LedrinCtl::DbVatRequest(DbReadRequest& request) {
  zuv::StatusOr<Items> r = NumberedRead(Table::kVatRates, request);
  if (!r.ok()) return r.status();
  vat_ = {};
  if (request.Part == 2) {
    vat_.Total = AsText(*r, 1);
  } else {
    vat_.Description = AsText(*r, 1);
    vat_.Value = AsText(*r, 2);
  }
  return zuv::Status::Ok();
}

zuv::Status LedrinCtl::DbPaymentRequest(DbReadRequest& request) {
  zuv::StatusOr<Items> r = NumberedRead(Table::kPayments, request);
  if (!r.ok()) return r.status();
  payment_ = {};
  if (request.Part == 2) {
    payment_.Count = AsText(*r, 1);
    payment_.Amount = AsText(*r, 2);
  } else {
    payment_.Description = AsText(*r, 1);
  }
  return zuv::Status::Ok();
}

zuv::Status LedrinCtl::DbArticleRequest2(TableInfo& info) {
  // This request empties the article table, so the sizes and the walk are dropped together with
  // the block.
  DropAhead(true);
  return attachment_
      .Ask(Op::kDbRequest2,
           {Int(static_cast<std::int64_t>(Table::kArticles)), Int(info.RecordCount), Int(info.RecordsInUse)})
      .status();
}

zuv::StatusOr<TableInfo> LedrinCtl::ReadTableInfo(Table table, const char* property) {
  DropAhead();
  // The size is erased before asking, so a failed or out-of-range read leaves no stale size. The
  // size is recorded only when both counts fit.
  sizes_.erase(table);
  zuv::StatusOr<Items> r = attachment_.Ask(Op::kDbTableInfo, {Int(static_cast<std::int64_t>(table))});
  if (!r.ok()) return r.status().WithContext(std::string("LedrinCtl.") + property);
  zuv::StatusOr<std::int16_t> count = Count16(*r, 1, property);
  if (!count.ok()) return count.status();
  zuv::StatusOr<std::int16_t> in_use = Count16(*r, 2, property);
  if (!in_use.ok()) return in_use.status();
  TableInfo info;
  info.RecordCount = *count;
  info.RecordsInUse = *in_use;
  // For example, a RecordCount of 200 lets numbered reads up to position 200 of this table be read
  // ahead.
  sizes_[table] = info.RecordCount;
  return info;
}

zuv::StatusOr<TableInfo> LedrinCtl::ArticleTableInfo() { return ReadTableInfo(Table::kArticles, "ArticleTableInfo"); }
zuv::StatusOr<TableInfo> LedrinCtl::PluTableInfo() { return ReadTableInfo(Table::kPlus, "PluTableInfo"); }
zuv::StatusOr<TableInfo> LedrinCtl::DepartmentTableInfo() {
  return ReadTableInfo(Table::kDepartments, "DepartmentTableInfo");
}
zuv::StatusOr<TableInfo> LedrinCtl::VatTableInfo() { return ReadTableInfo(Table::kVatRates, "VatTableInfo"); }
zuv::StatusOr<TableInfo> LedrinCtl::PaymentTableInfo() { return ReadTableInfo(Table::kPayments, "PaymentTableInfo"); }

}  // namespace zuv::kit
