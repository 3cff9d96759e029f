/*
 * Keeps the record of acts in flight as a text file in the data folder and binds it to the form's
 * device object. FileOnceStore is the kit::OnceStore over that file: Load reads every line, Save
 * rewrites the file as a whole, and SetAside renames it to the first free ".bad-<n>" name.
 * UseOnceRecord either reloads the device's current journal, or installs a new OnceJournal over a
 * FileOnceStore at OnceFilePath. It then passes any notice the journal holds to WriteOnceNotice.
 */
#include "driver/device/once_acts.h"

#include <memory>
#include <utility>
#include <vector>

namespace zuv::driver::device {
namespace {

// Names tried, in order, for a record set aside: kOnceFileName + ".bad-1" to ".bad-9".
constexpr int kSetAsideNames = 9;

// The record as a text file of the data folder, replaced as a whole at every change.
class FileOnceStore final : public kit::OnceStore {
 public:
  FileOnceStore(platform::Files& files, std::string path) : files_(files), path_(std::move(path)) {}

  Read Load(std::vector<std::string>* lines, std::string* error) override {
    lines->clear();
    // A folder at the record's path gives kNotARecord rather than kFailed, so it can be set aside
    // instead of refusing every act.
    if (files_.FolderExists(path_)) {
      *error = path_ + ": a folder, not a record";
      return Read::kNotARecord;
    }
    // A missing file reads as an empty record, which lets the first run start without one.
    if (!files_.FileExists(path_)) return Read::kRead;
    std::unique_ptr<platform::TextReader> in = platform::ValueOrError(files_.OpenRead(path_), error);
    if (!in) return Read::kFailed;
    std::string line;
    while (in->ReadLine(&line)) lines->push_back(line);
    // A read that stops on an error fails the whole load, even after some lines came in.
    if (!in->error().empty()) {
      *error = in->error();
      return Read::kFailed;
    }
    return Read::kRead;
  }

  bool Save(const std::vector<std::string>& lines, std::string* error) override {
    std::unique_ptr<platform::TextWriter> out = platform::ValueOrError(files_.OpenForReplace(path_), error);
    if (!out) return false;
    for (const std::string& line : lines) {
      if (!out->WriteLine(line)) break;
    }
    // Close alone decides success; when it fails without a message, the path with "not written" is
    // reported.
    if (out->Close()) return true;
    *error = out->error().empty() ? path_ + ": not written" : out->error();
    return false;
  }

  bool SetAside(std::string* kept_as, std::string* error) override {
    for (int n = 1; n <= kSetAsideNames; ++n) {
      const std::string name = path_ + ".bad-" + std::to_string(n);
      // Names already held by a file or folder are skipped, so earlier set-aside records are kept;
      // with .bad-1 to .bad-9 all taken, the record stays where it is.
      if (files_.FileExists(name) || files_.FolderExists(name)) continue;
      if (!platform::OkOrError(files_.Rename(path_, name), error)) return false;
      *kept_as = name;
      return true;
    }
    *error = "cannot be set aside: " + path_ + ".bad-1 to .bad-" + std::to_string(kSetAsideNames) +
             " all exist (remove them)";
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

zuv::Status UseOnceRecord(const DriverContext& ctx, frmCommControl& form) {
  kit::PortakDev& dev = *form.PortakDev1;
  // A new journal is built only when a data folder is set and the current journal names another
  // file. On the first call with "dati", the name differs and a journal over dati's file is
  // installed; later calls in the same folder just Load it again.
  const zuv::Status loaded =
      ctx.settings.LauncherDataDir.empty() || dev.once_journal().name() == OnceFilePath(ctx)
          ? dev.once_journal().Load()
          : dev.SetOnceJournal(
                std::make_shared<kit::OnceJournal>(std::make_unique<FileOnceStore>(ctx.files, OnceFilePath(ctx))));
  // The notice is written whether or not the load succeeded.
  const std::string notice = dev.once_journal().TakeNotice();
  if (!notice.empty()) WriteOnceNotice(ctx, notice);
  return loaded;
}

void WriteOnceNotice(const DriverContext& ctx, const std::string& text) {
  auto append = [&](const std::string& path) {
    std::string ignored;
    // A file that cannot be opened is skipped quietly; its error goes to a local string that is
    // then dropped.
    std::unique_ptr<platform::TextWriter> out = platform::ValueOrError(ctx.files.OpenWrite(path, platform::WriteMode::kAppend), &ignored);
    if (!out) return;
    out->WriteLine(text);
    out->Close();
  };
  if (!ctx.settings.ErrorFilePath.empty()) append(ctx.settings.ErrorFilePath);
  // The trace log only where the run keeps one: the driver does not start it.
  if (!ctx.settings.LogFilePath.empty() && ctx.files.FileExists(ctx.settings.LogFilePath))
    append(ctx.settings.LogFilePath);
}

}  // namespace zuv::driver::device
