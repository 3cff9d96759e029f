/*
 * Exercises the request parser from outside: a table of refused bodies, each with the status and a
 * fragment of the message it must produce, the size cap, one full request turned into the
 * launcher's configuration text, the canonical form that tells a replay of a task id from a
 * different request, and the file-name rule. Each test builds its inputs, calls ParseJobRequest,
 * ConfigurationText, JobRequestFromCanonical or IsPlainFileName, and compares the results; the
 * tests share no state and may run in any order.
 */
#include "service/job_request.h"

#include <gtest/gtest.h>

#include <string>

namespace zuv::service {
namespace {

// One refusal case: the body sent, the HTTP status expected, and a substring the message must
// hold.
struct BadBody {
  const char* body;
  int status;
  const char* says;  // a part of the message: the field and the value
};

TEST(JobRequestTest, EveryBadBodyIsRefusedNamingFieldAndValue) {
  // The statuses split by kind: 400 for malformed JSON (1e400 cannot be held in a double), a wrong
  // type, an unknown or missing field, or lines and file given together; 422 for a well-typed
  // value the run cannot take: an unknown or lower-case table, a path-like name, a date that does
  // not exist (2023-02-29, a non-leap year), receipt number 40000, a negative wait, an empty id,
  // two upload tables. The last case shows that "sl" alone asks for nothing.
  const BadBody cases[] = {
      {"{\"downloads\": [\"IVA\"", 400, "malformed JSON"},
      {"{\"wait\": 1e400}", 400, "malformed JSON"},
      {"[1, 2]", 400, "must be a JSON object, not [1,2]"},
      {"{\"downloads\": [\"IVA\"], \"colour\": 1}", 400, "unknown field \"colour\""},
      {"{\"downloads\": \"IVA\"}", 400, "\"downloads\" must be an array, not \"IVA\""},
      {"{\"downloads\": [7]}", 400, "\"downloads[0]\" must be a string, not 7"},
      {"{\"downloads\": [\"IVA\", \"SCONTRINI\"]}", 422, "\"downloads[1]\": unknown table \"SCONTRINI\""},
      {"{\"downloads\": [\"iva\"]}", 422, "unknown table \"iva\""},
      {"{\"z_report\": \"yes\"}", 400, "\"z_report\" must be a boolean, not \"yes\""},
      {"{\"uploads\": [{\"table\": \"CLIENTI\", \"lines\": []}]}", 422, "\"uploads[0].table\": unknown table \"CLIENTI\""},
      {"{\"uploads\": [{\"table\": \"PLU\", \"file\": \"../etc/passwd\"}]}", 422, "\"uploads[0].file\": \"../etc/passwd\" is not a plain file name"},
      {"{\"uploads\": [{\"table\": \"PLU\", \"file\": \"/etc/passwd\"}]}", 422, "is not a plain file name"},
      {"{\"uploads\": [{\"table\": \"PLU\", \"file\": \"a\\\\b.txt\"}]}", 422, "is not a plain file name"},
      {"{\"uploads\": [{\"table\": \"PLU\"}]}", 400, "needs either \"lines\" or \"file\""},
      {"{\"uploads\": [{\"table\": \"PLU\", \"lines\": [\"a\"], \"file\": \"x.txt\"}]}", 400, "needs either"},
      {"{\"uploads\": [{\"table\": \"PLU\", \"lines\": [\"a\\r\\nb\"]}]}", 422, "\"uploads[0].lines[0]\": a line holds a line break"},
      {"{\"uploads\": [{\"table\": \"PLU\", \"lines\": [\"\\u4e2d\"]}]}", 422, "cannot be written in Windows-1252"},
      {"{\"uploads\": [{\"table\": \"PLU\", \"lines\": []}, {\"table\": \"IVA\", \"lines\": []}]}", 422, "a job sends one table, not 2"},
      {"{\"journal\": {\"from\": \"2024-02-30\", \"to\": \"2024-03-01\"}}", 422, "\"journal.from\": \"2024-02-30\" is not a calendar date"},
      {"{\"journal\": {\"from\": \"2023-02-29\", \"to\": \"2024-03-01\"}}", 422, "\"journal.from\": \"2023-02-29\""},
      {"{\"journal\": {\"from\": \"2024-03-01\", \"to\": \"1/3/2024\"}}", 422, "\"journal.to\": \"1/3/2024\""},
      {"{\"journal\": {\"from\": \"2024-03-01\", \"to\": \"2024-13-01\"}}", 422, "\"journal.to\": \"2024-13-01\""},
      {"{\"journal\": {\"from\": \"2024-03-01\"}}", 400, "needs \"from\" and \"to\""},
      {"{\"journal\": {\"from\": \"2024-03-01\", \"to\": \"2024-03-02\", \"first\": 1}}", 400, "both \"first\" and \"last\""},
      {"{\"journal\": {\"from\": \"2024-03-01\", \"to\": \"2024-03-02\", \"first\": 1, \"last\": 40000}}", 422, "\"journal.last\": 40000"},
      {"{\"journal\": {\"from\": \"2024-03-01\", \"to\": \"2024-03-02\", \"first\": 1.5, \"last\": 2}}", 400, "\"journal.first\" must be an integer, not 1.5"},
      {"{\"journal\": {\"from\": \"2024-03-01\", \"to\": \"2024-03-02\", \"day\": 1}}", 400, "unknown field \"journal.day\""},
      {"{\"downloads\": [\"IVA\"], \"wait\": -1}", 422, "\"wait\": -1"},
      {"{\"downloads\": [\"IVA\"], \"wait\": \"5\"}", 400, "\"wait\" must be a number, not \"5\""},
      {"{\"id\": 12, \"downloads\": [\"IVA\"]}", 400, "\"id\" must be a string, not 12"},
      {"{\"id\": \"\", \"downloads\": [\"IVA\"]}", 422, "\"id\""},
      {"{\"sl\": true}", 422, "the job asks for nothing"},
  };
  // Only a substring is compared, so the wording around the field and value may change while these
  // stay pinned; on a mismatch the body and the actual message are printed.
  for (const BadBody& c : cases) {
    RequestError error;
    EXPECT_FALSE(ParseJobRequest(c.body, &error)) << c.body;
    EXPECT_EQ(error.status, c.status) << c.body << " -> " << error.message;
    EXPECT_NE(error.message.find(c.says), std::string::npos) << c.body << " -> " << error.message;
  }
}

TEST(JobRequestTest, ABodyLargerThan8MegabytesIs413) {
  RequestError error;
  // The body is one byte over the cap and made only of spaces, which is not JSON; getting 413
  // rather than 400 shows the size is checked before any parsing.
  EXPECT_FALSE(ParseJobRequest(std::string(kMaxBodyBytes + 1, ' '), &error));
  EXPECT_EQ(error.status, 413);
}

TEST(JobRequestTest, AWholeRequestBecomesTheRunsConfiguration) {
  RequestError error;
  const std::optional<JobRequest> r = ParseJobRequest(
      R"({"id": "t-1", "downloads": ["IVA", "REPARTI", "IVA"], "uploads": [{"table": "ARTICOLI", "lines": ["1;Caff\u00e8"]}],
          "z_report": true, "x_report": false, "clear_departments": true, "sl": false,
          "journal": {"from": "2024-02-29", "to": "2024-03-05", "first": 3, "last": 9}, "wait": 2.5})",
      &error);
  ASSERT_TRUE(r) << error.message;
  EXPECT_EQ(r->taskId, "t-1");
  EXPECT_EQ(r->wait, 2.5);
  EXPECT_EQ(UploadFileName(r->uploads.at(0)), "LOAD_ARTICOLI.TXT");
  // Dates go out as DDMMYYYY (2024-02-29 becomes 29022024), booleans as SI or NO, and
  // [CONFIGURAZIONE] comes first; the text must match byte for byte, CR LF included.
  EXPECT_EQ(ConfigurationText(*r),
            "[CONFIGURAZIONE]\r\nTRACELOG=SI\r\nATTESAOKMANUALE=NO\r\nCONVERSIONEOUTPUTINSL=NO\r\nCONVERSIONEINPUTDASL=NO\r\n"
            "[DOWNLOAD]\r\nTIPODATI=IVA\r\nTIPODATI=REPARTI\r\n"
            "[UPLOAD]\r\nTIPODATI=ARTICOLI\r\n"
            "[FUNZIONI]\r\nAZZERAFILEREPARTI=SI\r\nLETTURACHIUSURAFISCALE=NO\r\nCHIUSURAFISCALE=SI\r\n"
            "[GIORNALEELETTRONICO]\r\nDFGEDATAINIZ=29022024\r\nDFGEDATAFINE=05032024\r\nDFGENUMSCOINIZ=3\r\n"
            "DFGENUMSCOFINE=9\r\n");
}

