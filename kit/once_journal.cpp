/*
 * Keeps a stored record of acts sent to the register, so a request whose outcome is unknown can be
 * found again after a restart rather than done twice. Load reads the store once, lazily, through
 * Parse. Begin records each new request and saves it before returning its id and tag. Answered,
 * Settle and Stale mark records, and Lost gives back the newest unresolved request of an act.
 * Close drops resolved records and saves when anything was dropped or an earlier save failed.
 */
#include "kit/once_journal.h"

#include <algorithm>
#include <cstdio>
#include <random>

namespace zuv::kit {
namespace {

constexpr const char* kHeader = "ZUVNOLVA-ONCE|1";

// Two uppercase digits per byte, high nibble first: byte 0xA5 becomes "A5".
std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

bool FromHex(const std::string& hex, std::string* out) {
  if (hex.size() % 2) return false;
  out->clear();
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    int v = 0;
    for (int k = 0; k < 2; ++k) {
      const char c = hex[i + k];
      // Only uppercase hex digits are accepted, matching what Hex writes.
      const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0) return false;
      v = v * 16 + d;
    }
    out->push_back(static_cast<char>(v));
  }
  return true;
}

bool ParseU64(const std::string& text, int base, std::uint64_t* v) {
  if (text.empty() || text.size() > 20) return false;
  std::uint64_t r = 0;
  for (char c : text) {
    // Letters count as digits only in base 16 and only in uppercase.
    const int d = c >= '0' && c <= '9' ? c - '0' : base == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) return false;
    r = r * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
  }
  *v = r;
  return true;
}

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> f;
  std::size_t at = 0;
  for (;;) {
    const std::size_t bar = line.find('|', at);
    // Empty fields are kept, so "ACT|a|3|0A" gives 4 fields and a line without bars gives 1.
    f.push_back(line.substr(at, bar - at));
    if (bar == std::string::npos) return f;
    at = bar + 1;
  }
}

}  // namespace

OnceJournal::OnceJournal(std::unique_ptr<OnceStore> store, std::uint64_t identity_seed)
    : store_(std::move(store)), name_(store_->name()), identity_(identity_seed) {
  std::random_device rd;
  // A seed of 0 means pick one at random, and 0 is never kept as an identity.
  if (identity_ == 0) {
    identity_ = (static_cast<std::uint64_t>(rd()) << 32) ^ rd();
    if (identity_ == 0) identity_ = 1;
  }
  // Kept so that setting aside an unreadable record restarts with this identity rather than a
  // parsed one.
  fresh_identity_ = identity_;
  tag_state_ = (static_cast<std::uint64_t>(rd()) << 32) ^ rd() ^ identity_;
}

std::uint64_t OnceJournal::NewTag() {
  // splitmix64 over a random start: distinct per attempt, never 0 (0 means "no tag").
  for (;;) {
    std::uint64_t z = (tag_state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    if (z != 0) return z;
  }
}

// Takes the store's lines, all or nothing: anything unexpected makes them "not a record"
// rather than half-read, as a record silently dropped in part could let an act be done twice.
bool OnceJournal::Parse(const std::vector<std::string>& lines, std::string* why) {
  if (lines.empty()) return true;
  if (lines[0] != kHeader) {
    *why = "not an exactly-once record";
    return false;
  }
  // Parsing fills locals and commits only at the end, so a bad line leaves the journal as it was.
  std::uint64_t identity = identity_, next_id = next_id_;
  std::vector<Record> records;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> f = Split(lines[i]);
    const std::string where = "line " + std::to_string(i + 1);
    // f[0] always exists, since Split returns at least one field.
    if (f[0] == "IDENTITY" && f.size() == 2) {
      if (!ParseU64(f[1], 16, &identity) || identity == 0) {
        *why = where + ": bad identity";
        return false;
      }
    } else if (f[0] == "NEXT" && f.size() == 2) {
      if (!ParseU64(f[1], 10, &next_id) || next_id == 0) {
        *why = where + ": bad next id";
        return false;
      }
    } else if (f[0] == "ACT" && (f.size() == 4 || f.size() == 5)) {
      // ACT|act|id|request in hexadecimal[|tag in hexadecimal]: records from before tags
      // have none (tag 0).
      Record r;
      r.inherited = true;
      r.lost.act = f[1];
      if (f[1].empty() || !ParseU64(f[2], 10, &r.lost.id) || !FromHex(f[3], &r.lost.request) ||
          (f.size() == 5 && !ParseU64(f[4], 16, &r.lost.tag))) {
        *why = where + ": bad act";
        return false;
      }
      records.push_back(std::move(r));
    } else {
      *why = where + ": unknown line";
      return false;
    }
  }
  identity_ = identity;
  next_id_ = next_id;
  records_ = std::move(records);
  return true;
}

