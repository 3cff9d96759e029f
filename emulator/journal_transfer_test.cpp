// The emulated register's journal transfer: what a request selects, the chunks, a long journal
// streamed from a position, documents added during a transfer, requests that are refused.
#include "emulator/journal_transfer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zuv::emulator {
namespace {

// Builds a document from the fields a selection tests, plus its lines.
JournalDoc Doc(int date, int closure, int number, DocKind kind, std::vector<std::string> lines) {
  JournalDoc d;
  d.date = date;
  d.closure = closure;
  d.number = number;
  d.kind = kind;
  d.lines = std::move(lines);
  return d;
}

// Every line of a transfer, checking each chunk's shape on the way.
std::vector<std::string> Drain(JournalTransfer& t, const std::vector<JournalDoc>& journal, std::size_t chunk,
                               int* chunks = nullptr) {
  std::vector<std::string> lines;
  // The cap turns a transfer that never ends into a test failure instead of a hang.
  for (int n = 0; n < 1000000; ++n) {
    kit::Items r = t.Next(journal, chunk);
    EXPECT_EQ(kit::IntAt(r, 0), 0);
    std::size_t bytes = 0;
    // Lines start at item 2, after the code and the more flag; each counts its length plus 2, as
    // Next counts it.
    for (std::size_t i = 2; i < r.size(); ++i) {
      bytes += kit::AsText(r, i).size() + 2;
      lines.push_back(kit::AsText(r, i));
    }
    // Only chunks with two or more lines are held to the byte limit.
    if (r.size() > 3) {
      EXPECT_LE(bytes, chunk);  // a single line may exceed the chunk; more may not
    }
    if (chunks) ++*chunks;
    // A more flag of 0 marks the last chunk, and done() must agree with it.
    if (kit::IntAt(r, 1) == 0) {
      EXPECT_TRUE(t.done());
      return lines;
    }
    // An earlier chunk must carry at least one line, or the transfer would make no progress.
    EXPECT_GT(r.size(), 2u) << "a chunk that is not the last carries lines";
  }
  ADD_FAILURE() << "no end";
  return lines;
}

// Spans a leap day, three Z periods, fiscal and non-fiscal kinds, and one document without lines,
// which Seek must step over.
const std::vector<JournalDoc> kJournal = {
    Doc(20240229, 10, 1, DocKind::kFiscal, {"A"}),
    Doc(20240301, 11, 1, DocKind::kFiscal, {"B1", "B2"}),
    Doc(20240301, 11, 2, DocKind::kNonFiscal, {"C"}),
    Doc(20240301, 11, 3, DocKind::kInvoice, {"D"}),
    Doc(20240301, 11, 4, DocKind::kXReport, {}),  // a document without lines
    Doc(20240302, 11, 5, DocKind::kZReport, {"E"}),
    Doc(20240303, 12, 1, DocKind::kFiscal, {"F"}),
};

TEST(JournalTransferTest, OnlySelectedDocumentsAreSent) {
  struct Case {
    const char* name;
    JournalSelection selection;
    std::vector<std::string> lines;
  };
  // Braced fields follow JournalSelection's order: date_from, date_to, closure_from, closure_to,
  // receipt_from, receipt_to, pass. Pass 1 yields the receipt and invoice lines B1, B2, D and F;
  // pass 2 yields C and E, and the X report has no lines to send.
  const Case cases[] = {
      {"dates, pass 1", {20240301, 20240303, 0, 9999, 0, 9999, 1}, {"B1", "B2", "D", "F"}},
      {"dates, pass 2", {20240301, 20240303, 0, 9999, 0, 9999, 2}, {"C", "E"}},
      {"one day, receipts 2-3, pass 1", {20240301, 20240301, 0, 9999, 2, 3, 1}, {"D"}},
      {"one day, receipts 2-3, pass 2", {20240301, 20240301, 0, 9999, 2, 3, 2}, {"C"}},
      {"Z period 12", {20240101, 20241231, 12, 12, 0, 9999, 1}, {"F"}},
      {"reversed receipts", {20240301, 20240301, 0, 9999, 3, 2, 1}, {}},
      {"no day", {20240110, 20240120, 0, 9999, 0, 9999, 1}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JournalTransfer t(c.selection);
    EXPECT_EQ(Drain(t, kJournal, 480), c.lines);
  }
}

TEST(JournalTransferTest, ALongJournalStreamsInChunks) {
  std::vector<JournalDoc> journal;
  std::vector<std::string> expected;
  // 2000 documents of 10 lines each, with every third one non-fiscal and skipped by pass 1,
  // leaving 1334 documents and 13340 lines. Each line costs 14 to 17 bytes with CR LF, so a
  // 480-byte chunk holds 28 to 34 lines, which gives well over 300 chunks.
  for (int n = 1; n <= 2000; ++n) {
    std::vector<std::string> lines;
    for (int l = 0; l < 10; ++l) lines.push_back("DOC " + std::to_string(n) + " RIGA " + std::to_string(l));
    if (n % 3 != 0) expected.insert(expected.end(), lines.begin(), lines.end());
    journal.push_back(Doc(20240301, 11, n, n % 3 == 0 ? DocKind::kNonFiscal : DocKind::kFiscal, std::move(lines)));
  }
  JournalTransfer t({20240301, 20240301, 0, 9999, 0, 9999, 1});
  int chunks = 0;
  EXPECT_EQ(Drain(t, journal, 480, &chunks), expected);
  EXPECT_GT(chunks, 300);
}

TEST(JournalTransferTest, DocumentsAddedDuringATransferFollowWhenSelected) {
  std::vector<JournalDoc> journal = {Doc(20240301, 11, 1, DocKind::kFiscal, {"B1", "B2"})};
  JournalTransfer t({20240301, 20240301, 0, 9999, 0, 9999, 1});
  // With chunk size 1 each Next sends one line, so the transfer stands at B2 when documents are
  // appended.
  kit::Items first = t.Next(journal, 1);  // one line per chunk
  EXPECT_EQ(kit::AsText(first, 2), "B1");
  journal.push_back(Doc(20240301, 11, 2, DocKind::kFiscal, {"C"}));
  // This document is dated outside the selected day, so FUORI is never sent; C, appended on the
  // selected day, is sent.
  journal.push_back(Doc(20240302, 11, 3, DocKind::kFiscal, {"FUORI"}));
  EXPECT_EQ(Drain(t, journal, 1), (std::vector<std::string>{"B2", "C"}));
}

TEST(JournalTransferTest, RequestsThatCannotBeRead) {
  using kit::Int;
  // Arguments in the order ReadJournalRequest reads them: date from, closure from, date to,
  // closure to, pass, receipt from, receipt to.
  const kit::Items good = {Int(20240301), Int(0), Int(20240303), Int(9999), Int(2), Int(4), Int(7)};
  auto s = ReadJournalRequest(good);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->date_from, 20240301);
  EXPECT_EQ(s->date_to, 20240303);
  EXPECT_EQ(s->closure_to, 9999);
  EXPECT_EQ(s->pass, 2);
  EXPECT_EQ(s->receipt_from, 4);
  EXPECT_EQ(s->receipt_to, 7);
  // In turn: February 31st, month 13, pass 3, only six arguments, and text where a number belongs.
  const kit::Items bad[] = {
      {Int(20240231), Int(0), Int(20240303), Int(9999), Int(1), Int(0), Int(9999)},
      {Int(20240301), Int(0), Int(20241301), Int(9999), Int(1), Int(0), Int(9999)},
      {Int(20240301), Int(0), Int(20240303), Int(9999), Int(3), Int(0), Int(9999)},
      {Int(20240301), Int(0), Int(20240303), Int(9999), Int(1), Int(0)},
      {Int(20240301), kit::Text("x"), Int(20240303), Int(9999), Int(1), Int(0), Int(9999)},
  };
  for (const kit::Items& args : bad) EXPECT_FALSE(ReadJournalRequest(args)) << kit::Describe(args);
}

}  // namespace
}  // namespace zuv::emulator
