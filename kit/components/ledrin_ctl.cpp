#include "kit/components/ledrin_ctl.h"

#include <utility>

namespace zuv::kit {
namespace {

Items ReadItems(const DbReadRequest& r) {
  return {Int(r.FunctionCode), Int(r.Word), Int(r.Number), Int(r.Part), Int(r.FinalWord)};
}

// A count of the answer that fits an Integer.
zuv::StatusOr<std::int16_t> Count16(const Items& items, std::size_t i, const char* property) {
  std::int64_t v = IntAt(items, i).value_or(0);
  if (v < INT16_MIN || v > INT16_MAX)
    return zuv::Status(zuv::StatusCode::kBadAnswer, std::string("LedrinCtl.") + property + ": the register's count " +
                                                        std::to_string(v) + " does not fit an Integer");
  return static_cast<std::int16_t>(v);
}

Items ClearItems(Table table, std::int16_t kind) { return {Int(static_cast<std::int64_t>(table)), Int(kind)}; }

}  // namespace

zuv::Status LedrinCtl::DbOpen(const std::shared_ptr<PortakDev>& device) {
  return attachment_.Attach(device).WithContext("LedrinCtl.DbOpen");
}

void LedrinCtl::DbClose() { attachment_.Detach(); }

zuv::StatusOr<Items> LedrinCtl::Request(Table table, Items items) {
  items.insert(items.begin(), Int(static_cast<std::int64_t>(table)));
  return attachment_.Ask(Op::kDbRequest, items);
}

zuv::Status LedrinCtl::DbClearDepartmentTotals(std::int16_t kind) {
  return attachment_.Ask(Op::kDbClearTotals, ClearItems(Table::kDepartments, kind)).status();
}

zuv::Status LedrinCtl::DbClearDepartmentTotals(std::int16_t kind, PortakDev::Act& act) {
  if (act.DoneBy(Op::kDbClearTotals)) return zuv::Status::Ok();
  return attachment_.Ask(Op::kDbClearTotals, ClearItems(Table::kDepartments, kind), &act).status();
}

zuv::Status LedrinCtl::DbClearPluTotals(std::int16_t kind) {
  return attachment_.Ask(Op::kDbClearTotals, ClearItems(Table::kPlus, kind)).status();
}

zuv::Status LedrinCtl::DbClearArticleTotals(std::int16_t kind) {
  return attachment_.Ask(Op::kDbClearTotals, ClearItems(Table::kArticles, kind)).status();
}

zuv::Status LedrinCtl::DbDepartmentRequest(DbReadRequest& request) {
  zuv::StatusOr<Items> r = Request(Table::kDepartments, ReadItems(request));
  if (!r.ok()) return r.status();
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
  if (r.ok()) department_ = {};
  return r.status();
}

zuv::Status LedrinCtl::DbPluRequest(DbReadRequest& request) {
  zuv::StatusOr<Items> r = Request(Table::kPlus, ReadItems(request));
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
  zuv::StatusOr<Items> r =
      Request(Table::kArticles, {Int(q.FunctionCode), Int(q.Word), Text(q.Key), Text(q.Description), Text(q.Price1),
                                 Text(q.Price2), Text(q.Department), Text(q.Amount1), Text(q.Amount2), Text(q.Price3),
                                 Text(q.SingleItem), Text(q.Spare1), Text(q.Spare2), Text(q.Spare3), Int(q.FinalWord1),
                                 Int(q.FinalWord2)});
  if (!r.ok()) return r.status();
  article_ = {};
  article_.Totals = {AsText(*r, 1), AsText(*r, 2)};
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
  zuv::StatusOr<Items> r = Request(Table::kVatRates, ReadItems(request));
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
  zuv::StatusOr<Items> r = Request(Table::kPayments, ReadItems(request));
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
  return attachment_
      .Ask(Op::kDbRequest2,
           {Int(static_cast<std::int64_t>(Table::kArticles)), Int(info.RecordCount), Int(info.RecordsInUse)})
      .status();
}

zuv::StatusOr<TableInfo> LedrinCtl::ReadTableInfo(Table table, const char* property) {
  zuv::StatusOr<Items> r = attachment_.Ask(Op::kDbTableInfo, {Int(static_cast<std::int64_t>(table))});
  if (!r.ok()) return r.status().WithContext(std::string("LedrinCtl.") + property);
  zuv::StatusOr<std::int16_t> count = Count16(*r, 1, property);
  if (!count.ok()) return count.status();
  zuv::StatusOr<std::int16_t> in_use = Count16(*r, 2, property);
  if (!in_use.ok()) return in_use.status();
  TableInfo info;
  info.RecordCount = *count;
  info.RecordsInUse = *in_use;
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
