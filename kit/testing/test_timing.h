#pragma once
// For tests: the one link timing of tests that run a register in this process (in-memory lines,
// the emulator). Short enough that a call to a register that never answers gives up within a
// few seconds, generous enough that a busy machine never looks like a lost frame: only the
// injected faults do that. A test that wants a call to give up sooner lowers max_tries itself.
#include "kit/link_timing.h"

namespace zuv::kit::testing {

inline LinkTiming FastTiming() {
  LinkTiming t;
  t.answer_ms = 250;
  t.gap_ms = 50;
  t.max_tries = 6;
  t.working_poll_ms = 150;
  t.working_ms = 5000;
  return t;
}

}  // namespace zuv::kit::testing
