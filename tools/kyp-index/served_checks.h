#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "finding.h"
#include "finding_list.h"
#include "http/http_address.h"
#include "index_rules.h"

namespace kyp::index {

// Checks the listed files on the server while the index is still being
// read: up to kFetches requests at a time, each worker with an HTTP client
// of its own, the updater's. The files wait in a short queue, so that memory
// stays bounded however many the index lists.
class servedChecks {
 public:
  static constexpr int kFetches = 8;

  explicit servedChecks(httpAddress base);
  ~servedChecks();
  servedChecks(const servedChecks&) = delete;
  servedChecks& operator=(const servedChecks&) = delete;

  // Queues a file; waits while the queue is full.
  void add(const listedFile& f);
  // Waits for every file queued and gives the findings.
  findingList finish();

 private:
  void work();

  httpAddress base_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<listedFile> queue_;
  bool closed_ = false;
  findingList findings_;
  std::vector<std::thread> workers_;
};

}  // namespace kyp::index
