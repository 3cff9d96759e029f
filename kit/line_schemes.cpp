/*
 * Keeps the registered line schemes in one process-wide list guarded by a mutex. Registering
 * replaces a same-named entry in place, so the order stays that of first registration. Lookups
 * return copies.
 */
#include "kit/line_schemes.h"

#include <mutex>

namespace zuv::kit {
namespace {

struct Schemes {
  std::mutex mu;
  std::vector<LineScheme> list;
};

Schemes& Registered() {
  // The static is built on first use, so registering from another static initializer does not
  // depend on initialization order.
  static Schemes schemes;
  return schemes;
}

}  // namespace

void RegisterLineScheme(LineScheme scheme) {
  Schemes& s = Registered();
  std::lock_guard<std::mutex> lock(s.mu);
  for (LineScheme& known : s.list) {
    if (known.name == scheme.name) {
      known = std::move(scheme);
      return;
    }
  }
  s.list.push_back(std::move(scheme));
}

std::optional<LineScheme> FindLineScheme(const std::string& name) {
  Schemes& s = Registered();
  std::lock_guard<std::mutex> lock(s.mu);
  for (const LineScheme& known : s.list)
    if (known.name == name) return known;
  return std::nullopt;
}

std::vector<std::string> LineSchemeNames() {
  Schemes& s = Registered();
  std::lock_guard<std::mutex> lock(s.mu);
  std::vector<std::string> names;
  for (const LineScheme& known : s.list) names.push_back(known.name);
  return names;
}

}  // namespace zuv::kit
