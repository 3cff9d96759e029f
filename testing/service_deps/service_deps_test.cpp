// The service's libraries as this build links them: SQLite keeps a database in WAL mode that a
// second connection reads while the first is open, and is built for use from several threads;
// cpp-httplib serves on a loopback port of the system's choosing and its client fetches from it.
#include <sqlite3.h>

#include <httplib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "testing/temp_folder.h"

namespace {

struct CloseDatabase {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Database = std::unique_ptr<sqlite3, CloseDatabase>;

Database Open(const std::string& path) {
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  Database owned(db);
  EXPECT_EQ(rc, SQLITE_OK) << path << ": " << (db ? sqlite3_errmsg(db) : "no memory");
  return owned;
}

// The first column of the first row of sql, as text; "" when there is none.
std::string Query(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
    return "";
  }
  std::string text;
  const int rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW) {
    const unsigned char* value = sqlite3_column_text(stmt, 0);
    text = value ? reinterpret_cast<const char*>(value) : "";
  } else if (rc != SQLITE_DONE) {
    ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
  }
  sqlite3_finalize(stmt);
  return text;
}

void Execute(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    ADD_FAILURE() << sql << ": " << (error ? error : "?");
  }
  sqlite3_free(error);
}

TEST(ServiceDepsSqlite, BuiltForUseFromSeveralThreads) {
  // 1: serialized, 2: multi-thread (one connection per thread); 0 has no locking at all.
  EXPECT_NE(sqlite3_threadsafe(), 0);
  EXPECT_EQ(sqlite3_config(SQLITE_CONFIG_SERIALIZED), SQLITE_OK);
}

TEST(ServiceDepsSqlite, WalDatabaseIsReadBySecondConnectionAndAfterReopening) {
  zuv::testing::TempFolder temp;
  const std::string path = temp.Path("service.sqlite");
  const std::string body = "{\"downloads\":[\"REPARTI\"],\"note\":\"citt\xC3\xA0 \xE2\x82\xAC\"}";
  {
    Database writer = Open(path);
    ASSERT_TRUE(writer);
    ASSERT_EQ(Query(writer.get(), "PRAGMA journal_mode=WAL"), "wal");
    Execute(writer.get(), "CREATE TABLE jobs (id TEXT PRIMARY KEY, body TEXT NOT NULL)");
    sqlite3_stmt* insert = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(writer.get(), "INSERT INTO jobs VALUES ('job-1', ?1)", -1, &insert, nullptr), SQLITE_OK);
    sqlite3_bind_text(insert, 1, body.data(), static_cast<int>(body.size()), SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE) << sqlite3_errmsg(writer.get());
    sqlite3_finalize(insert);
    EXPECT_TRUE(std::filesystem::exists(path + "-wal")) << "no write-ahead log beside " << path;

    // Another connection, while the writer's is open: what was committed is read.
    Database reader = Open(path);
    ASSERT_TRUE(reader);
    EXPECT_EQ(Query(reader.get(), "SELECT body FROM jobs WHERE id = 'job-1'"), body);
  }
  // WAL mode stays with the file; the row is there after every connection was closed.
  Database again = Open(path);
  ASSERT_TRUE(again);
  EXPECT_EQ(Query(again.get(), "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(Query(again.get(), "SELECT body FROM jobs WHERE id = 'job-1'"), body);
}

TEST(ServiceDepsHttp, ServerOnAnyLoopbackPortAnswersTheClient) {
  httplib::Server server;
  server.Get("/api/v1/registers", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("[{\"id\":\"demo\",\"state\":\"idle\"}]", "application/json");
  });
  server.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
    res.status = 202;
    res.set_content(std::to_string(req.body.size()) + ":" + req.body.substr(0, 8), "text/plain");
  });
  // The port is bound and listening on return, so the client's connection waits in the backlog
  // until the server's thread accepts it.
  const int port = server.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0) << "could not bind 127.0.0.1 on a port of the system's choosing";
  std::thread serving([&server] { server.listen_after_bind(); });

  httplib::Client client("127.0.0.1", port);
  const httplib::Result listed = client.Get("/api/v1/registers");
  ASSERT_TRUE(listed) << "GET on 127.0.0.1:" << port << ": " << httplib::to_string(listed.error());
  EXPECT_EQ(listed->status, 200);
  EXPECT_EQ(listed->get_header_value("Content-Type"), "application/json");
  EXPECT_EQ(listed->body, "[{\"id\":\"demo\",\"state\":\"idle\"}]");

  // A body of several socket buffers, in one request on the same connection's client.
  const std::string big(3 * 1024 * 1024 + 17, 'x');
  const httplib::Result echoed = client.Post("/echo", big, "application/octet-stream");
  ASSERT_TRUE(echoed) << "POST on 127.0.0.1:" << port << ": " << httplib::to_string(echoed.error());
  EXPECT_EQ(echoed->status, 202);
  EXPECT_EQ(echoed->body, std::to_string(big.size()) + ":xxxxxxxx");

  server.stop();
  serving.join();
}

}  // namespace
