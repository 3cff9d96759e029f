#pragma once
// The register's tables: downloads of departments, internal PLUs and articles with their sales
// totals, reads of the VAT and payment tables, and uploads of articles, departments and internal
// PLUs from load files. Class_IO's GetDevice...File, DownloadArticlesFileFromEcr and
// Transmit...ToEcr methods are these procedures; the files they write and read are described in
// docs/tables.md.
//
// Every procedure works on the settings, host window and files of its context, opens the line
// when it finds it closed, and runs in a device::ProcedureSession, which detaches the components
// on every path: none throws.
#include <cstdint>
#include <string>

#include "driver/device/driver_context.h"

namespace zuv::driver::tables {

using device::DriverContext;

// --- Downloads ---
//
// Write the table, one line per record, below a header line, to filePath (appended to when
// InAppend, else created or truncated), showing progress on the register's display, then clear
// the table's totals on the register. False when the register's database cannot be attached
// (nothing written, nothing shown). False too, with the totals left on the register, when a
// record that was read did not reach the file (a record that could not be prepared, a write that
// failed, a file that could not be opened or closed, a table size that could not be read, a
// line that failed part-way): totals are cleared only once they are safely in the file.
bool ReadDepartmentsData(const DriverContext& ctx, const std::string& filePath, bool InAppend);
bool ReadPluData(const DriverContext& ctx, const std::string& filePath, bool InAppend);
// Writes to the settings' ArticlesDataFilePath. EcrNum is accepted and not used.
bool ExecuteDownloadArticlesFileFromEcr(const DriverContext& ctx, const std::string& EcrNum, bool InAppend);

// --- Reads without display and without clearing ---
//
// True when the table was read to its end and the file closed; false when the database cannot
// be attached or anything fails on the way (the lines written so far stay in the file).
bool ReadVATData(const DriverContext& ctx, const std::string& filePath, bool InAppend);
bool ReadPaymentsData(const DriverContext& ctx, const std::string& filePath, bool InAppend);
// No operators download and no combined download in this edition: false, nothing touched.
bool ReadOperatorsData(const DriverContext& ctx, const std::string& filePath, bool InAppend);
bool ReadAllData(const DriverContext& ctx, bool Dinamici, bool Statici, bool InAppend);

// --- Uploads ---
//
// Send every record line of the load file to the register. A record the register refuses, and a
// record line that is not sent because its number or a value cannot be sent (see the codes
// below), gets a line in the settings' ErrorFilePath: the input line, " --> Error n." and the
// code. Header lines and lines whose key is not a number are skipped silently. True when the
// database was attached and the file read to its end, refused records or not; false when the
// database cannot be attached or the load file cannot be opened or read.
bool ExecuteTransmitArticlesFileToEcr(const DriverContext& ctx, const std::string& InputFile,
                                      const std::string& EcrNum, bool PreCancel);
// "REPARTI" uploads departments, "PLU" internal PLUs (exact, case-sensitive); any other type
// returns false without touching the register.
bool ExecuteTransmitGenericFileToEcr(const DriverContext& ctx, const std::string& sDataType,
                                     const std::string& sInputFile);
bool ExecuteTransmitDepartmentsFileToEcr(const DriverContext& ctx, const std::string& inputFile);
bool ExecuteTransmitInternalPluFileToEcr(const DriverContext& ctx, const std::string& inputFile);

// Codes of ours in the error file, for record lines that never reached the register. They are
// negative, like the kit's codes for requests that did not reach it, and never the register's;
// a refused line carries its code as the detail() of its Status (load_lines.h).
inline constexpr std::int32_t kErrorAboveTableSize = -2001;  // the record number exceeds the table size
inline constexpr std::int32_t kErrorNotConvertible = -2002;  // a number column does not fit a 16-bit integer

// Attempts of one article write when the register keeps answering 54 and 55 (add refused,
// change refused) in turn; past them the record is logged with the last code.
inline constexpr int kArticleWriteAttempts = 4;
inline constexpr std::int32_t kArticleExists = 54;   // the add was refused: the article exists
inline constexpr std::int32_t kArticleMissing = 55;  // the change was refused: there is no such article

}  // namespace zuv::driver::tables
