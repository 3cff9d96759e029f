// Any bytes as the body of a job request: reading never crashes or hangs; a body that is taken
// gives a configuration file the launcher reads without error and whose selections are exactly
// the body's (no text of a client can add a Z report, a clearing or a download it did not ask
// for), upload file names are plain names, and the stored form reads back to the same request.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "launcher/config_file.h"
#include "launcher/startup.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/memory_files.h"
#include "service/job_request.h"

namespace {

using zuv::service::JobRequest;

void Check(bool ok) {
  if (!ok) std::abort();
}

bool Asked(const JobRequest& r, const char* word) {
  return std::find(r.downloads.begin(), r.downloads.end(), word) != r.downloads.end();
}

void CheckConfiguration(const JobRequest& r) {
  const zuv::platform::PathStyle& style = zuv::platform::kPosixPathStyle;
  zuv::platform::MemoryFiles files;
  zuv::platform::FakeClock clock;
  zuv::launcher::LauncherState s;
  s.programDir = s.dataDir = "/data";
  s.configFilePath = "/data/NOLVACNF.INI";
  s.COM = 1;
  s.BAUDRATE = "9600";
  s.PARITY = "N";
  s.DATABIT = "8";
  s.STOPBIT = "1";
  zuv::launcher::ApplyJournalDefaults(s, style);
  files.contents[s.configFilePath] = zuv::service::ConfigurationText(r);
  std::string error;
  Check(zuv::launcher::ElaboraFileConfig(s, files, clock, style, &error));

  Check(s.CHIUSURAFISCALE == r.zReport);
  Check(s.LETTURACHIUSURAFISCALE == r.xReport);
  Check(s.AZZERAFILEREPARTI == r.clearDepartments);
  Check(s.downloads.TOTALIFISCALI == Asked(r, "TOTALIFISCALI"));
  Check(s.downloads.REPARTI == Asked(r, "REPARTI"));
  Check(s.downloads.PLU == Asked(r, "PLU"));
  Check(s.downloads.ARTICOLI == Asked(r, "ARTICOLI"));
  Check(s.uploadList.size() == r.uploads.size());
  for (std::size_t i = 0; i < r.uploads.size(); ++i) Check(s.uploadList[i] == r.uploads[i].table);
  Check(s.DFGEDATAINIZ.empty() == !r.journal.has_value());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  zuv::service::RequestError error;
  const std::optional<JobRequest> request = zuv::service::ParseJobRequest(body, &error);
  if (!request) {
    Check(!error.message.empty() && error.status >= 400 && error.status < 500);
    return 0;
  }
  for (const auto& upload : request->uploads) {
    Check(upload.file.empty() || zuv::service::IsPlainFileName(upload.file));
    Check(zuv::service::IsPlainFileName(zuv::service::UploadFileName(upload)));
  }
  const std::optional<JobRequest> again = zuv::service::JobRequestFromCanonical(request->canonical);
  Check(again.has_value() && again->canonical == request->canonical);
  Check(zuv::service::ConfigurationText(*again) == zuv::service::ConfigurationText(*request));
  CheckConfiguration(*request);
  return 0;
}
