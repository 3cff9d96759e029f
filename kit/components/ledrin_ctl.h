#pragma once
// LedrinCtl: the register's database (departments, internal PLUs, articles, VAT rates,
// payments and their totals), through a device object it is attached to with DbOpen. The
// request operations return OK when the register answered 0, kRefused with its result, or,
// when the register was not reached, kNotAttached, kPortClosed or the link's failure
// (kit_codes.h); a request answered 0 replaces its table's record property with what the answer
// carries (empty fields for a write). The table-info properties ask the register each time they
// are read.
#include <cstdint>
#include <memory>
#include <string>

#include "common/status.h"
#include "kit/components/attachment.h"
#include "kit/components/ledrin_records.h"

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
