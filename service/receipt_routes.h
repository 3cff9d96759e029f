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

namespace httplib {
class Server;
}

namespace zuv::service {

// Adds the receipts' routes to server, and has each register's thread settle first the receipts
// an earlier process left unfinished. operatorPassword goes with an operator's id to the
// register and nowhere else. The store, events and workers outlive the server's handlers.
void AddReceiptRoutes(httplib::Server& server, JobStore& store, JobEvents& events,
                      const std::vector<std::unique_ptr<RegisterWorker>>& workers, const std::string& operatorPassword);

// One receipt's state as the API shows it.
std::string ReceiptJson(const StoredReceipt& receipt);

// The once-only record of a register's receipt steps, kept in the store.
std::unique_ptr<kit::OnceStore> ReceiptOnceStore(JobStore& store, const std::string& registerId);

}  // namespace zuv::service
