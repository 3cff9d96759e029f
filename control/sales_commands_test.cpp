// Sales and payment commands: the exact request frame of every member, the "0" rule of the
// sale, fields that are accepted and not sent, the 223-character limit, and how a member's
// transaction meets the others'.
#include "control/sales_commands.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/com_error.h"
#include "control/command_dispids.h"
#include "control/preset_commands.h"
#include "control/report_commands.h"
#include "control/testing/command_test_host.h"
#include "control/testing/fake_device.h"
#include "platform/fake/fake_message_loop.h"

namespace zuv::control {
namespace {

using testing::Answer;
using testing::CommandHost;
using testing::F;
using testing::Frame;
using testing::FakeDevice;
using testing::Fields;
using testing::Refuse;
using testing::Silence;

// Each test gets a fresh fake clock, loop, scripted device and host. Members are called on host,
// whose single channel carries every family's transactions, and device records what reached it.
class SalesTest : public ::testing::Test {
 protected:
  // Members are initialized in declaration order, so clock exists before loop, and loop exists
  // before device and host, which both keep a reference to it.
  SalesTest() : loop(clock), device(std::make_shared<FakeDevice>(loop)), host(loop) {
    // Binds the channel to the scripted device, with host passed as the client that the device
    // notifies.
    host.channel().Bind(device, &host);
  }

  // Runs call against a response with result code `code`; records whether dispid was busy
  // while the response was awaited.
  std::int32_t Run(const std::function<std::int32_t()>& call, std::int32_t dispid, const std::string& code = "7") {
    // The answer arrives 50 ms after the send (Answer's default delay), so the check scheduled at
    // 10 ms falls inside the wait.
    device->replies.push_back(Answer(Fields({code})));
    // Reset so that a check which never fires leaves false instead of an earlier test case's
    // result.
    busy_while_waiting = false;
    loop.RunAfter(10, [this, dispid] { busy_while_waiting = host.channel().busy(dispid); });
    // Both the scheduled check and the delivery run during this call, through the loop it turns
    // while waiting.
    std::int32_t result = call();
    // Once answered, the member must be free again for the next call.
    EXPECT_FALSE(host.channel().busy(dispid));
    return result;
  }

