/*
 * Implements the in-memory Files with readers and writers that obey the failure settings of
 * MemoryFiles. A reader takes a copy of the file's bytes and a line budget from fail_reads_after
 * when it opens. A writer appends straight into its contents entry, or for a replacement into its
 * own buffer, which moves into contents on a Close without error. Each injected failure stores an
 * error text and raises the shared injected count. Most lookups first pass the path through
 * Resolve, which follows links; DeleteFile, DeleteIfPresent, FolderExists and Rename use the path
 * as given.
 */
#include "platform/fake/memory_files.h"

#include <sstream>

namespace zuv::platform {
namespace {

class MemoryReader final : public TextReader {
 public:
  // The file's bytes are kept with kLentSlack bytes after them, for ReadLineView. budget:
  // the lines read before a read fails, or -1.
  MemoryReader(std::string data, int budget, std::string path, int* injected)
      : size_(data.size()), data_(std::move(data)), budget_(budget), path_(std::move(path)), injected_(injected) {
    // size_ keeps the real length; the zero bytes after it give every lent line the kLentSlack
    // readable bytes, even the last line of the file.
    data_.append(kLentSlack, '\0');
  }
  bool ReadLine(std::string* line) override {
    std::string_view view;
    bool ok = ReadLineView(&view);
    // Copies even on failure, when the view is empty, so *line is then left empty.
    line->assign(view.data(), view.size());
    return ok;
  }
  bool ReadLineView(std::string_view* line) override {
    *line = {};
    const std::string_view data(data_.data(), size_);
    // Once an error is stored, every later read fails too.
    if (pos_ >= size_ || !error_.empty()) return false;
    // A budget of 2 returns two lines, and the third call fails and counts one injection. Only a
    // positive budget is decreased, so -1 never fails.
    if (budget_ == 0) {
      error_ = path_ + ": read failed: I/O error (injected)";
      ++*injected_;
      return false;
    }
    if (budget_ > 0) --budget_;
    std::size_t end = data.find_first_of("\r\n", pos_);
    if (end == std::string::npos) end = size_;
    *line = data.substr(pos_, end - pos_);
    pos_ = end;
    if (pos_ < size_) {
      // CR LF is taken as one line end and a lone CR or LF as one byte: for "a\r\nb", the line is
      // "a" and pos_ goes from 1 to 3.
      if (data[pos_] == '\r' && pos_ + 1 < size_ && data[pos_ + 1] == '\n') ++pos_;
      ++pos_;
    }
    return true;
  }
  const std::string& error() const override { return error_; }

 private:
  std::size_t size_;
  std::string data_;
  int budget_;
  std::string path_;
  int* injected_;
  std::size_t pos_ = 0;
  std::string error_;
};

// Writes into target, or, with a replacement, into a text of its own that takes the place of
// the file `replaced` of files when the writer closes without error. The close fails as files'
// unclosable and fail_closes_after say, losing what this writer wrote.
class MemoryWriter final : public TextWriter {
 public:
  // start_ records the size of the target before this writer, so a failed close drops only this
  // writer's text. After a truncating open it is 0.
  MemoryWriter(MemoryFiles* files, std::string file, std::string* target, std::string path)
      : target_(target), start_(target->size()), budget_(files->fail_writes_after), path_(std::move(path)),
        files_(files), file_(std::move(file)) {}
  // Writes go to pending_; the contents entry is not touched until Close.
  MemoryWriter(MemoryFiles* files, std::string replaced, std::string path)
      : target_(&pending_), budget_(files->fail_writes_after), path_(std::move(path)), files_(files),
        file_(std::move(replaced)), replacing_(true) {}
  // Each line costs two writes from the budget, its text and its end, which is what WrittenBefore
  // counts.
  bool WriteLine(std::string_view text) override { return Write(text) && Write("\r\n"); }
  bool Write(std::string_view text) override {
    if (closed_ || !error_.empty()) return false;
    // Each writer copies fail_writes_after when it is made, so every writer counts its own writes.
    if (budget_ == 0) {
      error_ = path_ + ": write failed: disk full (injected)";
      ++files_->injected;
      return false;
    }
    if (budget_ > 0) --budget_;
    target_->append(text);
    return true;
  }
  bool Close() override {
    if (!closed_ && error_.empty()) {
      // fail_closes_after is shared by all writers and goes down once per successful close. When
      // it reaches 0 it is not decreased again, so every later close fails until it is re-armed.
      if (files_->unclosable.count(file_) || files_->fail_closes_after == 0) {
        error_ = path_ + ": close failed: disk full (injected)";
        ++files_->injected;
        // For a replacing writer this empties pending_, and the stored error keeps it out of
        // contents.
        target_->resize(start_);  // what was still buffered is lost
      } else if (files_->fail_closes_after > 0) {
        --files_->fail_closes_after;
      }
    }
    // The commit happens only on the first close and only if the close itself succeeded;
    // unreplaceable is checked against the resolved file name.
    if (replacing_ && !closed_ && error_.empty()) {
      if (files_->unreplaceable.count(file_)) {
        error_ = path_ + ": cannot replace: access denied (injected)";
        ++files_->injected;
      } else {
        files_->contents[file_] = std::move(pending_);
      }
    }
    // Later Close calls skip both steps and return the stored result.
    closed_ = true;
    return error_.empty();
  }
  const std::string& error() const override { return error_; }

