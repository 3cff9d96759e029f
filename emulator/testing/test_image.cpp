/*
 * Reads the built-in image JSON, turns a read failure into std::runtime_error carrying the
 * reader's message, and sets the business date to 20240305 before returning the image.
 */
#include "emulator/testing/test_image.h"

#include <stdexcept>
#include <string>

namespace zuv::emulator::testing {

RegisterImage DefaultImage() {
  std::string error;
  auto image = ParseImage(DefaultImageJson(), "built-in image", &error);
  if (!image) throw std::runtime_error(error);
  image->date = 20240305;
  return *image;
}

}  // namespace zuv::emulator::testing
