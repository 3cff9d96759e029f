// The uploads of load files: departments, internal PLUs and articles.
#include <memory>
#include <string>
#include <utility>

#include "common/input_bounds.h"
#include "driver/device/procedure_session.h"
#include "driver/tables/load_lines.h"
#include "driver/tables/table_texts.h"
#include "driver/tables/tables.h"
#include "kit/components/kit_codes.h"

namespace zuv::driver::tables {
namespace {

using device::ApplicationControl;
using device::DriverContext;
using device::ProcedureSession;

// Appends "line --> Error n.code" to the error file, opening and closing it around the line, the
// code as hosts see it (kit::WireCode). A file that cannot be written costs the line only.
void LogRefused(const DriverContext& ctx, const std::string& line, const zuv::Status& refused) {
  std::string error;
  std::unique_ptr<platform::TextWriter> out =
      platform::ValueOrError(ctx.files.OpenWrite(ctx.settings.ErrorFilePath, platform::WriteMode::kAppend), &error);
  if (!out) return;
  out->WriteLine(line + " --> Error n." + std::to_string(kit::WireCode(refused)));
  out->Close();
}

// The two numbered uploads differ in these.
template <typename Request>
struct NumberedUpload {
  const char* start_text;
  const char* end_text;
  zuv::StatusOr<kit::TableInfo> (*table_info)(kit::LedrinCtl&);
  LoadLine<Request> (*read_line)(std::string_view, int);
  zuv::Status (*send)(kit::LedrinCtl&, Request&);
};

const NumberedUpload<kit::DepartmentWriteRequest> kDepartments = {
    "UPLOAD REPARTI  ",
    "UPLOAD REPART.OK",
    [](kit::LedrinCtl& db) { return db.DepartmentTableInfo(); },
    ReadDepartmentLine,
    [](kit::LedrinCtl& db, kit::DepartmentWriteRequest& q) { return db.DbDepartmentRequest(q); },
};

const NumberedUpload<kit::PluWriteRequest> kPlus = {
    "UPLOAD PLU INT. ",
    "UPLOAD PLUINT OK",
    [](kit::LedrinCtl& db) { return db.PluTableInfo(); },
    ReadPluLine,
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
  return EachLine(platform::ValueOrError(ctx.files.OpenReadBounded(path, kMaxLoadFileBytes), &error), each);
}

template <typename Request>
bool RunNumbered(const DriverContext& ctx, const NumberedUpload<Request>& t, const std::string& path) {
  ProcedureSession session(ctx);
  if (!session.OpenLineAndAttachDb().ok()) return false;
  kit::LedrinCtl& db = session.db();
  session.OpenDisplay(t.start_text, kInProgress);

  long sent = 0;
  // Without the table size no number can be checked: nothing is sent.
  const zuv::StatusOr<kit::TableInfo> info = t.table_info(db);
  bool ok = info.ok();
  if (ok) {
    const int max = info->RecordCount;
    ok = EachLine(ctx, path, [&](const std::string& line) {
      LoadLine<Request> r = t.read_line(line, max);
      if (r.verdict == LineVerdict::kSkip) return;
      if (r.verdict == LineVerdict::kRefuse) return LogRefused(ctx, line, r.refusal);
      const zuv::Status written = t.send(db, r.request);
      if (!written.ok()) return LogRefused(ctx, line, written);
      ++sent;
      if (sent % 20 == 0) session.Show("Trasmessi:  " + Counter(sent, 4), 2);
      session.Progress(sent);
    });
  }
  session.FinishProgress(sent);
  session.DetachDb();
  session.CloseDisplay(t.end_text, "TOTALE TX:  " + Counter(sent, 4));
  return ok;
}

// Sends an article, switching between adding (3112) and changing (3120) while the register
// answers 54 (it exists) or 55 (it does not), at most kArticleWriteAttempts times. The last result.
zuv::Status SendArticle(kit::LedrinCtl& db, kit::ArticleRequest& q) {
  zuv::Status written;
  for (int attempt = 1; attempt <= kArticleWriteAttempts; ++attempt) {
    written = db.DbArticleRequest(q);
    if (written.code() != zuv::StatusCode::kRefused) break;
    if (written.detail() == kArticleExists) {
      q.FunctionCode = 3120;
    } else if (written.detail() == kArticleMissing) {
      q.FunctionCode = 3112;
    } else {
      break;
    }
  }
  return written;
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
  ProcedureSession session(ctx);
  if (!session.OpenLine().ok()) return false;

  // Best effort: a register that refuses the flags still gets the articles.
  if (session.AttachControl().ok()) {
    for (std::int32_t flag : {55, 57})
      zuv::IgnoreError(session.CallControl("Preset_Write_Flags",
                                           [flag](ApplicationControl& c) { return c.Preset_Write_Flags(flag, "1"); }),
                       "the articles go without the flag", session.trace());
    session.DetachControl();
  }

  if (!session.AttachDb().ok()) return false;
  kit::LedrinCtl& db = session.db();
  session.OpenDisplay("UPLOAD ARTICOLI ", kInProgress);

  // The table is wiped only for a load file that can be read: without one the register would be
  // left with no articles.
  std::string error;
  std::unique_ptr<platform::TextReader> in = platform::ValueOrError(ctx.files.OpenReadBounded(InputFile, kMaxLoadFileBytes), &error);
  if (PreCancel && in) {
    zuv::StatusOr<kit::TableInfo> info = db.ArticleTableInfo();
    if (info.ok()) {
      zuv::IgnoreError(db.DbArticleRequest2(*info), "the articles are sent over the table as it is", session.trace());
    } else {
      zuv::IgnoreError(info.status(), "the articles are sent over the table as it is", session.trace());
    }
  }

  long sent = 0;
  bool ok = EachLine(std::move(in), [&](const std::string& line) {
    LoadLine<kit::ArticleRequest> r = ReadArticleLine(line);
    if (r.verdict == LineVerdict::kSkip) return;
    if (r.verdict == LineVerdict::kRefuse) return LogRefused(ctx, line, r.refusal);
    const zuv::Status written = SendArticle(db, r.request);
    if (!written.ok()) return LogRefused(ctx, line, written);
    ++sent;
    if (sent % 20 == 0) session.Show("Trasmessi:  " + Counter(sent, 4), 2);
    session.Progress(sent);
  });
  session.FinishProgress(sent);
  session.DetachDb();
  session.CloseDisplay("UPLOAD ARTIC. OK", "TOTALE TX: " + Counter(sent, 5));
  return ok;
}

}  // namespace zuv::driver::tables
