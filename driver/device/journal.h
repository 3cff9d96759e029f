#pragma once
// The electronic journal (DGFE) download: a slice of the register's journal, all documents
// between two dates or the receipts of one day within a range of receipt numbers, written into
// a file named from the dates (and receipt numbers) in the folder of OutputFilePath. Class_IO's
// GetDeviceDGFE_forDates and GetDeviceDGFE_forDatesNumSco run these.
//
// TallexCtl1 delivers the journal line by line as events, which the host window's handlers
// (frmCommControl::TallexCtl1_DataFromEJ and TallexCtl1_EndDataFromEJ) write straight into the
// open journal file. The download meanwhile waits on the thread's message loop (the loop of
// PortakDev1): it wakes for each event and gives up after kJournalIdleLimitMs without a line or
// the end event. The register is asked twice (pass 1, then pass 2), with a pause of
// kJournalPassPauseMs after each pass.
//
// None of these throws: each download runs in a ProcedureSession (procedure_session.h), and a
// failure of the components or of the file gives false.
#include <cstdint>
#include <string>

#include "driver/device/driver_context.h"
#include "platform/path_style.h"

namespace zuv::driver::device {

// The inactivity limit of a pass: 50 waits of 100 ms.
inline constexpr std::int16_t kJournalIdleTickLimit = 50;
inline constexpr std::uint32_t kJournalIdleTickMs = 100;
inline constexpr std::uint32_t kJournalIdleLimitMs = kJournalIdleTickLimit * kJournalIdleTickMs;
// The pause after each pass.
inline constexpr std::uint32_t kJournalPassPauseMs = 500;
// A transfer whose line was lost is started again, from its first pass into a fresh file, at
// most this many times.
inline constexpr int kJournalRestarts = 2;
// The bounds of the Z-period numbers and, for the date range, of the receipt numbers, sent as
// they are.
inline constexpr std::int16_t kJournalNumberFrom = 0;
inline constexpr std::int16_t kJournalNumberTo = 9999;

// The folder part of path, separator included: path up to and including its last separator
// (style.separator: "\" on Windows, "/" on POSIX); path followed by the separator when it has
// none.
std::string ExtractPath(const std::string& path, const platform::PathStyle& style);

// The day, month and year of a date written DDMMYYYY, each part taken by position and read as a
// number from its start (a part that holds no number reads as 0, as does a missing one).
struct JournalDay {
  int day = 0;
  int month = 0;
  int year = 0;
};
JournalDay ParseJournalDay(const std::string& ddmmyyyy);
// True when day, month and year form a date of the calendar (years 1 to 9999).
bool IsCalendarDay(const JournalDay& d);

// "DFGE_" + year, month, day of DataI (characters 5-8, 3-4, 1-2, as text) + "_" + the same of
// DataF + ".txt".
std::string JournalFileName(const std::string& DataI, const std::string& DataF);
// As above, then "_" + NumScoI and "_" + NumScoF, each with at least four digits, before ".txt".
std::string JournalFileName(const std::string& DataI, const std::string& DataF, std::int32_t NumScoI,
                            std::int32_t NumScoF);

// The downloads. path: the journal file, truncated (or appended to when InAppend). The dates as
// numbers; a day that is not a calendar date fails before any file is made. NumPro: the
// receipts NumScoI to NumScoF of one day, asked for as they are (a reversed or negative range
// selects nothing: true, with an empty file); a number beyond 16 bits fails before any file.
// True when both passes ended by the register's end event and every line reached the file.
// The attach refused: false, the line left open, no file. A pass that times out: JournalAbort,
// false, no further pass; the lines received so far stay in the file. A pass whose line is lost
// (the device object tells at once): the transfer starts again from its first pass into a fresh
// file, at most kJournalRestarts times, over the line the next attach heals; false when it
// cannot.
bool LetturaDatiDGFE_ForDates(const DriverContext& ctx, const std::string& path, int DayI, int MonthI, int YearI,
                              int DayF, int MonthF, int YearF, bool InAppend);
bool LetturaDatiDGFE_NumPro(const DriverContext& ctx, const std::string& path, int Day, int Month, int Year,
                            std::int32_t NumScoI, std::int32_t NumScoF, bool InAppend);

// The entry points of Class_IO: the file in the folder of OutputFilePath named from the
// arguments, created anew (InAppend false). Blanks around the dates are dropped first, for
// the name as for the day.
bool GetDeviceDGFE_forDates(const DriverContext& ctx, const std::string& DataI, const std::string& DataF);
bool GetDeviceDGFE_forDatesNumSco(const DriverContext& ctx, const std::string& DataI, const std::string& DataF,
                                  std::int32_t NumScoI, std::int32_t NumScoF);

}  // namespace zuv::driver::device
