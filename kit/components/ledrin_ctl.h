#pragma once
// LedrinCtl: the register's database (departments, internal PLUs, articles, VAT rates,
// payments and their totals), through a device object it is attached to with DbOpen. The
// request operations return OK when the register answered 0, kRefused with its result, or,
// when the register was not reached, kNotAttached, kPortClosed or the link's failure
// (kit_codes.h); a request answered 0 replaces its table's record property with what the answer
// carries (empty fields for a write). The table-info properties ask the register each time they
// are read.
//
// Read-ahead: to a register that offers block reads (kit/link_block.h) the reads of a table by
// number, after its table info was read here, and the steps of the article walk are served from
// records read ahead in blocks, each part once, with the same results as the single reads (a
// part the register refused in the block is read again on its own). Positions past the table's
// size are never read ahead; any other request, a failed block, DbOpen and DbClose drop what
// was read ahead.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "common/status.h"
#include "kit/components/attachment.h"
#include "kit/components/ledrin_records.h"
#include "kit/link_block.h"

namespace zuv::kit {

class LedrinCtl {
 public:
  LedrinCtl() = default;
  LedrinCtl(const LedrinCtl&) = delete;
  LedrinCtl& operator=(const LedrinCtl&) = delete;

  // OK attached.
  zuv::Status DbOpen(const std::shared_ptr<PortakDev>& device);
  void DbClose();

  // Clear the sales totals of a table; kind 2 is the only one the register knows.
  zuv::Status DbClearDepartmentTotals(std::int16_t kind);
  // The clearing of the department totals as an act of the attached device object. An act whose
  // earlier run lost the answer of its clearing, which the register executed with 0, is that
  // clearing: OK without a request (done again it would clear totals nobody downloaded since).
  zuv::Status DbClearDepartmentTotals(std::int16_t kind, PortakDev::Act& act);
  zuv::Status DbClearPluTotals(std::int16_t kind);
  zuv::Status DbClearArticleTotals(std::int16_t kind);

  zuv::Status DbDepartmentRequest(DbReadRequest& request);
  zuv::Status DbDepartmentRequest(DepartmentWriteRequest& request);
  zuv::Status DbPluRequest(DbReadRequest& request);
  zuv::Status DbPluRequest(PluWriteRequest& request);
  zuv::Status DbArticleRequest(ArticleRequest& request);
  zuv::Status DbVatRequest(DbReadRequest& request);
  zuv::Status DbPaymentRequest(DbReadRequest& request);
  // With the article table's info record: empties the register's article table.
  zuv::Status DbArticleRequest2(TableInfo& info);

  // The record of the last request answered 0 on each table.
  const DepartmentData& DepartmentRecord() const { return department_; }
  const PluData& PluRecord() const { return plu_; }
  const ArticleData& ArticleRecord() const { return article_; }
  const VatData& VatRecord() const { return vat_; }
  const PaymentData& PaymentRecord() const { return payment_; }
  // The last article read as "description;barcode".
  const std::string& ArticleText() const { return article_text_; }

  // Each reads the table's description from the register: the reason when it cannot be read,
  // kBadAnswer naming the count when one does not fit 16 bits.
  zuv::StatusOr<TableInfo> ArticleTableInfo();
  zuv::StatusOr<TableInfo> PluTableInfo();
  zuv::StatusOr<TableInfo> DepartmentTableInfo();
  zuv::StatusOr<TableInfo> VatTableInfo();
  zuv::StatusOr<TableInfo> PaymentTableInfo();

 private:
  zuv::StatusOr<Items> Request(Table table, Items items);
  // A read by number (departments, PLUs, VAT rates, payments), from what was read ahead when it can.
  zuv::StatusOr<Items> NumberedRead(Table table, const DbReadRequest& request);
  // A step of the article walk (3113), from what was read ahead when it can.
  zuv::StatusOr<Items> WalkStep(Items items);
  // Reads the block [from, to] of the request record `key` ahead. kNotRead: nothing was
  // executed (not offered, refused); kFailed: the link failed, *failure says how.
  enum class AheadRead { kRead, kNotRead, kFailed };
  AheadRead ReadAhead(Table table, const Items& key, long from, long to, zuv::Status* failure);
  // What was read ahead covers the position (served from it or, refused there, read on its own).
  bool Covers(Table table, const Items& key, long position) const;
  // The part read ahead for (table, key, position), taken, or the end of the table's answer
  // for a position after the block's last. Nothing: read it on its own.
  std::optional<zuv::StatusOr<Items>> TakeAhead(Table table, const Items& key, long position, int part);
  // Forgets what was read ahead (and, with sizes, the table sizes seen and the walk).
  void DropAhead(bool sizes = false);

  struct Ahead {
    Table table = Table::kDepartments;
    Items key;  // the request record with its position fields cleared
    long first = 0;
    long end = 0;  // one past the last position of the block
    std::int64_t rest = 0;
    std::map<std::pair<long, int>, BlockPart> parts;  // not yet served
  };
  std::optional<Ahead> ahead_;
  std::map<Table, std::int16_t> sizes_;  // RecordCount of each table, as read here
  std::optional<long> walk_;             // article walk: records given since its start
  bool walk_blocks_ = true;              // false once the register refused a block of this walk
  zuv::StatusOr<TableInfo> ReadTableInfo(Table table, const char* property);

  Attachment attachment_{Component::kDatabase};
  DepartmentData department_;
  PluData plu_;
  ArticleData article_;
  VatData vat_;
  PaymentData payment_;
  std::string article_text_;
};

}  // namespace zuv::kit
