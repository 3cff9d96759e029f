/*
 * Checks the Status and StatusOr contract by example: OK carries nothing, failures compare by
 * code, detail and message, context is put in front of the message, ZUV_RETURN_IF_ERROR stops a
 * sequence at its first failure, and IgnoreError traces only failures.
 */
#include "common/status.h"

#include <gtest/gtest.h>

#include <vector>

namespace zuv {
namespace {

TEST(Status, OkIsEmptyAndFailuresCarryCodeMessageAndDetail) {
  Status ok;
  EXPECT_TRUE(ok.ok());
  EXPECT_EQ(ok.code(), StatusCode::kOk);
  EXPECT_EQ(ok.message(), "");
  EXPECT_EQ(ok.ToString(), "ok");
  // The message given with kOk is dropped, so this status equals one built with no arguments.
  EXPECT_EQ(Status(StatusCode::kOk, "ignored"), Status::Ok());  // an OK status has no message

  Status refused = Status::Refused(12, "SET REPARTO 3");
  EXPECT_FALSE(refused.ok());
  EXPECT_EQ(refused.code(), StatusCode::kRefused);
  EXPECT_EQ(refused.detail(), 12);
  EXPECT_EQ(refused.ToString(), "refused 12: SET REPARTO 3");

  Status copy = refused;  // shared, not re-made
  EXPECT_EQ(copy, refused);
  // Same code and message but detail 13 instead of 12, so equality compares the detail too.
  EXPECT_NE(copy, Status::Refused(13, "SET REPARTO 3"));
}

TEST(Status, ContextNamesWhereTheFaultHappened) {
  EXPECT_EQ(Status::IoError("disk full").WithContext("/shop/REPARTI.TXT").message(), "/shop/REPARTI.TXT: disk full");
  EXPECT_EQ(Status::IoError("disk full").WithContext("a").code(), StatusCode::kIoError);
  EXPECT_TRUE(Status::Ok().WithContext("a").ok());
}

// Records every step it reaches, so the test can see where the macro returned.
Status FailsAt(int step, int fail_at, std::vector<int>* reached) {
  reached->push_back(step);
  return step == fail_at ? Status::IoError("step " + std::to_string(step)) : Status::Ok();
}

Status RunSteps(int fail_at, std::vector<int>* reached) {
  for (int step = 1; step <= 3; ++step) ZUV_RETURN_IF_ERROR(FailsAt(step, fail_at, reached));
  return Status::Ok();
}

TEST(Status, ReturnIfErrorStopsAtTheFirstFailure) {
  std::vector<int> reached;
  // With fail_at 2, step 1 passes, step 2 fails and returns at once, and step 3 is never reached.
  EXPECT_EQ(RunSteps(2, &reached).message(), "step 2");
  EXPECT_EQ(reached, (std::vector<int>{1, 2}));
  reached.clear();
  // fail_at 0 matches no step, so all three steps run and the OK status falls through.
  EXPECT_TRUE(RunSteps(0, &reached).ok());
  EXPECT_EQ(reached.size(), 3u);
}

TEST(StatusOr, HoldsAValueOrItsReason) {
  StatusOr<std::string> value = std::string("CAFFE");
  ASSERT_TRUE(value.ok());
  EXPECT_EQ(*value, "CAFFE");
  EXPECT_EQ(value->size(), 5u);

  StatusOr<std::string> missing = Status::NotFound("/shop/ARTICOLI.TXT");
  EXPECT_FALSE(missing.ok());
  EXPECT_EQ(missing.status().code(), StatusCode::kNotFound);
  EXPECT_EQ(missing.value_or("none"), "none");

  // A misuse (an OK status with no value) reads as a failure, never as an empty value.
  StatusOr<int> misuse = Status::Ok();
  // The StatusOr constructor replaced the OK status with an internal failure.
  EXPECT_FALSE(misuse.ok());
  EXPECT_EQ(misuse.status().code(), StatusCode::kInternal);
}

TEST(Status, IgnoredErrorsReachTheTraceAndOkOnesDoNot) {
  std::vector<std::string> trace;
  auto to_trace = [&](const std::string& line) { trace.push_back(line); };
  IgnoreError(Status::Ok(), "display text", to_trace);
  IgnoreError(Status(StatusCode::kTimedOut, "COM1"), "display text", to_trace);
  // Only the timed-out status reached the lambda, as the reason followed by ToString of the
  // status.
  EXPECT_EQ(trace, (std::vector<std::string>{"display text: timed out: COM1"}));
}

}  // namespace
}  // namespace zuv
