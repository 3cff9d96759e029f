#pragma once
// Faults of the table requests, for tests of the table procedures: record parts the register
// cannot read while the rest of the table reads fine; and a witness of every display text.
#include <functional>
#include <optional>
#include <string>
#include <set>
#include <tuple>

#include "kit/link_message.h"

namespace zuv::emulator {

struct TableFaults {
  // Read requests of (table, record number, part) answered with code::kNotFound; the table as
  // kit::Table numbers it (the department table's part 1 of record 3: {1, 3, 1}).
  std::set<std::tuple<int, int, int>> unreadable;
  // Called with (row, text) for every display text the register takes, before it answers.
  std::function<void(int, const std::string&)> on_display;
};

// The code a faulty request is answered with, or nothing for a request to answer as usual.
std::optional<int> TableFault(const TableFaults& faults, kit::Op op, const kit::Items& args);

}  // namespace zuv::emulator
