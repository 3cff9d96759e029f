#include "kit/components/ledrin_ctl.h"

#include <utility>

#include "common/com_error.h"

namespace zuv::kit {
namespace {

Items ReadItems(const DbReadRequest& r) {
  return {Int(r.FunctionCode), Int(r.Word), Int(r.Number), Int(r.Part), Int(r.FinalWord)};
}

Item T(const std::string& text) { return Text(text); }

std::int16_t Count16(const Items& items, std::size_t i, const char* property) {
  std::int64_t v = IntAt(items, i).value_or(0);
  if (v < INT16_MIN || v > INT16_MAX)
    throw ComError(ErrorKind::kOverflow,
                   std::string("LedrinCtl.") + property + ": the register's count " + std::to_string(v) +
                       " does not fit an Integer");
  return static_cast<std::int16_t>(v);
}

}  // namespace

std::int32_t LedrinCtl::DbOpen(const std::shared_ptr<PortakDev>& device) { return attachment_.Attach(device); }

void LedrinCtl::DbClose() { attachment_.Detach(); }

Reply LedrinCtl::Request(Table table, Items items) {
  items.insert(items.begin(), Int(static_cast<std::int64_t>(table)));
  return attachment_.Ask(Op::kDbRequest, items);
}

std::int32_t LedrinCtl::DbClearDepartmentTotals(std::int16_t kind) {
  return attachment_.Ask(Op::kDbClearTotals, {Int(static_cast<std::int64_t>(Table::kDepartments)), Int(kind)}).code;
}

std::int32_t LedrinCtl::DbClearPluTotals(std::int16_t kind) {
  return attachment_.Ask(Op::kDbClearTotals, {Int(static_cast<std::int64_t>(Table::kPlus)), Int(kind)}).code;
}

std::int32_t LedrinCtl::DbClearArticleTotals(std::int16_t kind) {
  return attachment_.Ask(Op::kDbClearTotals, {Int(static_cast<std::int64_t>(Table::kArticles)), Int(kind)}).code;
}

std::int32_t LedrinCtl::DbDepartmentRequest(DbReadRequest& request) {
  Reply r = Request(Table::kDepartments, ReadItems(request));
  if (r.code != 0) return r.code;
  department_ = {};
  if (request.Part == 2) {
    department_.Totals = {AsText(r.items, 1), AsText(r.items, 2)};
  } else {
    department_.Description = AsText(r.items, 1);
    department_.Price1 = AsText(r.items, 2);
    department_.Price2 = AsText(r.items, 3);
    department_.Price3 = AsText(r.items, 4);
    department_.VatCode = AsText(r.items, 5);
    department_.Group = AsText(r.items, 6);
  }
  return r.code;
}

std::int32_t LedrinCtl::DbDepartmentRequest(DepartmentWriteRequest& q) {
  Reply r = Request(Table::kDepartments,
                    {Int(q.FunctionCode), Int(q.Number), T(q.Description), T(q.Price1), T(q.Price2), T(q.Price3),
                     T(q.VatCode), T(q.Group), T(q.Fixed), T(q.Amount1), T(q.Amount2), Int(q.FinalWord1),
                     Int(q.FinalWord2)});
  if (r.code == 0) department_ = {};
  return r.code;
}

std::int32_t LedrinCtl::DbPluRequest(DbReadRequest& request) {
  Reply r = Request(Table::kPlus, ReadItems(request));
  if (r.code != 0) return r.code;
  plu_ = {};
  if (request.Part == 2) {
    plu_.Totals = {AsText(r.items, 1), AsText(r.items, 2)};
  } else {
    plu_.Description = AsText(r.items, 1);
    plu_.Price1 = AsText(r.items, 2);
    plu_.Price2 = AsText(r.items, 3);
    plu_.Price3 = AsText(r.items, 4);
    plu_.VatCode = AsText(r.items, 5);
    plu_.Department = AsText(r.items, 6);
  }
  return r.code;
}

std::int32_t LedrinCtl::DbPluRequest(PluWriteRequest& q) {
  Reply r = Request(Table::kPlus, {Int(q.FunctionCode), Int(q.Number), T(q.Description), T(q.Price1), T(q.Price2),
                                   T(q.Price3), T(q.VatCode), T(q.Amount1), T(q.Amount2), Int(q.FinalWord1),
                                   Int(q.FinalWord2)});
  if (r.code == 0) plu_ = {};
  return r.code;
}

std::int32_t LedrinCtl::DbArticleRequest(ArticleRequest& q) {
  Reply r = Request(Table::kArticles,
                    {Int(q.FunctionCode), Int(q.Word), T(q.Key), T(q.Description), T(q.Price1), T(q.Price2),
                     T(q.Department), T(q.Amount1), T(q.Amount2), T(q.Price3), T(q.SingleItem), T(q.Spare1),
                     T(q.Spare2), T(q.Spare3), Int(q.FinalWord1), Int(q.FinalWord2)});
  if (r.code != 0) return r.code;
  article_ = {};
  article_.Totals = {AsText(r.items, 1), AsText(r.items, 2)};
  article_text_ = AsText(r.items, 3);
  article_.Barcode = AsText(r.items, 4);
  article_.BarcodeType = AsText(r.items, 5);
  article_.Description = AsText(r.items, 6);
  article_.Department = AsText(r.items, 7);
  article_.Price1 = AsText(r.items, 8);
  article_.Price2 = AsText(r.items, 9);
  article_.Price3 = AsText(r.items, 10);
  article_.SingleItem = AsText(r.items, 11);
  return r.code;
}

std::int32_t LedrinCtl::DbVatRequest(DbReadRequest& request) {
  Reply r = Request(Table::kVatRates, ReadItems(request));
  if (r.code != 0) return r.code;
  vat_ = {};
  if (request.Part == 2) {
    vat_.Total = AsText(r.items, 1);
  } else {
    vat_.Description = AsText(r.items, 1);
    vat_.Value = AsText(r.items, 2);
  }
  return r.code;
}

std::int32_t LedrinCtl::DbPaymentRequest(DbReadRequest& request) {
  Reply r = Request(Table::kPayments, ReadItems(request));
  if (r.code != 0) return r.code;
  payment_ = {};
  if (request.Part == 2) {
    payment_.Count = AsText(r.items, 1);
    payment_.Amount = AsText(r.items, 2);
  } else {
    payment_.Description = AsText(r.items, 1);
  }
  return r.code;
}

std::int32_t LedrinCtl::DbArticleRequest2(TableInfo& info) {
  return attachment_
      .Ask(Op::kDbRequest2,
           {Int(static_cast<std::int64_t>(Table::kArticles)), Int(info.RecordCount), Int(info.RecordsInUse)})
      .code;
}

TableInfo LedrinCtl::ReadTableInfo(Table table, const char* property) {
  Reply r = attachment_.Ask(Op::kDbTableInfo, {Int(static_cast<std::int64_t>(table))});
  if (r.code != 0) throw ComError(ErrorKind::kFailed, std::string("LedrinCtl.") + property + ": " + KitCodeText(r.code));
  TableInfo info;
  info.RecordCount = Count16(r.items, 1, property);
  info.RecordsInUse = Count16(r.items, 2, property);
  return info;
}

TableInfo LedrinCtl::ArticleTableInfo() { return ReadTableInfo(Table::kArticles, "ArticleTableInfo"); }
TableInfo LedrinCtl::PluTableInfo() { return ReadTableInfo(Table::kPlus, "PluTableInfo"); }
TableInfo LedrinCtl::DepartmentTableInfo() { return ReadTableInfo(Table::kDepartments, "DepartmentTableInfo"); }
TableInfo LedrinCtl::VatTableInfo() { return ReadTableInfo(Table::kVatRates, "VatTableInfo"); }
TableInfo LedrinCtl::PaymentTableInfo() { return ReadTableInfo(Table::kPayments, "PaymentTableInfo"); }

}  // namespace zuv::kit