// A replay of a task id is told from a different request by the canonical body, which leaves
// out only how long the client waits.
TEST(JobRequestTest, TheCanonicalBodyIgnoresOnlyTheWait) {
  RequestError error;
  // value() throws on a refused body, so a body the parser rejects fails the test rather than
  // comparing empty strings.
  auto canonical = [&](const char* body) { return ParseJobRequest(body, &error).value().canonical; };
  // The two bodies differ in key order and in "wait" yet give the same canonical text, so neither
  // changes it.
  EXPECT_EQ(canonical(R"({"id": "a", "z_report": true, "wait": 5})"), canonical(R"({"z_report": true, "id": "a"})"));
  EXPECT_NE(canonical(R"({"id": "a", "z_report": true})"), canonical(R"({"id": "a", "x_report": true})"));
  // A canonical body must read back into an equal request through JobRequestFromCanonical.
  const std::optional<JobRequest> back = JobRequestFromCanonical(canonical(R"({"id": "a", "downloads": ["PLU"]})"));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->downloads, std::vector<std::string>{"PLU"});
}

TEST(JobRequestTest, PlainFileNames) {
  for (const char* good : {"ART.TXT", "load-1_a.txt", "x"}) EXPECT_TRUE(IsPlainFileName(good)) << good;
  // Refused: empty, a leading dot, either path separator, a drive colon, a space, and the two
  // UTF-8 bytes of a non-ASCII letter.
  for (const char* bad : {"", ".hidden", "..", "a/b", "a\\b", "C:x", "a b", "\xC3\xA8.txt"})
    EXPECT_FALSE(IsPlainFileName(bad)) << bad;
  // 65 characters, one more than the 64 allowed.
  EXPECT_FALSE(IsPlainFileName(std::string(65, 'a')));
}

}  // namespace
}  // namespace zuv::service
