#include "driver/device/once_acts.h"

#include <memory>
#include <utility>
#include <vector>

namespace zuv::driver::device {
namespace {

// The record as a text file of the data folder, replaced as a whole at every change.
class FileOnceStore final : public kit::OnceStore {
 public:
  FileOnceStore(platform::Files& files, std::string path) : files_(files), path_(std::move(path)) {}

  bool Load(std::vector<std::string>* lines, std::string* error) override {
    lines->clear();
    if (!files_.FileExists(path_)) return true;
    std::unique_ptr<platform::TextReader> in = files_.OpenRead(path_, error);
    if (!in) return false;
    std::string line;
    while (in->ReadLine(&line)) lines->push_back(line);
    if (!in->error().empty()) {
      *error = in->error();
      return false;
    }
    return true;
  }

  bool Save(const std::vector<std::string>& lines, std::string* error) override {
    std::unique_ptr<platform::TextWriter> out = files_.OpenForReplace(path_, error);
    if (!out) return false;
    for (const std::string& line : lines) {
      if (!out->WriteLine(line)) break;
    }
    if (out->Close()) return true;
    *error = out->error().empty() ? path_ + ": not written" : out->error();
    return false;
  }

  std::string name() const override { return path_; }

 private:
  platform::Files& files_;
  std::string path_;
};

}  // namespace

std::string OnceFilePath(const DriverContext& ctx) {
  return ctx.settings.LauncherDataDir + ctx.path_style.separator + kOnceFileName;
}

bool UseOnceRecord(const DriverContext& ctx, frmCommControl& form) {
  kit::PortakDev& dev = *form.PortakDev1;
  if (ctx.settings.LauncherDataDir.empty()) return dev.once_journal().Load(nullptr);
  const std::string path = OnceFilePath(ctx);
  if (dev.once_journal().name() == path) return dev.once_journal().Load(nullptr);
  std::string error;
  return dev.SetOnceJournal(
      std::make_shared<kit::OnceJournal>(std::make_unique<FileOnceStore>(ctx.files, path)), &error);
}

}  // namespace zuv::driver::device
