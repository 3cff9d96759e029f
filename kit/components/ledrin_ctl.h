#pragma once
// LedrinCtl: the register's database (departments, internal PLUs, articles, VAT rates,
// payments and their totals), through a device object it is attached to with DbOpen. The
// request operations return the register's code (0 done) or, when the register was not
// reached, kCodeNotAttached, kCodePortClosed or the link's code; a request answered 0 replaces
// its table's record property with what the answer carries (empty fields for a write). The
// table-info properties ask the register each time they are read.
#include <cstdint>
#include <memory>
#include <string>

#include "kit/components/attachment.h"
#include "kit/components/ledrin_records.h"

namespace zuv::kit {

class LedrinCtl {
 public:
  LedrinCtl() = default;
  LedrinCtl(const LedrinCtl&) = delete;
  LedrinCtl& operator=(const LedrinCtl&) = delete;

  // 0 attached.
  std::int32_t DbOpen(const std::shared_ptr<PortakDev>& device);
  void DbClose();

  // Clear the sales totals of a table; kind 2 is the only one the register knows.
  std::int32_t DbClearDepartmentTotals(std::int16_t kind);
  std::int32_t DbClearPluTotals(std::int16_t kind);
  std::int32_t DbClearArticleTotals(std::int16_t kind);

  std::int32_t DbDepartmentRequest(DbReadRequest& request);
  std::int32_t DbDepartmentRequest(DepartmentWriteRequest& request);
  std::int32_t DbPluRequest(DbReadRequest& request);
  std::int32_t DbPluRequest(PluWriteRequest& request);
  std::int32_t DbArticleRequest(ArticleRequest& request);
  std::int32_t DbVatRequest(DbReadRequest& request);
  std::int32_t DbPaymentRequest(DbReadRequest& request);
  // With the article table's info record: empties the register's article table.
  std::int32_t DbArticleRequest2(TableInfo& info);

  // The record of the last request answered 0 on each table.
  const DepartmentData& DepartmentRecord() const { return department_; }
  const PluData& PluRecord() const { return plu_; }
  const ArticleData& ArticleRecord() const { return article_; }
  const VatData& VatRecord() const { return vat_; }
  const PaymentData& PaymentRecord() const { return payment_; }
  // The last article read as "description;barcode".
  const std::string& ArticleText() const { return article_text_; }

  // Each reads the table's description from the register. Throws ComError(kFailed) when it
  // cannot be read, ComError(kOverflow) when a count does not fit 16 bits.
  TableInfo ArticleTableInfo();
  TableInfo PluTableInfo();
  TableInfo DepartmentTableInfo();
  TableInfo VatTableInfo();
  TableInfo PaymentTableInfo();

 private:
  Reply Request(Table table, Items items);
  TableInfo ReadTableInfo(Table table, const char* property);

  Attachment attachment_{Component::kDatabase};
  DepartmentData department_;
  PluData plu_;
  ArticleData article_;
  VatData vat_;
  PaymentData payment_;
  std::string article_text_;
};

}  // namespace zuv::kit
