#pragma once
// The register emulator as a kind of line of the port map (kit/line_schemes.h):
//
//   emu:IMAGE.json       an emulated register in this process with that image (state not kept)
//   emu:                 the same with the built-in image
//   emu+save:IMAGE.json  the image's file is written back when the line closes; a write-back
//                        that fails makes the closing fail (PortakDev::CloseError), naming the file
//
// Each opening starts a new emulated register. For tests of lines that drop, the environment
// variable ZUVNOLVA_EMU_HANG_UP_AFTER=N makes every emulated line hang up after receiving N
// frames (with emu+save: the next opening continues from the state written back). Programs and libraries that carry the emulator
// call RegisterEmulatedLines once at start-up (zuvctl, zuvlink, the driver library, the
// launcher, tests); elsewhere "emu:" is refused as an unknown kind of line.
#include <string>

#include "kit/line_schemes.h"

namespace zuv::emulator {

void RegisterEmulatedLines();

// What an "emu:" or "emu+save:" port opens (image "" for the built-in one). On failure the
// stream is null and *error names the image.
kit::OpenedLine OpenEmulatedLine(const std::string& image, bool save, const platform::SerialSettings& settings,
                                 std::string* error);

}  // namespace zuv::emulator
