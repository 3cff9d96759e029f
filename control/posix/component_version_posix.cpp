/*
 * Returns this component's version, taken from the build's version constants, with the final flag
 * false.
 */
#include "control/component_version.h"
#include "control/corvix_version.h"

namespace zuv::control {

ComponentVersion OwnComponentVersion() {
  return {CORVIX_VERSION_MAJOR, CORVIX_VERSION_MINOR, CORVIX_VERSION_BUILD, CORVIX_VERSION_REVISION, false};
}

}  // namespace zuv::control
