#pragma once
// For tests of the emulator and of everything that talks to it (kit, driver, tools): the one
// way to get a register image to start from.
#include "emulator/register_image.h"

namespace zuv::emulator::testing {

// The built-in register image (emulator/images/default.json), with a fixed business date,
// 5 March 2024, so that journal documents do not depend on the day the test runs. Throws
// std::runtime_error with the reader's message if the built-in image does not read.
RegisterImage DefaultImage();

}  // namespace zuv::emulator::testing
