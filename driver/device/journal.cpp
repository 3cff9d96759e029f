#include "driver/device/journal.h"

#include <cstdio>

#include "driver/device/comm_control.h"
#include "driver/device/procedure_session.h"
#include "kit/components/tallex_ctl.h"
#include "platform/message_loop.h"

namespace zuv::driver::device {
namespace {

// Characters first..first+count-1 (from 1) of text, as many as it has.
std::string Mid(const std::string& text, std::size_t first, std::size_t count) {
  return first - 1 < text.size() ? text.substr(first - 1, count) : std::string();
}

// The number at the start of text (leading blanks skipped, digits read up to the first other
// character); 0 when there is none.
int LeadingNumber(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  int n = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) n = n * 10 + (text[i] - '0');
  return n;
}

// text without the blanks around it: a date read from a configuration line keeps its trailing
// blanks.
std::string WithoutBlanks(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool EightDigits(const std::string& text) {
  if (text.size() != 8) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// At least four digits, with leading zeros, after the sign of a negative number ("-0001").
std::string FourDigits(std::int32_t n) {
  char buf[16];
  const long long v = n;
  std::snprintf(buf, sizeof buf, "%s%04lld", v < 0 ? "-" : "", v < 0 ? -v : v);
  return buf;
}

std::string NamedDate(const std::string& ddmmyyyy) {
  return Mid(ddmmyyyy, 5, 4) + Mid(ddmmyyyy, 3, 2) + Mid(ddmmyyyy, 1, 2);
}

// A date of the name, as numbers for the request. Only eight digits name a day: any other text
// (letters, blanks, separators) reads as day 0, which no calendar has, so that a name part can
// never step out of the output folder.
JournalDay DayOf(const std::string& ddmmyyyy) {
  return EightDigits(ddmmyyyy) ? ParseJournalDay(ddmmyyyy) : JournalDay{};
}

enum class PassEnd { kEnded, kTimedOut, kFileFailed, kLineLost };

// Waits for the end of one pass on the loop of the thread: wakes for every event, runs the
// handlers, and gives up after kJournalIdleLimitMs without a line or the end event. The line
// handler resets JournalIdleTicks to 0; the wait keeps it counting the 100 ms steps since the
// last line, so the count means what it always meant.
PassEnd WaitForPass(SharedSettings& s, platform::MessageLoop& loop) {
  const platform::Clock& clock = loop.clock();
  std::uint32_t last_line = clock.TickCount();
  for (;;) {
    std::uint32_t idle = clock.TickCount() - last_line;
    s.JournalIdleTicks = static_cast<std::int16_t>(1 + idle / kJournalIdleTickMs);  // a line sets 0
    loop.ProcessPending();
    const std::uint32_t now = clock.TickCount();
    if (s.JournalIdleTicks == 0) last_line = now;
    if (s.JournalWriteFailed) return PassEnd::kFileFailed;  // the file is incomplete already
    if (s.JournalLineLost) return PassEnd::kLineLost;
    if (!s.JournalReceiving) return PassEnd::kEnded;
    idle = now - last_line;
    if (idle >= kJournalIdleLimitMs) {
      s.JournalIdleTicks = kJournalIdleTickLimit;
      return PassEnd::kTimedOut;
    }
    s.JournalIdleTicks = static_cast<std::int16_t>(idle / kJournalIdleTickMs);
    loop.WaitForEvent(kJournalIdleLimitMs - idle);
  }
}

// The pause between passes, processing the thread's messages meanwhile.
void Pause(platform::MessageLoop& loop, std::uint32_t ms) {
  const platform::Clock& clock = loop.clock();
  const std::uint32_t start = clock.TickCount();
  for (;;) {
    loop.ProcessPending();
    const std::uint32_t passed = clock.TickCount() - start;
    if (passed >= ms) return;
    loop.WaitForEvent(ms - passed);
  }
}

// The passes of the download into the journal file, once the fiscal memory is attached.
zuv::Status DownloadPasses(const DriverContext& ctx, ProcedureSession& session, const std::string& path,
                           const kit::JournalDate& from, const kit::JournalDate& to, bool valid,
                           std::int16_t receipt_from, std::int16_t receipt_to, bool InAppend) {
  SharedSettings& s = ctx.settings;
  kit::TallexCtl& tallex = session.fiscal();
  std::string status_text;
  zuv::IgnoreError(tallex.JournalStatus(status_text), "the journal's state is asked before a transfer and not used",
                   session.trace());
  if (!valid) return zuv::Status::InvalidArgument("not a calendar date or receipt range");

  std::string error;
  if (!OpenJournalFile(ctx, path, InAppend ? platform::WriteMode::kAppend : platform::WriteMode::kTruncate, &error))
    return zuv::Status::IoError(error);

  platform::MessageLoop& loop = session.form().PortakDev1->loop();
  zuv::Status complete;
  for (std::int16_t pass = 1; pass <= 2; ++pass) {
    // A request the register refuses sends no line: the pass then ends by the idle limit.
    const zuv::Status requested =
        tallex.JournalRequest(from, kJournalNumberFrom, to, kJournalNumberTo, pass, receipt_from, receipt_to);
    zuv::IgnoreError(requested, "journal request: the pass ends by the idle limit", session.trace());
    s.JournalReceiving = true;
    s.JournalLineLost = false;
    s.JournalIdleTicks = 0;
    const PassEnd end = WaitForPass(s, loop);
    if (end == PassEnd::kLineLost) {
      s.JournalLineLost = false;
      complete = zuv::Status(zuv::StatusCode::kDisconnected, path + ": the line was lost during the journal");
      break;
    }
    if (end != PassEnd::kEnded) {
      zuv::IgnoreError(tallex.JournalAbort(), "the transfer ends on this side whatever the register says",
                       session.trace());
      s.JournalReceiving = false;
      complete = end == PassEnd::kTimedOut ? zuv::Status(zuv::StatusCode::kTimedOut, path + ": the journal stopped")
                                           : zuv::Status::IoError(path + ": a journal line was not written");
      break;
    }
    Pause(loop, kJournalPassPauseMs);
  }
  const bool kept = CloseJournalFile(s);
  ZUV_RETURN_IF_ERROR(complete);
  return kept ? zuv::Status::Ok() : zuv::Status::IoError(path + ": journal lines were lost");
}

// The download common to both procedures: dates and receipt bounds as the request sends them;
// valid false fails after the attach, before any file is made. The line is opened when closed;
// a refused attach leaves it open.
bool Download(const DriverContext& ctx, const std::string& path, const kit::JournalDate& from,
              const kit::JournalDate& to, bool valid, std::int16_t receipt_from, std::int16_t receipt_to,
              bool InAppend) {
  SharedSettings& s = ctx.settings;
  ProcedureSession session(ctx);
  if (!session.OpenLine().ok()) return false;
  if (zuv::Status attached = session.AttachFiscal(); !attached.ok()) return session.Finish(attached);  // no file
  zuv::Status downloaded = DownloadPasses(ctx, session, path, from, to, valid, receipt_from, receipt_to, InAppend);
  // A transfer whose line was lost starts again from its first pass into a fresh file, once the
  // fiscal memory is attached again (attaching heals the line, within the device object's
  // limits). A file appended to is not started again: what the lost transfer wrote stays.
  for (int restart = 0; restart < kJournalRestarts && !InAppend && downloaded.code() == zuv::StatusCode::kDisconnected;
       ++restart) {
    CloseJournalFile(s);
    if (!session.AttachFiscal().ok()) break;
    downloaded = DownloadPasses(ctx, session, path, from, to, valid, receipt_from, receipt_to, InAppend);
  }
  if (!downloaded.ok()) {
    CloseJournalFile(s);
    s.JournalReceiving = false;
  }
  return session.Finish(downloaded);
}

kit::JournalDate ToRequest(int day, int month, int year) { return kit::JournalDate{year, month, day}; }

}  // namespace

std::string ExtractPath(const std::string& path, const platform::PathStyle& style) {
  const std::size_t last = path.rfind(style.separator);
  if (last == std::string::npos) return path + style.separator;
  return path.substr(0, last + 1);
}

JournalDay ParseJournalDay(const std::string& ddmmyyyy) {
  return JournalDay{LeadingNumber(Mid(ddmmyyyy, 1, 2)), LeadingNumber(Mid(ddmmyyyy, 3, 2)),
                    LeadingNumber(Mid(ddmmyyyy, 5, 4))};
}

bool IsCalendarDay(const JournalDay& d) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (d.year < 1 || d.year > 9999 || d.month < 1 || d.month > 12 || d.day < 1) return false;
  const bool leap = (d.year % 4 == 0 && d.year % 100 != 0) || d.year % 400 == 0;
  const int days = kDays[d.month - 1] + (d.month == 2 && leap ? 1 : 0);
  return d.day <= days;
}

std::string JournalFileName(const std::string& DataI, const std::string& DataF) {
  return "DFGE_" + NamedDate(DataI) + "_" + NamedDate(DataF) + ".txt";
}

std::string JournalFileName(const std::string& DataI, const std::string& DataF, std::int32_t NumScoI,
                            std::int32_t NumScoF) {
  return "DFGE_" + NamedDate(DataI) + "_" + NamedDate(DataF) + "_" + FourDigits(NumScoI) + "_" + FourDigits(NumScoF) +
         ".txt";
}

bool LetturaDatiDGFE_ForDates(const DriverContext& ctx, const std::string& path, int DayI, int MonthI, int YearI,
                              int DayF, int MonthF, int YearF, bool InAppend) {
  const bool valid = IsCalendarDay({DayI, MonthI, YearI}) && IsCalendarDay({DayF, MonthF, YearF});
  return Download(ctx, path, ToRequest(DayI, MonthI, YearI), ToRequest(DayF, MonthF, YearF), valid, kJournalNumberFrom,
                  kJournalNumberTo, InAppend);
}

bool LetturaDatiDGFE_NumPro(const DriverContext& ctx, const std::string& path, int Day, int Month, int Year,
                            std::int32_t NumScoI, std::int32_t NumScoF, bool InAppend) {
  // Any receipt range is asked for as it is: a reversed or negative one selects no receipt,
  // and the register answers with an empty journal.
  auto receipt = [](std::int32_t n) { return n >= -32768 && n <= 32767; };
  const bool valid = IsCalendarDay({Day, Month, Year}) && receipt(NumScoI) && receipt(NumScoF);
  const kit::JournalDate day = ToRequest(Day, Month, Year);
  return Download(ctx, path, day, day, valid, static_cast<std::int16_t>(valid ? NumScoI : 0),
                  static_cast<std::int16_t>(valid ? NumScoF : 0), InAppend);
}

bool GetDeviceDGFE_forDates(const DriverContext& ctx, const std::string& DataIGiven, const std::string& DataFGiven) {
  const std::string DataI = WithoutBlanks(DataIGiven), DataF = WithoutBlanks(DataFGiven);
  const std::string path = ExtractPath(ctx.settings.OutputFilePath, ctx.path_style) + JournalFileName(DataI, DataF);
  const JournalDay i = DayOf(DataI), f = DayOf(DataF);
  return LetturaDatiDGFE_ForDates(ctx, path, i.day, i.month, i.year, f.day, f.month, f.year, false);
}

bool GetDeviceDGFE_forDatesNumSco(const DriverContext& ctx, const std::string& DataIGiven,
                                  const std::string& DataFGiven, std::int32_t NumScoI, std::int32_t NumScoF) {
  const std::string DataI = WithoutBlanks(DataIGiven), DataF = WithoutBlanks(DataFGiven);
  const std::string path =
      ExtractPath(ctx.settings.OutputFilePath, ctx.path_style) + JournalFileName(DataI, DataF, NumScoI, NumScoF);
  // DataF only names the file, but it must be a date of eight digits like DataI all the same.
  const JournalDay i = EightDigits(DataF) ? DayOf(DataI) : JournalDay{};
  return LetturaDatiDGFE_NumPro(ctx, path, i.day, i.month, i.year, NumScoI, NumScoF, false);
}

}  // namespace zuv::driver::device
