/*
 * Runs a bounded queue between add, which fills it, and worker threads, which check each file
 * outside the lock and store the findings under it. One mutex guards the queue, the closed flag
 * and the findings. finish closes the queue, joins the workers and moves the findings out, so add
 * must not follow it.
 */
#include "served_checks.h"

#include "http/http_client.h"
#include "published_files.h"

namespace kyp::index {
namespace {

constexpr size_t kQueued = 64;

}  // namespace

servedChecks::servedChecks(httpAddress base) : base_(std::move(base)) {
  for (int i = 0; i < kFetches; ++i) workers_.emplace_back([this] { work(); });
}

servedChecks::~servedChecks() {
  finish();
}

void servedChecks::add(const listedFile& f) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return queue_.size() < kQueued; });
  queue_.push_back(f);
  // Workers and a waiting add share this condition variable, so waking just one thread could wake
  // the wrong kind.
  changed_.notify_all();
}

findingList servedChecks::finish() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
  for (std::thread& t : workers_) t.join();
  workers_.clear();
  return std::move(findings_);
}

void servedChecks::work() {
  httpClient client;
  for (;;) {
    listedFile f;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return closed_ || !queue_.empty(); });
      // An empty queue here means closed_ is set, so files still queued at finish are checked
      // first.
      if (queue_.empty()) return;
      f = std::move(queue_.front());
      queue_.pop_front();
      changed_.notify_all();
    }
    std::vector<finding> found = checkServedFile(client, base_, f);
    std::lock_guard lock(mutex_);
    for (finding& x : found) findings_.add(std::move(x));
  }
}

}  // namespace kyp::index