  platform::FakeClock clock;
  platform::FakeMessageLoop loop;
  std::shared_ptr<FakeDevice> device;
  CommandHost host;
  // Set by the 10 ms check in Run and read right after it, to prove the member held its dispid
  // while its answer was awaited.
  bool busy_while_waiting = false;
};

// --- Sale lines ---

using SaleLine13 = std::int32_t (SalesCommands::*)(const std::string&, const std::string&, const std::string&,
                                                   const std::string&, const std::string&, const std::string&,
                                                   const std::string&, const std::string&, const std::string&,
                                                   const std::string&, const std::string&, const std::string&,
                                                   const std::string&);
using SaleLine15 = std::int32_t (SalesCommands::*)(const std::string&, const std::string&, const std::string&,
                                                   const std::string&, const std::string&, const std::string&,
                                                   const std::string&, const std::string&, const std::string&,
                                                   const std::string&, const std::string&, const std::string&,
                                                   const std::string&, const std::string&, const std::string&,
                                                   const std::string&, const std::string&);

// One row per sale-line member, so a single test body covers all eight.
struct SaleLineMember {
  const char* name;
  SaleLine13 short_form;  // exactly one of the two is set
  SaleLine15 long_form;
  // dispid is the member's busy key in the channel. command is the number after "$" in its frame,
  // shared by a member and its A form.
  std::int32_t dispid;
  int command;
  bool zero_rule;  // TipoDiVendita "0" goes out as the empty field
};

// Only the Vendita pair carries the "0" rule. Later tests pick rows by position: 0 and 4 are
// App_Vendita and App_VenditaA, and 7 is App_AnnulloCambioMerceA.
const SaleLineMember kSaleLines[] = {
    {"App_Vendita", &SalesCommands::App_Vendita, nullptr, dispid::kApp_Vendita, 1021, true},
    {"App_AnnulloVendita", &SalesCommands::App_AnnulloVendita, nullptr, dispid::kApp_AnnulloVendita, 1022, false},
    {"App_CambioMerce", &SalesCommands::App_CambioMerce, nullptr, dispid::kApp_CambioMerce, 1023, false},
    {"App_AnnulloCambioMerce", &SalesCommands::App_AnnulloCambioMerce, nullptr, dispid::kApp_AnnulloCambioMerce, 1024,
     false},
    {"App_VenditaA", nullptr, &SalesCommands::App_VenditaA, dispid::kApp_VenditaA, 1021, true},
    {"App_AnnulloVenditaA", nullptr, &SalesCommands::App_AnnulloVenditaA, dispid::kApp_AnnulloVenditaA, 1022, false},
    {"App_CambioMerceA", nullptr, &SalesCommands::App_CambioMerceA, dispid::kApp_CambioMerceA, 1023, false},
    {"App_AnnulloCambioMerceA", nullptr, &SalesCommands::App_AnnulloCambioMerceA, dispid::kApp_AnnulloCambioMerceA,
     1024, false},
};

// The 17 parameters of a long sale line (the short form takes the first 13).
using SaleTexts = std::vector<std::string>;

// The texts carry outer spaces, an inner double space and blank entries so that every case shows
// trimming. The caller supplies the fifth text. Entries 15 and 16 are the info texts.
SaleTexts LineTexts(std::string tipo_di_vendita) {
  return {" 1 ",
          "2",
          " 8001234567890",
          "3 ",
          std::move(tipo_di_vendita),
          "  COCA  COLA  ",
          "1,50",
          "1,000",
          "",
          "  ",
          "4",
          " 2 ",
          "3",
          " R1 ",
          "0,10 ",
          "infoA",
          "infoB"};
}

// A null short_form means the row holds the long one. The short form receives t[0] to t[12] and
// never sees the last four texts.
std::int32_t CallSaleLine(SalesCommands& c, const SaleLineMember& m, const SaleTexts& t) {
  if (m.short_form) {
    return (c.*m.short_form)(t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8], t[9], t[10], t[11], t[12]);
  }
  return (c.*m.long_form)(t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8], t[9], t[10], t[11], t[12], t[13], t[14],
                          t[15], t[16]);
}

// Builds the frame by hand from LineTexts already trimmed: "  COCA  COLA  " loses only its outer
// spaces, and "  " becomes an empty field. The long form adds the 14th and 15th texts but never
// the info texts.
std::string ExpectedLine(const SaleLineMember& m, std::string_view sale_type_field) {
  std::string frame = Frame(m.command, {"1", "2", "8001234567890", "3", sale_type_field, "COCA  COLA", "1,50", "1,000",
                                        "", "", "4", "2", "3"});
  if (m.long_form) frame += F("R1") + F("0,10");
  return frame;
}

// Only the exact text "0" is blanked, and only by rule members. " 0" and "0 " keep their "0" after
// trimming, "00" and "-1" pass through, and blank text becomes empty for every member.
TEST_F(SalesTest, SaleLinesSendTheirFieldsTrimmedInOrder) {
  // TipoDiVendita as given -> the fifth field, for members with and without the "0" rule.
  struct SaleType {
    const char* given;
    const char* with_rule;
    const char* without_rule;
  } sale_types[] = {
      {"0", "", "0"}, {" 0", "0", "0"}, {"0 ", "0", "0"},  {"00", "00", "00"},
      {"", "", ""},   {"   ", "", ""},  {" 5 ", "5", "5"}, {"-1", "-1", "-1"},
  };
  // 8 members times 8 sale types gives 64 round trips, each with its own scripted answer and a
  // cleared record.
  for (const SaleLineMember& m : kSaleLines) {
    for (const SaleType& st : sale_types) {
      SCOPED_TRACE(std::string(m.name) + " TipoDiVendita \"" + st.given + "\"");
      device->sent.clear();
      // Run's default answer code "7" comes back unchanged as the member's result.
      EXPECT_EQ(Run([&] { return CallSaleLine(host, m, LineTexts(st.given)); }, m.dispid), 7);
      EXPECT_TRUE(busy_while_waiting);
      ASSERT_EQ(device->sent.size(), 1u);
      // With the rule, "0" gives ExpectedLine(m, ""), whose fifth field is the single character
      // 32. Without the rule it gives "!0".
      EXPECT_EQ(device->sent[0], ExpectedLine(m, m.zero_rule ? st.with_rule : st.without_rule));
    }
  }
}

