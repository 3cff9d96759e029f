// The uploads of load files: departments, internal PLUs and articles.
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "common/input_bounds.h"
#include "driver/tables/load_lines.h"
#include "driver/tables/table_session.h"
#include "driver/tables/tables.h"
#include "kit/components/kit_codes.h"

namespace zuv::driver::device {
namespace {

using tables::Counter;
using tables::LineVerdict;
using tables::TableSession;

// Appends "line --> Error n.code" to the error file, opening and closing it around the line. A
// file that cannot be written costs the line only.
void LogRefused(const DriverContext& ctx, const std::string& line, std::int32_t code) {
  std::string error;
  std::unique_ptr<platform::TextWriter> out =
      ctx.files.OpenWrite(ctx.settings.ErrorFilePath, platform::WriteMode::kAppend, &error);
  if (!out) return;
  out->WriteLine(line + " --> Error n." + std::to_string(code));
  out->Close();
}

// A code for a kit call that raised an error instead of answering.
constexpr std::int32_t kRaised = kit::kCodeBadAnswer;

// The two numbered uploads differ in these.
template <typename Request>
struct NumberedUpload {
  const char* start_text;
  const char* end_text;
  kit::TableInfo (*table_info)(kit::LedrinCtl&);
  tables::LoadLine<Request> (*read_line)(std::string_view, int);
  std::int32_t (*send)(kit::LedrinCtl&, Request&);
};

const NumberedUpload<kit::DepartmentWriteRequest> kDepartments = {
    "UPLOAD REPARTI  ",
    "UPLOAD REPART.OK",
    [](kit::LedrinCtl& db) { return db.DepartmentTableInfo(); },
    tables::ReadDepartmentLine,
    [](kit::LedrinCtl& db, kit::DepartmentWriteRequest& q) { return db.DbDepartmentRequest(q); },
};

const NumberedUpload<kit::PluWriteRequest> kPlus = {
    "UPLOAD PLU INT. ",
    "UPLOAD PLUINT OK",
    [](kit::LedrinCtl& db) { return db.PluTableInfo(); },
    tables::ReadPluLine,
    [](kit::LedrinCtl& db, kit::PluWriteRequest& q) { return db.DbPluRequest(q); },
};

// Reads the load file line by line, calling each(line) for every line. False when the file cannot
// be opened (in is null: also when it is not a regular file or exceeds kMaxLoadFileBytes) or a
// read fails part-way.
template <typename Each>
bool EachLine(std::unique_ptr<platform::TextReader> in, Each each) {
  if (!in) return false;
  std::string line;
  while (in->ReadLine(&line)) each(line);
  return in->error().empty();
}

template <typename Each>
bool EachLine(const DriverContext& ctx, const std::string& path, Each each) {
  std::string error;
  return EachLine(ctx.files.OpenReadBounded(path, kMaxLoadFileBytes, &error), each);
}

template <typename Request>
bool RunNumbered(const DriverContext& ctx, const NumberedUpload<Request>& t, const std::string& path) {
  TableSession session(ctx);
  if (!session.Attach()) return false;
  kit::LedrinCtl& db = session.db();
  session.OpenDisplay(t.start_text, tables::kInProgress);

  long sent = 0;
  bool ok = true;
  int max = 0;
  try {
    max = t.table_info(db).RecordCount;
  } catch (const std::exception&) {
    ok = false;  // without the table size no number can be checked: nothing is sent
  }
  if (ok) {
    ok = EachLine(ctx, path, [&](const std::string& line) {
      tables::LoadLine<Request> r = t.read_line(line, max);
      if (r.verdict == LineVerdict::kSkip) return;
      if (r.verdict == LineVerdict::kRefuse) return LogRefused(ctx, line, r.refusal);
      std::int32_t code = kRaised;
      try {
        code = t.send(db, r.request);
      } catch (const std::exception&) {
      }
      if (code != 0) return LogRefused(ctx, line, code);
      ++sent;
      if (sent % 20 == 0) session.Show("Trasmessi:  " + Counter(sent, 4), 2);
      session.Progress(sent);
    });
  }
  session.FinishProgress(sent);
  session.Detach();
  session.CloseDisplay(t.end_text, "TOTALE TX:  " + Counter(sent, 4));
  return ok;
}

// Sends an article, switching between adding (3112) and changing (3120) while the register
// answers 54 (it exists) or 55 (it does not), at most kArticleWriteAttempts times. The last code.
std::int32_t SendArticle(kit::LedrinCtl& db, kit::ArticleRequest& q) {
  std::int32_t code = kRaised;
  for (int attempt = 1; attempt <= kArticleWriteAttempts; ++attempt) {
    try {
      code = db.DbArticleRequest(q);
    } catch (const std::exception&) {
      return kRaised;
    }
    if (code == 54) {
      q.FunctionCode = 3120;
    } else if (code == 55) {
      q.FunctionCode = 3112;
    } else {
      break;
    }
  }
  return code;
}

}  // namespace

bool ExecuteTransmitDepartmentsFileToEcr(const DriverContext& ctx, const std::string& inputFile) {
  return RunNumbered(ctx, kDepartments, inputFile);
}

bool ExecuteTransmitInternalPluFileToEcr(const DriverContext& ctx, const std::string& inputFile) {
  return RunNumbered(ctx, kPlus, inputFile);
}

bool ExecuteTransmitGenericFileToEcr(const DriverContext& ctx, const std::string& sDataType,
                                     const std::string& sInputFile) {
  if (sDataType == "REPARTI") return ExecuteTransmitDepartmentsFileToEcr(ctx, sInputFile);
  if (sDataType == "PLU") return ExecuteTransmitInternalPluFileToEcr(ctx, sInputFile);
  return false;
}

bool ExecuteTransmitArticlesFileToEcr(const DriverContext& ctx, const std::string& InputFile,
                                      const std::string& /*EcrNum*/, bool PreCancel) {
  TableSession session(ctx);
  if (!session.OpenLine()) return false;

  // Best effort: a register that refuses the flags still gets the articles.
  try {
    ApplicationControl& corvix = session.form().CorvixCtl1();
    if (corvix.DevOpen(session.form().PortakDev1) == 0) {
      corvix.Preset_Write_Flags(55, "1");
      corvix.Preset_Write_Flags(57, "1");
      corvix.DevClose();
    }
  } catch (const std::exception&) {
  }

  if (!session.AttachDb()) return false;
  kit::LedrinCtl& db = session.db();
  session.OpenDisplay("UPLOAD ARTICOLI ", tables::kInProgress);

  // The table is wiped only for a load file that can be read: without one the register would be
  // left with no articles.
  std::string error;
  std::unique_ptr<platform::TextReader> in = ctx.files.OpenReadBounded(InputFile, kMaxLoadFileBytes, &error);
  if (PreCancel && in) {
    try {
      kit::TableInfo info = db.ArticleTableInfo();
      db.DbArticleRequest2(info);
    } catch (const std::exception&) {
    }
  }

  long sent = 0;
  bool ok = EachLine(std::move(in), [&](const std::string& line) {
    tables::LoadLine<kit::ArticleRequest> r = tables::ReadArticleLine(line);
    if (r.verdict == LineVerdict::kSkip) return;
    if (r.verdict == LineVerdict::kRefuse) return LogRefused(ctx, line, r.refusal);
    std::int32_t code = SendArticle(db, r.request);
    if (code != 0) return LogRefused(ctx, line, code);
    ++sent;
    if (sent % 20 == 0) session.Show("Trasmessi:  " + Counter(sent, 4), 2);
    session.Progress(sent);
  });
  session.FinishProgress(sent);
  session.Detach();
  session.CloseDisplay("UPLOAD ARTIC. OK", "TOTALE TX: " + Counter(sent, 5));
  return ok;
}

}  // namespace zuv::driver::device
