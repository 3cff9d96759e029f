#pragma once
// Receipts over HTTP (docs/service.md, "Receipts: what a client can rely on"):
//   POST /api/v1/registers/ID/receipts             a receipt, once per client id
//   GET  /api/v1/registers/ID/receipts/CLIENT-ID   what became of it
// Each receipt runs on its register's thread between jobs (service/receipt_runner.h); the
// receipts and what became of them are kept in the job store by register and client id.
#include <memory>
#include <string>
#include <vector>

#include "service/job_store.h"
#include "service/receipt_runner.h"
#include "service/register_worker.h"

namespace zuv::service {

class ReceiptDesk;

// The receipts of the service's registers: has each register's thread settle first the receipts
// an earlier process left unfinished. operatorPassword goes with an operator's id to the
// register and nowhere else. The store, events and workers outlive the desk's users.
std::shared_ptr<ReceiptDesk> OpenReceiptDesk(JobStore& store, JobEvents& events,
                                             const std::vector<std::unique_ptr<RegisterWorker>>& workers,
                                             const std::string& operatorPassword);

// An answer of the API: its status and its JSON body.
struct ReceiptReply {
  int status = 200;
  std::string body;
};

// POST /api/v1/registers/ID/receipts with body: stores the receipt, has its register run it,
// and answers when it has ended (200) or is still under way after a while (202); a replay of
// its id answers the same receipt.
ReceiptReply PostReceipt(ReceiptDesk& desk, const std::string& registerId, const std::string& body);
// GET /api/v1/registers/ID/receipts/CLIENT-ID.
ReceiptReply GetReceipt(ReceiptDesk& desk, const std::string& registerId, const std::string& clientId);

// Adds the receipts' routes to server. A template on the server type, so that the HTTP library
// is compiled once, in the service's own file, with its options.
template <class Server>
void AddReceiptRoutes(Server& server, JobStore& store, JobEvents& events,
                      const std::vector<std::unique_ptr<RegisterWorker>>& workers, const std::string& operatorPassword) {
  std::shared_ptr<ReceiptDesk> desk = OpenReceiptDesk(store, events, workers, operatorPassword);
  server.Post(R"(/api/v1/registers/([^/]+)/receipts)", [desk](const auto& req, auto& res) {
    const ReceiptReply reply = PostReceipt(*desk, req.matches[1], req.body);
    res.status = reply.status;
    res.set_content(reply.body, "application/json");
  });
  server.Get(R"(/api/v1/registers/([^/]+)/receipts/(.+))", [desk](const auto& req, auto& res) {
    const ReceiptReply reply = GetReceipt(*desk, req.matches[1], req.matches[2]);
    res.status = reply.status;
    res.set_content(reply.body, "application/json");
  });
}

// One receipt's state as the API shows it.
std::string ReceiptJson(const StoredReceipt& receipt);

// The once-only record of a register's receipt steps, kept in the store.
std::unique_ptr<kit::OnceStore> ReceiptOnceStore(JobStore& store, const std::string& registerId);

}  // namespace zuv::service