TEST_F(SalesTest, SaleLinesIgnoreTheirInfoTexts) {
  for (const SaleLineMember& m : kSaleLines) {
    // Only the long forms take info texts, so the short rows are skipped.
    if (!m.long_form) continue;
    SCOPED_TRACE(m.name);
    SaleTexts other = LineTexts("1");
    other[15] = "something else";
    other[16] = std::string(300, 'x');  // never encoded, so never too long
    device->sent.clear();
    Run([&] { return CallSaleLine(host, m, LineTexts("1")); }, m.dispid);
    Run([&] { return CallSaleLine(host, m, other); }, m.dispid);
    ASSERT_EQ(device->sent.size(), 2u);
    // Changing only the info texts must leave the frame identical byte for byte.
    EXPECT_EQ(device->sent[0], device->sent[1]);
    EXPECT_EQ(device->sent[0], ExpectedLine(m, "1"));
  }
}

TEST_F(SalesTest, EmptySaleLineIsAllEmptyFields) {
  SaleTexts empty(17);
  Run([&] { return CallSaleLine(host, kSaleLines[0], empty); }, dispid::kApp_Vendita);
  Run([&] { return CallSaleLine(host, kSaleLines[4], empty); }, dispid::kApp_VenditaA);
  // An empty field encodes as the single character 32, so 13 empty fields after "$1021" are 13
  // spaces, and the long form's 15 are 15 spaces.
  const std::string thirteen(13, ' '), fifteen(15, ' ');
  EXPECT_EQ(device->sent, (std::vector<std::string>{"$1021" + thirteen, "$1021" + fifteen}));
}

// --- The other members ---

struct MemberCase {
  const char* name;
  std::function<std::int32_t(SalesCommands&)> call;
  std::int32_t dispid;
  std::string frame;
};

