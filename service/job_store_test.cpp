/*
 * Tests a SQLite-backed store of jobs and receipts, opened on a file inside a temporary folder
 * that each test gets for itself. The fixture's Open and NewJob build a store and an unsaved job
 * with a fresh id and creation time. The tests check several behaviours: Add and AddReceipt
 * deduplicate by register plus client id; List returns newest first and filters by register and
 * state; reopening the same file, as a later process would, turns unfinished jobs interrupted
 * while keeping their results, receipt progress and once-records. Opening inside a folder that
 * does not exist must fail, and the message must name that folder.
 */
#include "service/job_store.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testing/temp_folder.h"

namespace zuv::service {
namespace {

class JobStoreTest : public ::testing::Test {
 protected:
  // Returns nullptr rather than an error when opening fails, after recording a non-fatal failure
  // with the store's message, so callers ASSERT_TRUE on the pointer before using it. Every call
  // opens the same file, so a second Open within one test sees what the first one wrote.
  std::unique_ptr<JobStore> Open() {
    StatusOr<std::unique_ptr<JobStore>> store = JobStore::Open((temp_.path() / "zuvd.sqlite").string());
    EXPECT_TRUE(store.ok()) << store.status().message();
    return store.ok() ? std::move(*store) : nullptr;
  }
  // Each call gets a new id. Two jobs with the same register and task id therefore differ only in
  // id and request, which is what the deduplication checks rely on.
  static Job NewJob(const std::string& reg, const std::string& task, const std::string& request = "{}") {
    Job j;
    j.id = NewJobId();
    j.registerId = reg;
    j.taskId = task;
    j.request = request;
    j.created = UtcNow();
    return j;
  }
  zuv::testing::TempFolder temp_;
};

TEST_F(JobStoreTest, ATaskIdGivesOneJobPerRegister) {
  auto store = Open();
  ASSERT_TRUE(store);
  bool added = false;
  const Job first = store->Add(NewJob("a", "t1", "{\"z\":1}"), &added).value();
  EXPECT_TRUE(added);
  // Same register "a" and task "t1" with another body: the store hands back the existing job
  // unchanged and sets added to false, leaving the comparison of bodies to the caller.
  const Job again = store->Add(NewJob("a", "t1", "{\"z\":2}"), &added).value();
  EXPECT_FALSE(added);
  EXPECT_EQ(again.id, first.id);
  EXPECT_EQ(again.request, "{\"z\":1}") << "the stored body, for the caller to compare";
  EXPECT_TRUE(store->Add(NewJob("b", "t1"), &added).ok());
  EXPECT_TRUE(added) << "another register's task ids are its own";
  // Empty task ids are never deduplicated, so both adds create jobs and register "a" ends with
  // three: t1 plus these two.
  EXPECT_TRUE(store->Add(NewJob("a", ""), &added).ok());
  EXPECT_TRUE(store->Add(NewJob("a", ""), &added).ok());
  EXPECT_TRUE(added) << "jobs without a task id are all new";
  EXPECT_EQ(store->List("a", "", 100).value().size(), 3u);
}

TEST_F(JobStoreTest, ListIsNewestFirstWithFilters) {
  auto store = Open();
  ASSERT_TRUE(store);
  bool added = false;
  std::vector<std::string> ids;
  // n % 2 alternates registers: ids[0] and ids[2] go to "a", ids[1] and ids[3] go to "b", and all
  // start queued.
  for (int n = 0; n < 4; ++n) ids.push_back(store->Add(NewJob(n % 2 ? "b" : "a", ""), &added).value().id);
  // Marking ids[2] done leaves ids[0] as the only queued job on "a", which is what the filtered
  // List below expects.
  ASSERT_TRUE(store->SetState(ids[2], "done", UtcNow()).ok());
  const std::vector<Job> all = store->List("", "", 10).value();
  ASSERT_EQ(all.size(), 4u);
  // Newest first: the last job added is first and the first job added is last.
  EXPECT_EQ(all[0].id, ids[3]);
  EXPECT_EQ(all[3].id, ids[0]);
  // The third argument caps how many jobs come back.
  EXPECT_EQ(store->List("", "", 2).value().size(), 2u);
  const std::vector<Job> a = store->List("a", "queued", 10).value();
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].id, ids[0]);
}

