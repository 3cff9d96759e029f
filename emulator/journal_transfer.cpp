/*
 * Checks the arguments of a journal request and streams the documents they select in chunks.
 * ReadJournalRequest validates the seven integers and builds a JournalSelection. A JournalTransfer
 * keeps only doc_ and line_ into the journal the caller passes on each Next call. Seek moves past
 * documents that are unselected or used up before and after each line is packed, so the journal
 * can grow between calls.
 */
#include "emulator/journal_transfer.h"

namespace zuv::emulator {
namespace {

using kit::Int;
using kit::Items;

// Splits YYYYMMDD by division: 20240229 gives y 2024, m 2, d 29; 2024 is a leap year, so February
// allows 29 and the date passes, while 20240231 fails and 20241301 fails on month 13. Years
// outside 1900 to 2999 are refused.
bool IsDate(std::int64_t yyyymmdd) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const std::int64_t y = yyyymmdd / 10000, m = yyyymmdd / 100 % 100, d = yyyymmdd % 100;
  if (y < 1900 || y > 2999 || m < 1 || m > 12 || d < 1) return false;
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return d <= kDays[m - 1] + (m == 2 && leap ? 1 : 0);
}

bool IsFiscalDoc(DocKind k) { return k == DocKind::kFiscal || k == DocKind::kInvoice; }

}  // namespace

bool JournalSelection::Selects(const JournalDoc& d) const {
  // All bounds are inclusive, so a reversed range such as receipts 3 to 2 selects nothing. Pass 1
  // needs a fiscal or invoice kind; any other pass needs one of the other kinds.
  return d.date >= date_from && d.date <= date_to && d.closure >= closure_from && d.closure <= closure_to &&
         d.number >= receipt_from && d.number <= receipt_to && (pass == 1) == IsFiscalDoc(d.kind);
}

std::optional<JournalSelection> ReadJournalRequest(const Items& args) {
  std::optional<std::int64_t> v[7];
  for (std::size_t i = 0; i < 7; ++i) {
    v[i] = kit::IntAt(args, i);
    if (!v[i]) return std::nullopt;
  }
  // Only the dates and the pass are checked; closure and receipt bounds are taken as given, and
  // each value is narrowed to int.
  if (!IsDate(*v[0]) || !IsDate(*v[2]) || (*v[4] != 1 && *v[4] != 2)) return std::nullopt;
  JournalSelection s;
  s.date_from = static_cast<int>(*v[0]);
  s.closure_from = static_cast<int>(*v[1]);
  s.date_to = static_cast<int>(*v[2]);
  s.closure_to = static_cast<int>(*v[3]);
  s.pass = static_cast<int>(*v[4]);
  s.receipt_from = static_cast<int>(*v[5]);
  s.receipt_to = static_cast<int>(*v[6]);
  return s;
}

void JournalTransfer::Seek(const std::vector<JournalDoc>& journal) {
  // Skips documents outside the selection and those whose lines are used up, including documents
  // with no lines, and restarts line_ at 0 for each. The loop stops at the end of the journal or
  // on a selected line still to send.
  while (doc_ < journal.size() && (line_ >= journal[doc_].lines.size() || !selection_.Selects(journal[doc_]))) {
    ++doc_;
    line_ = 0;
  }
}

Items JournalTransfer::Next(const std::vector<JournalDoc>& journal, std::size_t chunk_bytes) {
  // The code 0 and the more flag 1 come first; the flag drops to 0 below once the journal is
  // exhausted.
  Items out{Int(0), Int(1)};
  std::size_t bytes = 0;
  Seek(journal);
  while (doc_ < journal.size()) {
    const std::string& line = journal[doc_].lines[line_];
    // Each line costs its length plus 2 for CR LF. The first line is always taken even when it
    // alone exceeds chunk_bytes, so every call makes progress; with chunk_bytes 1 each chunk
    // carries exactly one line.
    if (bytes != 0 && bytes + line.size() + 2 > chunk_bytes) break;
    bytes += line.size() + 2;
    out.push_back(kit::Text(line));
    ++line_;
    Seek(journal);
  }
  // Seek already ran past the last selected line, so the chunk that carries that line also carries
  // more 0. A selection that matches nothing gets a first answer with no lines and more 0.
  if (doc_ >= journal.size()) {
    out[1] = Int(0);  // the last chunk: the transfer is complete
    done_ = true;
  }
  return out;
}

}  // namespace zuv::emulator