// Each case spells its whole frame out. The scripted answer code "-12" must come back as -12 from
// every member.
TEST_F(SalesTest, OtherMembersSendExactlyTheirFields) {
  const std::string kPadded = " 12 ";
  // Derivations: "$ 12 " keeps AperturaScontrino's padding, '$' being 32 + 4. In "$1027&-32768",
  // '&' is 32 + 6. AperturaCassetto(0) sends no field, while 2 and -1 do. An empty CodiceFiscale
  // and a blank password both become the empty field " ".
  const MemberCase cases[] = {
      // Receipt or document: the number decimal, the texts unchanged.
      {"AperturaScontrino", [&](SalesCommands& c) { return c.App_AperturaScontrino(1, kPadded, "01/02/2024"); },
       dispid::kApp_AperturaScontrino, "$1020!1$ 12 *01/02/2024"},
      {"AperturaScontrino empty", [](SalesCommands& c) { return c.App_AperturaScontrino(-3, "", " "); },
       dispid::kApp_AperturaScontrino, Frame(1020, {"-3", "", " "})},
      {"AperturaScontrinoA",
       [](SalesCommands& c) {
         // The last three texts, one of them 300 characters, are not sent, so nine fields follow
         // the number, with their spacing left as given.
         return c.App_AperturaScontrinoA(32767, " 7", "01/02/2024 ", " FATTURA ", "Mario  Rossi", "", "00100",
                                         " RSSMRA80A01H501U", "", "a", "b", std::string(300, 'c'));
       },
       dispid::kApp_AperturaScontrinoA,
       Frame(1020, {"32767", " 7", "01/02/2024 ", " FATTURA ", "Mario  Rossi", "", "00100", " RSSMRA80A01H501U", ""})},
      // Discounts and payments: numbers decimal, texts trimmed.
      {"ScontoMaggiorazione",
       [](SalesCommands& c) { return c.App_ScontoMaggiorazione(1, -2, " SCONTO 10% ", " 1,00 "); },
       dispid::kApp_ScontoMaggiorazione, Frame(1025, {"1", "-2", "SCONTO 10%", "1,00"})},
      {"AnnulloScontoMaggiorazione", [](SalesCommands& c) { return c.App_AnnulloScontoMaggiorazione(0, 3, "", "  "); },
       dispid::kApp_AnnulloScontoMaggiorazione, Frame(1026, {"0", "3", "", ""})},
      {"Pagamento", [](SalesCommands& c) { return c.App_Pagamento(1, 0, " CONTANTI", "10,00 "); },
       dispid::kApp_Pagamento, Frame(1030, {"1", "0", "CONTANTI", "10,00"})},
      {"PagamentoContoCliente", [](SalesCommands& c) { return c.App_PagamentoContoCliente(2, 3, "CONTO", "5,00", 17); },
       dispid::kApp_PagamentoContoCliente, Frame(1030, {"2", "3", "CONTO", "5,00", "17"})},
      {"AnnulloPagamento", [](SalesCommands& c) { return c.App_AnnulloPagamento(-32768, 32767, "A B", ""); },
       dispid::kApp_AnnulloPagamento, Frame(1031, {"-32768", "32767", "A B", ""})},
      {"AnnulloPagamentoContoCliente",
       [](SalesCommands& c) { return c.App_AnnulloPagamentoContoCliente(4, 1, " X ", " 2,50", -7); },
       dispid::kApp_AnnulloPagamentoContoCliente, Frame(1031, {"4", "1", "X", "2,50", "-7"})},
      // The rest.
      {"Correzione", [](SalesCommands& c) { return c.App_Correzione(2); }, dispid::kApp_Correzione, "$1027!2"},
      {"Correzione negative", [](SalesCommands& c) { return c.App_Correzione(-32768); }, dispid::kApp_Correzione,
       "$1027&-32768"},
      {"SubTotale", [](SalesCommands& c) { return c.App_SubTotale(); }, dispid::kApp_SubTotale, "$1028"},
      {"AperturaCassetto 0", [](SalesCommands& c) { return c.App_AperturaCassetto(0); }, dispid::kApp_AperturaCassetto,
       "$1029"},
      {"AperturaCassetto 2", [](SalesCommands& c) { return c.App_AperturaCassetto(2); }, dispid::kApp_AperturaCassetto,
       "$1029!2"},
      {"AperturaCassetto -1", [](SalesCommands& c) { return c.App_AperturaCassetto(-1); },
       dispid::kApp_AperturaCassetto, "$1029\"-1"},
      {"CodiceFiscale", [](SalesCommands& c) { return c.App_CodiceFiscale(" RSSMRA80A01H501U "); },
       dispid::kApp_CodiceFiscale, Frame(1032, {" RSSMRA80A01H501U "})},
      {"CodiceFiscale empty", [](SalesCommands& c) { return c.App_CodiceFiscale(""); }, dispid::kApp_CodiceFiscale,
       "$1032 "},
      {"ScontrinoMultiplo", [](SalesCommands& c) { return c.App_ScontrinoMultiplo(" 1 ", std::string(300, 'i')); },
       dispid::kApp_ScontrinoMultiplo, "$1034!1"},
      {"Operatore", [](SalesCommands& c) { return c.App_Operatore(5, "  pass word "); }, dispid::kApp_Operatore,
       Frame(1035, {"5", "pass word"})},
      {"Operatore blank password", [](SalesCommands& c) { return c.App_Operatore(3, "    "); }, dispid::kApp_Operatore,
       "$1035!3 "},
      {"RestartAnomaliaCarta", [](SalesCommands& c) { return c.App_RestartAnomaliaCarta(); },
       dispid::kApp_RestartAnomaliaCarta, "$1099"},
  };
  for (const MemberCase& c : cases) {
    SCOPED_TRACE(c.name);
    device->sent.clear();
    EXPECT_EQ(Run([&] { return c.call(host); }, c.dispid, "-12"), -12);
    // Members that send no fields still hold their dispid while the answer is awaited.
    EXPECT_TRUE(busy_while_waiting);
    ASSERT_EQ(device->sent.size(), 1u);
    EXPECT_EQ(device->sent[0], c.frame);
  }
}

