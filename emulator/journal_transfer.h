#pragma once
// The emulated register's journal transfer: the documents a journal request selects, sent in
// chunks of lines (JOURNAL-NEXT). The transfer keeps a position in the register's journal, not
// a copy of it, so a journal of any length streams with no more than the chunk being answered
// in flight; documents outside the selection are never sent.
#include <cstddef>
#include <optional>
#include <vector>

#include "emulator/register_image.h"
#include "kit/link_message.h"

namespace zuv::emulator {

// What a journal request selects: documents dated date_from to date_to (YYYYMMDD), of the Z
// periods closure_from to closure_to, numbered receipt_from to receipt_to within their period.
// Pass 1 selects the fiscal documents (receipts, invoices), pass 2 all the others (non-fiscal
// documents, X and Z reports).
struct JournalSelection {
  int date_from = 0, date_to = 0;
  int closure_from = 0, closure_to = 0;
  int receipt_from = 0, receipt_to = 0;
  int pass = 1;

  bool Selects(const JournalDoc& d) const;
};

// The selection of a request's arguments (date from, number from, date to, number to, pass,
// receipt from, receipt to); nothing when one is missing, a date does not exist or the pass is
// neither 1 nor 2.
std::optional<JournalSelection> ReadJournalRequest(const kit::Items& args);

class JournalTransfer {
 public:
  explicit JournalTransfer(const JournalSelection& selection) : selection_(selection) {}

  // The next chunk's answer: code 0, 1 when more follows (0 for the last chunk), then the
  // lines, as many whole lines as fit in chunk_bytes (counting CR LF), at least one. The
  // journal is the register's current one: documents added during the transfer are sent too
  // when they are selected.
  kit::Items Next(const std::vector<JournalDoc>& journal, std::size_t chunk_bytes);
  // True once the last chunk was answered.
  bool done() const { return done_; }

 private:
  // Moves to the first selected document at or after doc_ with a line at or after line_.
  void Seek(const std::vector<JournalDoc>& journal);

  JournalSelection selection_;
  std::size_t doc_ = 0;   // the document being sent
  std::size_t line_ = 0;  // its next line
  bool done_ = false;
};

}  // namespace zuv::emulator