 private:
  std::string* target_;
  std::size_t start_ = 0;  // the size of target before this writer
  int budget_;
  std::string path_;
  MemoryFiles* files_;
  std::string file_;  // the file written, or replaced
  bool replacing_ = false;
  std::string pending_;
  bool closed_ = false;
  std::string error_;
};

// An open of a file that is not there, or is there and refused (unreadable, unwritable).
Status OpenFailure(bool exists, std::string message) {
  return exists ? Status::IoError(std::move(message)) : Status::NotFound(std::move(message));
}

}  // namespace

std::string MemoryFiles::Resolve(const std::string& path) const {
  std::string resolved = path;
  // A cycle of links stops after 8 hops at the path it reached, instead of looping forever.
  for (int hops = 0; hops < 8; ++hops) {
    auto it = links.find(resolved);
    if (it == links.end()) break;
    resolved = it->second;
  }
  return resolved;
}

bool MemoryFiles::FileExists(const std::string& path) { return contents.count(Resolve(path)) > 0; }
bool MemoryFiles::FolderExists(const std::string& path) { return folders.count(path) > 0; }

Status MemoryFiles::DeleteFile(const std::string& path) {
  // undeletable fails only when an entry is at the path; otherwise the call falls through to
  // NotFound.
  if (undeletable.count(path) && (links.count(path) || contents.count(path))) {
    ++injected;
    return Status::IoError(path + ": cannot delete: Permission denied (injected)");
  }
  // A path present in links loses only its link; the short-circuit leaves a contents entry under
  // the same path.
  if (links.erase(path) || contents.erase(path)) return Status::Ok();
  return Status::NotFound(path + ": cannot delete: No such file or directory");
}

Status MemoryFiles::DeleteIfPresent(const std::string& path) {
  if (folders.count(path)) return Status::IoError(path + ": cannot delete: Is a directory");
  if (!links.count(path) && !contents.count(path)) return Status::Ok();
  return DeleteFile(path);
}

StatusOr<std::unique_ptr<TextReader>> MemoryFiles::OpenReadBounded(const std::string& path, std::uint64_t max_bytes) {
  const std::string file = Resolve(path);
  // A missing file passes through to OpenRead, which reports NotFound.
  if (folders.count(file)) return Status::IoError(path + ": cannot open for reading: not a regular file");
  auto it = contents.find(file);
  if (it != contents.end() && it->second.size() > max_bytes) {
    return Status::IoError(path + ": file too large (more than " + std::to_string(max_bytes) + " bytes)");
  }
  return OpenRead(path);
}

StatusOr<std::unique_ptr<TextReader>> MemoryFiles::OpenRead(const std::string& path) {
  const std::string file = Resolve(path);
  auto it = contents.find(file);
  if (it == contents.end() || unreadable.count(file)) {
    return OpenFailure(it != contents.end(), path + ": cannot open for reading");
  }
  // The reader holds a copy of the bytes, so writes made after opening do not change what it
  // reads.
  return std::unique_ptr<TextReader>(std::make_unique<MemoryReader>(it->second, fail_reads_after, path, &injected));
}

StatusOr<std::string> MemoryFiles::ReadBytes(const std::string& path, std::size_t limit) {
  const std::string file = Resolve(path);
  auto it = contents.find(file);
  if (it == contents.end() || unreadable.count(file)) {
    return OpenFailure(it != contents.end(), path + ": cannot open for reading");
  }
  // Only a budget of 0 fails, because the whole file counts as one read; a positive budget is
  // ignored.
  if (fail_reads_after == 0) {
    ++injected;
    return Status::IoError(path + ": read failed: I/O error (injected)");
  }
  if (it->second.size() > limit) return Status::IoError(path + ": longer than " + std::to_string(limit) + " bytes");
  return it->second;
}

StatusOr<std::unique_ptr<TextWriter>> MemoryFiles::OpenWrite(const std::string& path, WriteMode mode) {
  const std::string file = Resolve(path);
  if (path.empty() || unwritable.count(file)) return OpenFailure(!path.empty(), path + ": cannot open for writing");
  // operator[] creates the entry, so the file exists from the moment of opening even if nothing is
  // ever written.
  std::string& data = contents[file];
  if (mode == WriteMode::kTruncate) data.clear();
  return std::unique_ptr<TextWriter>(std::make_unique<MemoryWriter>(this, file, &data, path));
}

bool MemoryFiles::SameFile(const std::string& a, const std::string& b) {
  const std::string file = Resolve(a);
  // Both paths must resolve to one key, and that key must be an existing file.
  return contents.count(file) > 0 && file == Resolve(b);
}

StatusOr<std::unique_ptr<TextWriter>> MemoryFiles::OpenForReplace(const std::string& path) {
  const std::string file = Resolve(path);
  // A folder is reported as not a regular file. An empty path gives NotFound and an unwritable one
  // IoError.
  if (path.empty() || unwritable.count(file) || folders.count(file)) {
    if (folders.count(file)) return Status::IoError(path + ": cannot replace: not a regular file");
    return OpenFailure(!path.empty(), path + ": cannot open for writing");
  }
  return std::unique_ptr<TextWriter>(std::make_unique<MemoryWriter>(this, file, path));
}

Status MemoryFiles::Rename(const std::string& from, const std::string& to) {
  auto fail = [&](StatusCode code, const char* why) { return Status(code, from + ": cannot rename to " + to + ": " + why); };
  if (unrenamable.count(from)) return fail(StatusCode::kIoError, "access denied (injected)");
  // Any entry at to blocks the move: a file, a folder or a link.
  if (contents.count(to) || folders.count(to) || links.count(to)) return fail(StatusCode::kIoError, "File exists");
  // A file is moved by its key alone; links that lead to from still name from.
  if (auto it = contents.find(from); it != contents.end()) {
    contents[to] = std::move(it->second);
    contents.erase(from);
    return Status::Ok();
  }
  if (!folders.count(from)) return fail(StatusCode::kNotFound, "No such file or directory");
  // Matches only paths strictly below from after a separator: with from "a", "a/x" is under it but
  // "ab" is not.
  auto under = [&](const std::string& path) {
    return path.size() > from.size() && path.compare(0, from.size(), from) == 0 &&
           (path[from.size()] == '/' || path[from.size()] == '\\');
  };
  // New names are gathered apart and inserted after the walk, so the loop over folders never meets
  // a name it has just made.
  std::set<std::string> moved_folders;
  for (auto it = folders.begin(); it != folders.end();) {
    if (*it == from || under(*it)) {
      // The rest of the path is kept after the new name: "a/x" renamed from "a" to "b" becomes
      // "b/x".
      moved_folders.insert(to + it->substr(from.size()));
      it = folders.erase(it);
    } else {
      ++it;
    }
  }
  folders.insert(moved_folders.begin(), moved_folders.end());
  // Files are gathered in their own map for the same reason, so erasing from contents during the
  // walk never meets a moved key.
  std::map<std::string, std::string> moved_files;
  for (auto it = contents.begin(); it != contents.end();) {
    if (under(it->first)) {
      moved_files[to + it->first.substr(from.size())] = std::move(it->second);
      it = contents.erase(it);
    } else {
      ++it;
    }
  }
  contents.merge(moved_files);
  return Status::Ok();
}

}  // namespace zuv::platform
