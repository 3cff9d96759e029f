#include "driver/conversion/sl_numbers.h"

#include <cmath>

#include "common/regional.h"

namespace zuv::driver::sl {
namespace detail {

bool IsRegionalNumberSlow(std::string_view text) { return regional::Parse(text).has_value(); }

bool ReadRegionalWholeNumber(std::string_view text, std::int64_t* value) {
  std::optional<double> v = regional::Parse(text);
  if (!v || !std::isfinite(*v) || std::fabs(*v) > static_cast<double>(kMaxCents) || *v != std::trunc(*v))
    return false;
  *value = static_cast<std::int64_t>(*v);
  return true;
}

}  // namespace detail

bool AppendSlPrice(std::string_view text, std::string* out) {
  char buf[24];
  char* end = WriteSlPrice(text, buf);
  if (!end) return false;
  out->append(buf, end);
  return true;
}

}  // namespace zuv::driver::sl
