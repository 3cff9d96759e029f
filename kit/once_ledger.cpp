#include "kit/once_ledger.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace zuv::kit {

OnceClient* OnceLedger::Find(std::uint64_t identity) {
  for (auto& c : clients)
    if (c.identity == identity) return &c;
  return nullptr;
}

const OnceClient* OnceLedger::Find(std::uint64_t identity) const {
  for (const auto& c : clients)
    if (c.identity == identity) return &c;
  return nullptr;
}

OnceClient& OnceLedger::Use(std::uint64_t identity) {
  auto it = std::find_if(clients.begin(), clients.end(), [&](const OnceClient& c) { return c.identity == identity; });
  OnceClient c;
  if (it != clients.end()) {
    c = std::move(*it);
    clients.erase(it);
  } else {
    c.identity = identity;
    if (clients.size() >= kClients) clients.erase(clients.begin());
  }
  clients.push_back(std::move(c));
  return clients.back();
}

void OnceLedger::Add(OnceClient& c, OnceEntry e) {
  c.highest = std::max(c.highest, e.id);
  c.entries.push_back(std::move(e));
  while (c.entries.size() > kEntriesPerClient) c.entries.pop_front();
}

OnceLedger::Verdict OnceLedger::Check(std::uint64_t identity, std::uint64_t id, std::uint64_t tag,
                                      std::string* answer) const {
  const OnceClient* c = Find(identity);
  if (!c || id > c->highest) return Verdict::kNew;
  for (const auto& e : c->entries) {
    if (e.id != id) continue;
    // Another attempt under the same id: its answer is not this one's, and executing this
    // one could not be told apart from it later.
    if (e.tag != tag) return Verdict::kStale;
    if (!e.executed) return Verdict::kRefused;
    *answer = e.answer;
    return Verdict::kExecuted;
  }
  // At or below the highest id and not kept: forgotten, or an id the client reused. Executing
  // it now could repeat an act: the client moves past the highest id instead.
  return Verdict::kStale;
}

void OnceLedger::Record(std::uint64_t identity, std::uint64_t id, std::uint64_t tag, std::string answer) {
  Add(Use(identity), OnceEntry{id, tag, true, std::move(answer)});
}

std::uint64_t OnceLedger::Highest(std::uint64_t identity) const {
  const OnceClient* c = Find(identity);
  return c ? c->highest : 0;
}

OnceState OnceLedger::Resolve(std::uint64_t identity, std::uint64_t id, std::uint64_t tag, std::string* answer) {
  OnceClient* c = Find(identity);
  if (!c) {
    // A client this register never met executed nothing here, but it may also be one
    // forgotten among many: it cannot be vouched for.
    return OnceState::kUnknown;
  }
  if (id > c->highest) {
    Add(Use(identity), OnceEntry{id, tag, false, {}});
    return OnceState::kNotExecuted;
  }
  for (const auto& e : c->entries) {
    if (e.id != id) continue;
    if (e.tag != tag) return OnceState::kStale;  // the id went to another attempt
    if (!e.executed) return OnceState::kNotExecuted;
    *answer = e.answer;
    return OnceState::kExecuted;
  }
  return OnceState::kUnknown;
}

void PutU64(std::uint64_t v, std::string* out) {
  for (int shift = 56; shift >= 0; shift -= 8) out->push_back(static_cast<char>((v >> shift) & 0xFF));
}

bool GetU64(std::string_view bytes, std::size_t* at, std::uint64_t* v) {
  if (bytes.size() < *at + 8) return false;
  std::uint64_t r = 0;
  for (int i = 0; i < 8; ++i) r = (r << 8) | static_cast<std::uint8_t>(bytes[*at + i]);
  *at += 8;
  *v = r;
  return true;
}

std::string StalePayload(std::uint64_t highest) {
  std::string out(1, static_cast<char>(OnceState::kStale));
  PutU64(highest, &out);
  return out;
}

bool ParseStalePayload(std::string_view payload, std::uint64_t* highest) {
  if (payload.size() != 9 || static_cast<std::uint8_t>(payload[0]) != static_cast<std::uint8_t>(OnceState::kStale))
    return false;
  std::size_t at = 1;
  return GetU64(payload, &at, highest);
}

}  // namespace zuv::kit
