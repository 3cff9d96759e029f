#pragma once
// The request and data records of LedrinCtl, the register database. A request is filled field
// by field in record order and passed by reference; the register answers with a code, and a
// request answered 0 leaves its data in the table's record property. Fields the caller does
// not set stay zero or empty, and are sent as such. Texts are the register's bytes
// (Windows-1252); amounts and quantities are texts as the register writes them ("45,60",
// "12,000").
#include <cstdint>
#include <string>

namespace zuv::kit {

// A read by record number: departments (function code 3213), PLUs (3013), VAT rates (3413) and
// payments (3313). Part 1 reads the record's data, part 2 its totals entry.
struct DbReadRequest {
  std::int32_t FunctionCode = 0;
  std::int16_t Word = 0;    // 1; for payments the sub-entry (1 to 8)
  std::int16_t Number = 0;  // the record number; for payments the payment number
  std::int16_t Part = 0;
  std::int16_t FinalWord = 0;
};

// Writing a department (3220).
struct DepartmentWriteRequest {
  std::int32_t FunctionCode = 0;
  std::int16_t Number = 0;
  std::string Description;
  std::string Price1;
  std::string Price2;
  std::string Price3;
  std::string VatCode;
  std::string Group;
  std::string Fixed;  // the text "29"
  std::string Amount1;
  std::string Amount2;
  std::int16_t FinalWord1 = 0;
  std::int16_t FinalWord2 = 0;
};

// Writing an internal PLU (3020).
struct PluWriteRequest {
  std::int32_t FunctionCode = 0;
  std::int16_t Number = 0;
  std::string Description;
  std::string Price1;
  std::string Price2;
  std::string Price3;
  std::string VatCode;
  std::string Amount1;
  std::string Amount2;
  std::int16_t FinalWord1 = 0;
  std::int16_t FinalWord2 = 0;
};

// The article request, one layout for the walk through the table (3113) and for adding (3112)
// or changing (3120) an article. The key is followed by eleven texts, in this order.
struct ArticleRequest {
  std::int32_t FunctionCode = 0;
  std::int16_t Word = 0;  // walk: 1 positions at the start, 0 reads the next; writes: the barcode type
  std::string Key;        // walk: the barcode key; writes: the barcode
  std::string Description;
  std::string Price1;
  std::string Price2;
  std::string Department;
  std::string Amount1;
  std::string Amount2;
  std::string Price3;
  std::string SingleItem;
  std::string Spare1;
  std::string Spare2;
  std::string Spare3;
  std::int16_t FinalWord1 = 0;
  std::int16_t FinalWord2 = 0;
};

// The totals entry of a record (part 2 of a read; the head of an article record).
struct TotalsEntry {
  std::string Amount;
  std::string Quantity;
};

// DepartmentRecord: part 1 fills the data fields, part 2 the totals.
struct DepartmentData {
  std::string Description;
  std::string Price1;
  std::string Price2;
  std::string Price3;
  std::string VatCode;
  std::string Group;
  TotalsEntry Totals;
};

// PluRecord: part 1 fills the data fields, part 2 the totals.
struct PluData {
  std::string Description;
  std::string Price1;
  std::string Price2;
  std::string Price3;
  std::string VatCode;
  std::string Department;
  TotalsEntry Totals;
};

// ArticleRecord: one article of the walk, totals first.
struct ArticleData {
  TotalsEntry Totals;
  std::string Barcode;
  std::string BarcodeType;
  std::string Description;
  std::string Department;
  std::string Price1;
  std::string Price2;
  std::string Price3;
  std::string SingleItem;
};

// VatRecord: part 1 gives the description and the rate's value, part 2 its total.
struct VatData {
  std::string Description;
  std::string Value;
  std::string Total;
};

// PaymentRecord: part 1 gives the description, part 2 the sub-entry's count and amount.
struct PaymentData {
  std::string Description;
  std::string Count;
  std::string Amount;
};

// A table's description record.
struct TableInfo {
  std::int16_t RecordCount = 0;   // positions of the table (1 to RecordCount)
  std::int16_t RecordsInUse = 0;  // positions programmed
};

}  // namespace zuv::kit
