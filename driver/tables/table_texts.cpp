/*
 * Formats display counters with leading zeros: Counter(20, 4) gives "0020", and Counter(-7, 3)
 * gives "-007".
 */
#include "driver/tables/table_texts.h"

namespace zuv::driver::tables {

std::string Counter(long n, int digits) {
  std::string s = std::to_string(n < 0 ? -n : n);
  if (static_cast<int>(s.size()) < digits) s.insert(0, static_cast<std::size_t>(digits) - s.size(), '0');
  return n < 0 ? "-" + s : s;
}

}  // namespace zuv::driver::tables
