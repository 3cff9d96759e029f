/*
 * Checks a request against the configured faults before the register answers it. A display text
 * with an integer row and a text is reported to on_display and then answered as usual. A database
 * request whose table, record number and part appear in unreadable is answered kNotFound, and
 * every other request gets no fault.
 */
#include "emulator/table_requests.h"

#include "emulator/result_codes.h"

namespace zuv::emulator {

std::optional<int> TableFault(const TableFaults& faults, kit::Op op, const kit::Items& args) {
  if (op == kit::Op::kDisplayText && faults.on_display) {
    auto row = kit::IntAt(args, 0);
    if (row && args.size() >= 2) faults.on_display(static_cast<int>(*row), kit::AsText(args, 1));
    return std::nullopt;
  }
  if (faults.unreadable.empty() || op != kit::Op::kDbRequest) return std::nullopt;
  // [table, function code, word, number, part, final word]
  auto table = kit::IntAt(args, 0), number = kit::IntAt(args, 3), part = kit::IntAt(args, 4);
  if (!table || !number || !part) return std::nullopt;
  if (faults.unreadable.count({static_cast<int>(*table), static_cast<int>(*number), static_cast<int>(*part)}))
    return code::kNotFound;
  return std::nullopt;
}

}  // namespace zuv::emulator