// --- The 223-character limit ---

ErrorKind FailureOf(const std::function<void()>& call, std::string* message = nullptr) {
  // Returns the kind of the ComError that the call throws and, when asked, its message. Other
  // exception types are not caught here.
  try {
    call();
  } catch (const ComError& e) {
    if (message) *message = e.what();
    return e.kind();
  }
  // A call that returns normally fails the test. kFailed is returned only so that the caller's
  // comparison has a value.
  ADD_FAILURE() << "the call did not fail";
  return ErrorKind::kFailed;
}

TEST_F(SalesTest, TextsUpTo223CharactersAreSentAfterTrimming) {
  // 32 + 223 = 255 is the highest value the single length character can hold, which is the "\xff"
  // expected below.
  const std::string longest(223, 'a');
  Run([&] { return host.App_CodiceFiscale(longest); }, dispid::kApp_CodiceFiscale);
  // Trimming comes first: 224 characters with an outer space fit.
  Run([&] { return host.App_Pagamento(1, 1, longest + " ", " " + longest); }, dispid::kApp_Pagamento);
  // Each Pagamento text is 224 characters before trimming and 223 after, so the limit applies to
  // the trimmed length.
  ASSERT_EQ(device->sent.size(), 2u);
  EXPECT_EQ(device->sent[0], "$1032\xff" + longest);
  // The two numbers give "!1!1", followed by two 223-character fields, each led by "\xff".
  EXPECT_EQ(device->sent[1], "$1030!1!1\xff" + longest + "\xff" + longest);
}

TEST_F(SalesTest, LongerTextsFailBeforeAnythingIsSent) {
  // One character over the limit.
  const std::string too_long(224, 'a');
  SaleTexts line = LineTexts("1");
  line[12] = too_long;
  // The cases cover position 13 of both sale-line forms, a text deep in AperturaScontrinoA's
  // parameters, and AperturaScontrino. AperturaScontrino fails on 222 characters plus two spaces
  // because it measures its text as given, not trimmed.
  const std::function<void()> calls[] = {
      [&] { host.App_CodiceFiscale(too_long); },
      [&] { host.App_AperturaScontrino(1, std::string(222, 'n') + "  ", ""); },  // unchanged: 224
      [&] { host.App_AperturaScontrinoA(1, "", "", "", "", "", "", "", too_long, "", "", ""); },
      [&] { host.App_ScontoMaggiorazione(1, 1, "", too_long); },
      [&] { host.App_ScontrinoMultiplo(too_long, ""); },
      [&] { CallSaleLine(host, kSaleLines[0], line); },
      [&] { CallSaleLine(host, kSaleLines[7], line); },
  };
  for (const auto& call : calls) {
    EXPECT_EQ(FailureOf(call), ErrorKind::kInvalidArgument);
  }
  // attempted also lists refused frames, so an empty list means no frame was even offered to the
  // device.
  EXPECT_TRUE(device->attempted.empty());
  // Nothing stays busy: the members answer again.
  EXPECT_EQ(Run([&] { return host.App_CodiceFiscale("x"); }, dispid::kApp_CodiceFiscale), 7);
}

