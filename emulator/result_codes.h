#pragma once
// The result codes the emulated register answers with (docs/zuvemu.md lists them).

namespace zuv::emulator {

namespace code {
inline constexpr int kDone = 0;
inline constexpr int kMalformed = 1;        // a field is missing or unreadable
inline constexpr int kUnknown = 2;          // unknown operation, command, function or sub-code
inline constexpr int kOutOfRange = 7;       // record number or record data not acceptable
inline constexpr int kWrongState = 10;      // not possible with a document open (or with none)
inline constexpr int kBadAmount = 11;       // amount or quantity missing or unreadable
inline constexpr int kNotFound = 12;        // no such record, counter or item; end of table
inline constexpr int kNothingToVoid = 13;   // a void or correction with nothing to undo
inline constexpr int kClosureRequired = 14; // the day must be closed first
inline constexpr int kBadPreset = 16;       // unknown preset id or unacceptable value
inline constexpr int kPaperOut = 17;        // printing refused until the restart command
inline constexpr int kAttachRefused = 20;   // attach refused (fault injection)
inline constexpr int kArticleExists = 54;   // add refused: the barcode exists
inline constexpr int kArticleMissing = 55;  // change refused: the barcode does not exist
inline constexpr int kWrongKey = 999;       // key in the wrong position
}  // namespace code

}  // namespace zuv::emulator