// A process killed mid-job: the next start finds the job running, with the results of the
// functions that had ended; it reads interrupted, keeps them, and is not queued again.
TEST_F(JobStoreTest, JobsLeftUnfinishedReadInterruptedWithTheirResults) {
  // The ids outlive the inner block, where the first store is destroyed, so the reopened store can
  // look them up.
  std::string running, queued, done;
  {
    auto store = Open();
    ASSERT_TRUE(store);
    bool added = false;
    running = store->Add(NewJob("a", "t"), &added).value().id;
    queued = store->Add(NewJob("a", ""), &added).value().id;
    done = store->Add(NewJob("b", ""), &added).value().id;
    ASSERT_TRUE(store->SetState(running, "running", UtcNow()).ok());
    // The reads below expect IVA, added first with 2, before REPARTI with 1, so results are not
    // read back in ascending order of that first field.
    ASSERT_TRUE(store->AddResult(running, {2, "REPORT_DOWN", "IVA", true, "SRW_TOTIVA.TXT"}).ok());
    ASSERT_TRUE(store->AddResult(running, {1, "REPORT_DOWN", "REPARTI", false, "SRW_TOTREPARTI.TXT"}).ok());
    ASSERT_TRUE(store->SetProgress(running, "LETTURA CHIUSURA FISCALE", 0, 0).ok());
    ASSERT_TRUE(store->SetState(done, "done", UtcNow()).ok());
  }
  // Reopening the same file plays the next start: jobs left running or queued read interrupted
  // with a finished time, while a done job stays done.
  auto store = Open();
  ASSERT_TRUE(store);
  const Job j = store->Get(running).value().value();
  EXPECT_EQ(j.state, "interrupted");
  EXPECT_FALSE(j.finished.empty());
  ASSERT_EQ(j.results.size(), 2u);
  EXPECT_EQ(j.results[0].label, "IVA");
  EXPECT_TRUE(j.results[0].ok);
  EXPECT_EQ(j.results[1].file, "SRW_TOTREPARTI.TXT");
  EXPECT_FALSE(j.results[1].ok);
  EXPECT_EQ(store->Get(queued).value().value().state, "interrupted");
  EXPECT_EQ(store->Get(done).value().value().state, "done");
  bool added = true;
  // Deduplication by register and task id still holds for an interrupted job: adding the same pair
  // returns it instead of queuing a new job.
  EXPECT_EQ(store->Add(NewJob("a", "t"), &added).value().id, running) << "its task id still finds it";
  EXPECT_FALSE(added);
  // An unknown id is an ok lookup with no value, not an error.
  EXPECT_FALSE(store->Get(NewJobId()).value().has_value());
}

TEST_F(JobStoreTest, AFolderThatIsNotThereIsNamed) {
  // Nothing creates the parent folder, so opening must fail and the message must mention
  // "missing".
  StatusOr<std::unique_ptr<JobStore>> store = JobStore::Open((temp_.path() / "missing" / "zuvd.sqlite").string());
  ASSERT_FALSE(store.ok());
  EXPECT_NE(store.status().message().find("missing"), std::string::npos) << store.status().message();
}

}  // namespace
}  // namespace zuv::service

namespace zuv::service {
namespace {

TEST_F(JobStoreTest, AReceiptIdGivesOneReceiptPerRegisterAndItsStateOutlivesTheProcess) {
  std::int64_t seq = 0;
  {
    auto store = Open();
    ASSERT_TRUE(store);
    StoredReceipt r{0, "a", "r-1", "{\"lines\":1}", "", "", "2026-12-17T10:00:00Z", ""};
    bool added = false;
    // The returned receipt carries the seq the store assigned and starts in state "queued".
    const StoredReceipt first = store->AddReceipt(r, &added).value();
    EXPECT_TRUE(added);
    EXPECT_EQ(first.state, "queued");
    seq = first.seq;
    r.request = "{\"lines\":2}";
    // Same register and client id with a new body: not added, same seq, and the first body is
    // kept.
    const StoredReceipt again = store->AddReceipt(r, &added).value();
    EXPECT_FALSE(added);
    EXPECT_EQ(again.seq, seq);
    EXPECT_EQ(again.request, "{\"lines\":1}") << "the stored body, for the caller to compare";
    r.registerId = "b";
    // Register "b" with the same client id gets a separate receipt.
    EXPECT_TRUE((store->AddReceipt(r, &added).ok() && added)) << "the same id on another register is another receipt";
    ASSERT_TRUE(store->SaveReceipt(seq, "running", "{\"step\":1}", "").ok());
    // Saving to an unknown seq fails instead of creating a row.
    EXPECT_FALSE(store->SaveReceipt(seq + 100, "running", "", "").ok()) << "no such receipt";
    // Stores a list of strings under a key; it is read back unchanged after reopening below.
    ASSERT_TRUE(store->SaveOnceRecord("receipts/a", {"ZUVNOLVA-ONCE|1", "NEXT|7"}).ok());
  }
  auto store = Open();  // as a later process
  ASSERT_TRUE(store);
  // After reopening, only r-1 of register "a" is unsettled, carrying the state and progress of its
  // last save.
  const std::vector<StoredReceipt> left = store->UnsettledReceipts("a").value();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].seq, seq);
  EXPECT_EQ(left[0].state, "running");
  EXPECT_EQ(left[0].progress, "{\"step\":1}");
  // After this save, with state "booked" and a finished time, the receipt no longer counts as
  // unsettled.
  ASSERT_TRUE(store->SaveReceipt(seq, "booked", "{\"step\":9}", "2026-12-17T10:00:01Z").ok());
  EXPECT_TRUE(store->UnsettledReceipts("a").value().empty());
  const StoredReceipt ended = store->GetReceipt("a", "r-1").value().value();
  EXPECT_EQ(ended.state, "booked");
  EXPECT_EQ(ended.finished, "2026-12-17T10:00:01Z");
  EXPECT_FALSE(store->GetReceipt("a", "r-2").value().has_value());
  EXPECT_EQ(store->LoadOnceRecord("receipts/a").value(), (std::vector<std::string>{"ZUVNOLVA-ONCE|1", "NEXT|7"}));
  // A key that was never saved reads as an empty list, not an error.
  EXPECT_TRUE(store->LoadOnceRecord("receipts/b").value().empty());
}

}  // namespace
}  // namespace zuv::service
