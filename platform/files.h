#pragma once
// Files as the system uses them: existence tests, deletion, text files of lines, and the
// replacement of a whole file in one step.
//
// Text files hold the ANSI code page Windows-1252; our strings carry those bytes unchanged,
// so nothing is converted on the way in or out. Lines are written with CR LF; on reading,
// CR LF, a lone CR and a lone LF each end a line.
//
// Failures come back as a Status whose message names the path and the cause. Its code is
// kNotFound when the file, or a folder on its path, does not exist, and kIoError for
// everything else the system refuses; a file larger than the bound its caller gave is
// kIoError too, whether it is found at opening or while it is read. An open reader or writer
// keeps its failure as text (error()), as a byte stream does, and its results stay bool.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/status.h"
#include "platform/error_text.h"

namespace zuv::platform {

class TextReader {
 public:
  virtual ~TextReader() = default;
  // Stores the next line, without its line end, in *line and returns true; returns false at
  // the end of the file or on a read error (see error()). A last line without line end counts.
  virtual bool ReadLine(std::string* line) = 0;
  // Bytes after a line lent by ReadLineView that may be read, though their values are
  // unspecified: a reader of the line may load whole groups of bytes across its end.
  static constexpr std::size_t kLentSlack = 64;

  // As ReadLine, but points *line at the line instead of copying it, with kLentSlack readable
  // bytes after it. The text stays valid until the next ReadLine or ReadLineView call or the
  // reader's destruction. Readers that hold the file's bytes lend them without copying; this
  // default copies through ReadLine.
  virtual bool ReadLineView(std::string_view* line) {
    bool ok = ReadLine(&view_line_);
    const std::size_t size = view_line_.size();
    view_line_.append(kLentSlack, '\0');
    *line = std::string_view(view_line_.data(), size);
    return ok;
  }
  // Empty unless a read failed; then it names the file and the cause.
  virtual const std::string& error() const = 0;

 private:
  std::string view_line_;  // the line lent by the default ReadLineView
};

class TextWriter {
 public:
  virtual ~TextWriter() = default;
  // Writes text followed by CR LF. False when the write failed (error() says why); later
  // writes keep failing.
  virtual bool WriteLine(std::string_view text) = 0;
  // Writes text as it is, without line end.
  virtual bool Write(std::string_view text) = 0;
  // Flushes and closes; false when anything written was lost. Idempotent.
  virtual bool Close() = 0;
  virtual const std::string& error() const = 0;
};

enum class WriteMode { kTruncate, kAppend };

class Files {
 public:
  virtual ~Files() = default;
  // True when path names an existing regular file. Any failure counts as "no".
  virtual bool FileExists(const std::string& path) = 0;
  // True when path names an existing folder. Any failure counts as "no".
  virtual bool FolderExists(const std::string& path) = 0;
  // Deletes the file. OK when it was deleted; kNotFound when it did not exist; kIoError when
  // it could not be deleted.
  virtual Status DeleteFile(const std::string& path) = 0;
  // Removes the entry at path when there is one, without following a link: a link goes (also
  // one that leads nowhere), never the file it names. OK when nothing is left at path (it was
  // removed, or there was nothing); kIoError, naming path and the cause, when an entry stays:
  // a folder, no permission, or (Windows) a file held open without sharing deletion.
  virtual Status DeleteIfPresent(const std::string& path) = 0;
  // Opens a text file for reading; never null when OK.
  virtual StatusOr<std::unique_ptr<TextReader>> OpenRead(const std::string& path) = 0;
  // As OpenRead, for input that is read whole: path must name a regular file of at most
  // max_bytes bytes. A folder, a device or a FIFO is refused without waiting on it, and so is
  // a larger file; a file that grows past max_bytes while it is read makes the reader fail
  // there. Every message names path and, for the size, the bound.
  virtual StatusOr<std::unique_ptr<TextReader>> OpenReadBounded(const std::string& path,
                                                                std::uint64_t max_bytes) = 0;
  // The whole content of the file at path, its bytes as they are (no line ends converted).
  // A failure when it cannot be opened or read, or holds more than limit bytes.
  virtual StatusOr<std::string> ReadBytes(const std::string& path, std::size_t limit) = 0;
  // Creates or truncates (kTruncate), or creates or appends to (kAppend), a text file. A link
  // at path is followed. Never null when OK.
  virtual StatusOr<std::unique_ptr<TextWriter>> OpenWrite(const std::string& path, WriteMode mode) = 0;

  // True when both paths name one existing file, however they are spelt: the same device and
  // file number (POSIX), volume and file index (Windows). Links and "./" spellings count as
  // the same; two copies do not. Any failure (a path that does not exist) counts as "no".
  virtual bool SameFile(const std::string& a, const std::string& b) = 0;

  // Opens a writer whose text replaces the whole file at path in one step, so that readers of
  // path (this process included) see either the old content or the new one, never a part.
  // The text goes to a new temporary file beside path, created exclusively under a name of its
  // own (never an existing file, never through a link left at that name). Close() commits: it writes out what is
  // left, makes the bytes durable, and moves the temporary file over path; true when path now
  // holds exactly what was written. When a write or any step of Close() fails, or the writer
  // is destroyed without Close(), the temporary file is removed and path keeps its old content
  // (or stays missing). A link at path is followed: the file it names is replaced. The new
  // file takes the old one's permissions where the system keeps them.
  // Opening fails, naming path and the cause, for a target that exists and is not a regular
  // file (a folder, a device: kIoError), and for an empty path or a missing folder (kNotFound).
  // Never null when OK.
  // REQUIRES (Windows): nothing holds path open without sharing deletion when Close() runs,
  // readers of this interface included: close them before committing.
  virtual StatusOr<std::unique_ptr<TextWriter>> OpenForReplace(const std::string& path) = 0;

  // Gives the file or folder at from the name to (in the same folder). Nothing is replaced:
  // a failure naming the paths and the cause when to exists (kIoError), from does not
  // (kNotFound), or the move failed.
  virtual Status Rename(const std::string& from, const std::string& to) = 0;
};

// The machine's file system.
Files& DiskFiles();

}  // namespace zuv::platform
