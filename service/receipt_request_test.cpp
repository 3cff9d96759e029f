#include "service/receipt_request.h"

#include <gtest/gtest.h>

#include <string>

namespace zuv::service {
namespace {

// A receipt body with one part replaced: the line, adjustment and payment given as JSON texts.
std::string Body(const std::string& line, const std::string& extra = "",
                 const std::string& payment = R"({"type": 1, "amount": "10,00"})") {
  // extra is pasted right after the payments array, so it must start with a comma; payment may
  // hold several objects separated by commas.
  return R"({"id": "t-1", "lines": [{"department": 1, "price": "2,50"}, )" + line + R"(], "payments": [)" + payment +
         "]" + extra + "}";
}

struct BadBody {
  std::string body;
  // 400 for a body of the wrong shape or type, 422 for a value the register cannot take.
  int status;
  const char* says;  // a part of the message: the line and the field, the value
};

TEST(ReceiptRequestTest, EveryBadBodyIsRefusedNamingLineFieldAndValue) {
  // The cases without Body build the top level directly, for faults found before the lines are
  // read. The 1e400 case fails at parsing, not at the range check, so it shares the malformed JSON
  // message.
  const BadBody cases[] = {
      {"{\"id\": \"a\", \"lines\": [", 400, "malformed JSON"},
      {"{\"id\": \"a\", \"lines\": [], \"payments\": [{\"type\": 1e400}]}", 400, "malformed JSON"},
      {"[]", 400, "must be a JSON object"},
      {R"({"lines": [{"department": 1}], "payments": [{"type": 1}]})", 400, "field \"id\" is missing"},
      {R"({"id": "", "lines": [{"department": 1}], "payments": [{"type": 1}]})", 422, "field \"id\""},
      {R"({"id": "a", "lines": [], "payments": [{"type": 1}]})", 422, "1 to 500 lines, not 0"},
      {R"({"id": "a", "lines": [{"department": 1}], "payments": []})", 422, "1 to 8 payments, not 0"},
      {R"({"id": "a", "lines": [{"department": 1}]})", 400, "field \"payments\" is missing"},
      {Body(R"({"department": 1, "colour": "red"})"), 400, "unknown line 2, field \"colour\""},
      {Body(R"({"department": 1, "plu": 2})"), 400, "line 2 needs exactly one of"},
      {Body(R"({"price": "1,00"})"), 400, "line 2 needs exactly one of"},
      {Body(R"({"department": 0})"), 422, "line 2, field \"department\": 0 is not 1..9999"},
      {Body(R"({"department": "1"})"), 400, "line 2, field \"department\" must be an integer, not \"1\""},
      {Body(R"({"plu": 40000})"), 422, "line 2, field \"plu\": 40000 is not 1..32767"},
      {Body(R"({"barcode": "80012A"})"), 422, "line 2, field \"barcode\": \"80012A\" is not 1 to 32 digits"},
      {Body(R"({"department": 1, "price": "2.50"})"), 422, "line 2, field \"price\": \"2.50\" is not written as the register reads it"},
      {Body(R"({"department": 1, "price": "1.000,00"})"), 422, "line 2, field \"price\": \"1.000,00\""},
      {Body(R"({"department": 1, "price": "2,505"})"), 422, "line 2, field \"price\": \"2,505\""},
      {Body(R"({"department": 1, "price": "-2,50"})"), 422, "line 2, field \"price\": \"-2,50\""},
      {Body(R"({"department": 1, "price": "2,"})"), 422, "line 2, field \"price\": \"2,\""},
      {Body(R"({"department": 1, "price": ",50"})"), 422, "line 2, field \"price\": \",50\""},
      {Body(R"({"department": 1, "price": 2.5})"), 400, "line 2, field \"price\" must be a string, not 2.5"},
      {Body(R"({"department": 1, "quantity": "1,0005"})"), 422, "line 2, field \"quantity\": \"1,0005\""},
      {Body(R"({"department": 1, "quantity": "0"})"), 422, "line 2, field \"quantity\": \"0\" is out of range"},
      {Body(R"({"department": 1, "description": "a|b"})"), 422, "line 2, field \"description\": \"a|b\" holds"},
      {Body(R"({"department": 1, "description": "\u4e2d"})"), 422, "cannot be written in Windows-1252"},
      {Body(R"({"department": 1, "description": "0123456789012345678901234567890123456789"})"), 422, "longer than 38"},
      {Body(R"({"department": 1})", R"(, "adjustments": [{"kind": "gift", "amount": "1,00"}])"), 422,
       "adjustment 1, field \"kind\": \"gift\" is not \"discount\" or \"surcharge\""},
      {Body(R"({"department": 1})", R"(, "adjustments": [{"kind": "discount", "amount": "1,00", "percent": "10"}])"), 400,
       "adjustment 1 needs exactly one of \"amount\", \"percent\""},
      {Body(R"({"department": 1})", R"(, "adjustments": [{"kind": "discount", "percent": "100,01"}])"), 422,
       "adjustment 1, field \"percent\": \"100,01\" is out of range"},
      {Body(R"({"department": 1})", R"(, "adjustments": [{"kind": "surcharge", "amount": "0,00"}])"), 422,
       "adjustment 1, field \"amount\": \"0,00\" is out of range"},
      {Body(R"({"department": 1})", "", R"({"type": 100, "amount": "1,00"})"), 422, "payment 1, field \"type\": 100 is not 1..99"},
      {Body(R"({"department": 1})", "", R"({"type": 1, "number": 9})"), 422, "payment 1, field \"number\": 9 is not 1..8"},
      {Body(R"({"department": 1})", "", R"({"type": 1, "amount": "10"}, {"type": 2, "amount": "1,5e1"})"), 422,
       "payment 2, field \"amount\": \"1,5e1\""},
      {Body(R"({"department": 1})", "", R"({"type": 1}, {"type": 2, "amount": "1,00"})"), 422,
       "only the last payment may leave out \"amount\""},
      {Body(R"({"department": 1})", R"(, "fiscal_code": "RSSMRA80A01")"), 422, "field \"fiscal_code\": \"RSSMRA80A01\""},
      {Body(R"({"department": 1})", R"(, "operator": {"id": 100})"), 422, "field \"operator.id\": 100 is not 1..99"},
      {Body(R"({"department": 1})", R"(, "operator": {"id": 1, "password": "x"})"), 400, "unknown field \"password\""},
      {Body(R"({"department": 1})", R"(, "wait": 5)"), 400, "unknown field \"wait\""},
  };
  // EXPECT rather than ASSERT, so every case runs and a failure prints the body and the actual
  // message.
  for (const BadBody& c : cases) {
    RequestError error;
    EXPECT_FALSE(ParseReceiptRequest(c.body, &error)) << c.body;
    EXPECT_EQ(error.status, c.status) << c.body << " -> " << error.message;
    EXPECT_NE(error.message.find(c.says), std::string::npos) << c.body << " -> " << error.message;
  }
}

TEST(ReceiptRequestTest, AGoodBodyKeepsTheRegistersTextsAndReadsBackFromItsCanonicalForm) {
  // Keys come in an unusual order, the description has a non-ASCII letter, and the second payment
  // leaves out its amount, which is allowed because it is last.
  const std::string body = R"({"payments": [{"type": 1, "amount": "5,00"}, {"type": 3, "number": 2}],
      "id": "till-7/42", "lines": [{"department": 2, "description": "Caffè", "quantity": "2,5", "price": "1,2"},
      {"plu": 3}, {"barcode": "8001234567890"}],
      "adjustments": [{"kind": "discount", "percent": "10"}, {"kind": "surcharge", "amount": "0,50"}],
      "fiscal_code": "RSSMRA80A01H501U", "operator": {"id": 3}})";
  RequestError error;
  std::optional<ReceiptRequest> r = ParseReceiptRequest(body, &error);
  ASSERT_TRUE(r) << error.message;
  EXPECT_EQ(r->clientId, "till-7/42");
  ASSERT_EQ(r->lines.size(), 3u);
  EXPECT_EQ(r->lines[0].kind, ReceiptLine::Kind::kDepartment);
  EXPECT_EQ(r->lines[0].item, "2");
  // è becomes the single byte 0xE8, and the 38-byte description limit counts this converted form.
  EXPECT_EQ(r->lines[0].description, "Caff\xE8");  // Windows-1252 for the register
  EXPECT_EQ(r->lines[0].quantity, "2,5");
  EXPECT_EQ(r->lines[0].price, "1,2");
  EXPECT_EQ(r->lines[2].item, "8001234567890");
  EXPECT_TRUE(r->adjustments[0].discount);
  EXPECT_EQ(r->adjustments[0].percent, "10");
  EXPECT_EQ(r->adjustments[1].amount, "0,50");
  EXPECT_EQ(r->payments[1].type, 3);
  EXPECT_EQ(r->payments[1].number, 2);
  // An absent amount stays empty, meaning what is still due, while an absent number defaults to 1.
  EXPECT_EQ(r->payments[1].amount, "");
  EXPECT_EQ(r->payments[0].number, 1);
  EXPECT_EQ(*r->operatorId, 3);