zuv::Status OnceJournal::Load() {
  if (!loaded_) {
    // Set first, so only the first call reads the store; later calls return the remembered
    // outcome.
    loaded_ = true;
    std::vector<std::string> lines;
    std::string why;
    const OnceStore::Read read = store_->Load(&lines, &why);
    if (read == OnceStore::Read::kFailed) {
      // Not read at all: it may be whole on the disk, and a passing fault must not cost it.
      load_ok_ = false;
      load_status_ = zuv::Status::IoError(why.empty() ? name_ + ": cannot be read" : why);
    } else if (read == OnceStore::Read::kRead && Parse(lines, &why)) {
      load_ok_ = true;
    } else {
      // Something other than a record holds its place: set it aside and start a new record.
      if (read == OnceStore::Read::kRead) why = name_ + ": " + why;
      if (why.empty()) why = name_ + ": not a record";
      std::string kept_as, aside_error;
      // On success the journal starts over empty; on failure load_ok_ stays false, and every later
      // Load, Begin and Lost fails.
      load_ok_ = store_->SetAside(&kept_as, &aside_error);
      if (load_ok_) {
        identity_ = fresh_identity_;
        next_id_ = 1;
        records_.clear();
        notice_ = why + "; set aside as " + kept_as + ", a new record started";
      } else {
        load_status_ = zuv::Status::Corrupt(why + "; " + aside_error);
      }
    }
  }
  return load_ok_ ? zuv::Status::Ok() : load_status_;
}

zuv::Status OnceJournal::Save() {
  std::vector<std::string> lines = {kHeader};
  char id[32];
  std::snprintf(id, sizeof id, "%016llX", static_cast<unsigned long long>(identity_));
  lines.push_back(std::string("IDENTITY|") + id);
  lines.push_back("NEXT|" + std::to_string(next_id_));
  for (const Record& r : records_) {
    char tag[32];
    std::snprintf(tag, sizeof tag, "%016llX", static_cast<unsigned long long>(r.lost.tag));
    lines.push_back("ACT|" + r.lost.act + "|" + std::to_string(r.lost.id) + "|" + Hex(r.lost.request) + "|" + tag);
  }
  std::string why;
  // Remembered so Close saves again even when no record was dropped.
  save_failed_ = !store_->Save(lines, &why);
  if (!save_failed_) return zuv::Status::Ok();
  return zuv::Status::IoError(why.empty() ? name_ + ": not written" : why);
}

zuv::StatusOr<OnceJournal::Attempt> OnceJournal::Begin(const std::string& act, const std::string& request) {
  ZUV_RETURN_IF_ERROR(Load());
  Record r;
  r.lost = LostRequest{act, next_id_, NewTag(), request};
  records_.push_back(std::move(r));
  ++next_id_;
  // The record must reach the store before the request is sent; on failure next_id_ stays
  // advanced.
  if (zuv::Status saved = Save(); !saved.ok()) {
    // Not recorded, not sent: the id is not reused all the same, as the store may hold it.
    records_.pop_back();
    return saved;
  }
  // next_id_ - 1 is the id just recorded.
  return Attempt{next_id_ - 1, records_.back().lost.tag};
}

void OnceJournal::Answered(std::uint64_t id) {
  auto it = std::find_if(records_.begin(), records_.end(), [&](const Record& r) { return r.lost.id == id; });
  if (it != records_.end()) it->answered = true;
}

std::optional<LostRequest> OnceJournal::Lost(const std::string& act) {
  // Scans newest first, so with two requests of one act, ids 3 and 5, only 5 is considered.
  if (!Load().ok()) return std::nullopt;
  // The act's latest request tells its outcome; earlier ones are behind it.
  for (auto it = records_.rbegin(); it != records_.rend(); ++it) {
    if (it->lost.act != act) continue;
    if (it->settled || it->answered) return std::nullopt;
    // Marks an inherited record as asked, so Close keeps it until it is settled or answered.
    it->asked = true;
    return it->lost;
  }
  return std::nullopt;
}

void OnceJournal::Settle(std::uint64_t id) {
  auto it = std::find_if(records_.begin(), records_.end(), [&](const Record& r) { return r.lost.id == id; });
  if (it == records_.end()) return;
  const std::string act = it->lost.act;
  // Settles every record of the same act up to this id: settling 5 also settles 3.
  for (Record& r : records_)
    if (r.lost.act == act && r.lost.id <= id) r.settled = true;
}

void OnceJournal::Stale(std::uint64_t id, std::uint64_t highest) {
  Settle(id);
  // Moves the next id past the highest the register reported: highest 9 makes next_id_ 10.
  if (highest >= next_id_) next_id_ = highest + 1;
}

void OnceJournal::Close() {
  if (!loaded_ || !load_ok_) return;
  const std::size_t before = records_.size();
  // Drops records that are resolved, and those inherited from the store that no one asked about
  // this run.
  std::erase_if(records_, [](const Record& r) { return r.settled || r.answered || (r.inherited && !r.asked); });
  if (records_.size() != before || save_failed_)
    zuv::IgnoreError(Save(), "the records stay in the store until a later run's end saves them");
}

}  // namespace zuv::kit