TEST_F(SalesTest, OverlongPasswordFailsWithoutShowingIt) {
  // 227 characters, so the length check fails.
  const std::string password = "S3cr3t-" + std::string(220, 'p');
  std::string message;
  EXPECT_EQ(FailureOf([&] { host.App_Operatore(1, password); }, &message), ErrorKind::kInvalidArgument);
  // Neither the readable start nor a run of the padding may appear in the error text, so the
  // message echoes no part of the password.
  EXPECT_EQ(message.find("S3cr3t"), std::string::npos) << message;
  EXPECT_EQ(message.find("ppp"), std::string::npos) << message;
  EXPECT_TRUE(device->attempted.empty());
}

// --- Meeting the channel and the other members ---

TEST_F(SalesTest, ChannelOutcomesPassThrough) {
  // A refusal, silence and a plain "0" answer map to kResultRefused, kResultNoResponse and
  // kResultDone. Silence waits out the host's 8000 ms time-out on the fake clock.
  device->replies.push_back(Refuse());
  EXPECT_EQ(host.App_SubTotale(), kResultRefused);
  device->replies.push_back(Silence());
  EXPECT_EQ(host.App_Correzione(1), kResultNoResponse);
  device->replies.push_back(Answer(Fields({"0"})));
  EXPECT_EQ(host.App_AperturaCassetto(0), kResultDone);

  // With the service marked locked and its command start set to the current tick, both a password
  // call and a sale line return kResultBusy, and no frame is offered.
  host.channel().service().SetDeviceLocked(true);
  host.channel().service().SetCmdStartAt(static_cast<std::int32_t>(clock.TickCount()));
  device->attempted.clear();
  EXPECT_EQ(host.App_Operatore(1, "pwd"), kResultBusy);
  EXPECT_EQ(host.App_Vendita("", "", "", "", "", "", "", "", "", "", "", "", ""), kResultBusy);
  EXPECT_TRUE(device->attempted.empty());
}

TEST_F(SalesTest, SameMemberInsideItsOwnWaitIsRefused) {
  std::int32_t inner = 0;
  // The answer is delayed to 100 ms so that the nested call at 20 ms lands inside the outer wait.
  device->replies.push_back(Answer(Fields({"0"}), 100));
  loop.RunAfter(20, [&] { inner = host.App_Pagamento(1, 1, "", ""); });
  EXPECT_EQ(host.App_Pagamento(1, 1, "", ""), 0);
  // The nested call of the same member gets kResultBusy without sending, while the outer call
  // still completes with 0.
  EXPECT_EQ(inner, kResultBusy);
  EXPECT_EQ(device->sent.size(), 1u);
}

TEST_F(SalesTest, SubTotaleInsideASaleWaitRunsItsOwnTransaction) {
  std::int32_t subtotal = 99;
  // Timeline: the sale goes out at 0 ms with its answer due at 100 ms. At 20 ms SubTotale sends
  // and takes the second script entry, answered at 50 ms.
  device->replies.push_back(Answer(Fields({"0"}), 100));  // the sale's response comes too late
  device->replies.push_back(Answer(Fields({"0"}), 30));
  loop.RunAfter(20, [&] { subtotal = host.App_SubTotale(); });
  // The nested SubTotale completes with 0, while the sale waiting around it ends with
  // kResultNoResponse.
  EXPECT_EQ(host.App_Vendita("1", "", "", "", "", "", "", "", "", "", "", "", ""), kResultNoResponse);
  EXPECT_EQ(subtotal, 0);
  ASSERT_EQ(device->sent.size(), 2u);
  // The nested member sends its own bare frame: the number with no fields.
  EXPECT_EQ(device->sent[1], "$1028");
}

}  // namespace
}  // namespace zuv::control
