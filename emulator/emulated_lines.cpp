/*
 * Makes an in-process emulated register usable as a line, and registers the "emu" and "emu+save"
 * line schemes that open it. OpenEmulatedLine loads the image or the built-in one, takes pacing
 * from the serial settings, and starts the emulator behind a stream. For saving lines it adds a
 * finish step that stops the emulator and writes the image back.
 */
#include "emulator/emulated_lines.h"

#include <cstdlib>
#include <memory>
#include <string>

#include "emulator/emulator_server.h"
#include "kit/line_settings.h"

namespace zuv::emulator {

kit::OpenedLine OpenEmulatedLine(const std::string& image_path, bool save, const platform::SerialSettings& settings,
                                 std::string* error) {
  kit::OpenedLine line;
  auto image = image_path.empty() ? ParseImage(DefaultImageJson(), "built-in image", error)
                                  : LoadImage(image_path, error);
  // A failed load returns the line with a null stream, leaving the loader's message in *error.
  if (!image) return line;
  ServerOptions options;
  options.baud = settings.baud;
  options.bits_per_char = kit::BitsPerChar(settings);
  // For tests of lines that drop: each line hangs up after receiving this many frames.
  if (const char* frames = std::getenv("ZUVNOLVA_EMU_HANG_UP_AFTER")) options.disconnect_after = std::atoi(frames);
  std::unique_ptr<EmulatedLine> emulated = StartEmulatedLine(std::move(*image), options, save ? image_path : "");
  // Ownership moves into line.stream, so the finish step keeps a raw pointer; it is valid only
  // while the line still holds the stream.
  EmulatedLine* finisher = emulated.get();
  line.stream = std::move(emulated);
  // The stream lives until the finish step has run (kit::OpenedLine::finish).
  if (save) line.finish = [finisher, image_path](std::string* e) {
    if (finisher->Finish(e)) return true;
    *e = "emu+save:" + image_path + ": " + *e;
    return false;
  };
  return line;
}

void RegisterEmulatedLines() {
  kit::LineScheme emu;
  emu.name = "emu";
  emu.empty_argument = "(built-in image)";
  emu.open = [](const std::string& image, const platform::SerialSettings& settings, std::string* error) {
    return OpenEmulatedLine(image, false, settings, error);
  };
  kit::RegisterLineScheme(std::move(emu));

  kit::LineScheme save;
  save.name = "emu+save";
  // An empty argument is refused before any opening, since there would be no file to write back
  // to.
  save.check = [](const std::string& image, std::string* why) {
    if (image.empty()) {
      *why = "emu+save needs an image file to write back to";
      return false;
    }
    return true;
  };
  save.open = [](const std::string& image, const platform::SerialSettings& settings, std::string* error) {
    return OpenEmulatedLine(image, true, settings, error);
  };
  kit::RegisterLineScheme(std::move(save));
}

}  // namespace zuv::emulator