  // Parsing the canonical text again gives the same canonical text, so a stored request can be
  // rebuilt from it.
  std::optional<ReceiptRequest> again = ReceiptRequestFromCanonical(r->canonical);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->canonical, r->canonical);
  // The same receipt written in another order and spacing is the same request.
  std::optional<ReceiptRequest> reordered = ParseReceiptRequest(R"({"operator": {"id": 3}, "fiscal_code": "RSSMRA80A01H501U",
      "adjustments": [{"percent": "10", "kind": "discount"}, {"amount": "0,50", "kind": "surcharge"}],
      "lines": [{"price": "1,2", "quantity": "2,5", "description": "Caffè", "department": 2}, {"plu": 3},
      {"barcode": "8001234567890"}], "id": "till-7/42",
      "payments": [{"amount": "5,00", "type": 1}, {"number": 2, "type": 3}]})", &error);
  ASSERT_TRUE(reordered) << error.message;
  // Matches because the dump sorts keys and drops whitespace, so a client's replay written
  // differently is still recognised.
  EXPECT_EQ(reordered->canonical, r->canonical);
}

TEST(ReceiptRequestTest, ItalianDecimalsReadAsTheRegisterReadsThem) {
  struct Case {
    const char* text;
    int decimals;
    std::optional<std::int64_t> value;
  };
  // "2,5" pads to 250 and "1,5" with 3 decimals to 1500. "3,805" has too many decimals, "1.000"
  // and "3.80" use a point, and with 0 decimals any comma is refused.
  const Case cases[] = {{"2,50", 2, 250}, {"2,5", 2, 250}, {"1000", 2, 100000}, {"0,125", 3, 125}, {"1,5", 3, 1500},
                        {"3,805", 2, std::nullopt}, {"1.000", 2, std::nullopt}, {"3.80", 2, std::nullopt},
                        {"+1", 2, std::nullopt}, {"1e2", 2, std::nullopt}, {"", 2, std::nullopt}, {" 1", 2, std::nullopt},
                        {"15", 0, 15}, {"15,0", 0, std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(ItalianDecimal(c.text, c.decimals), c.value) << c.text;
  // 1234550 / 100 = 12345 and 1234550 % 100 = 50; 5 gives "0,05" through the zero padding.
  EXPECT_EQ(AmountText(1234550), "12345,50");
  EXPECT_EQ(AmountText(5), "0,05");
}

}  // namespace
}  // namespace zuv::service
