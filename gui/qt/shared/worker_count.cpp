/*
 * Keeps one process-wide count of live worker tokens, atomic because a token may be made on one
 * thread and destroyed on another.
 */
#include "gui/qt/shared/worker_count.h"

#include "gui/jobs/failure_sentence.h"

#include <atomic>

namespace vantrel::gui {

namespace {

std::atomic<int> running{0};

}  // namespace

WorkerToken::WorkerToken() { running.fetch_add(1); }
WorkerToken::~WorkerToken() { running.fetch_sub(1); }

int background_workers_running() { return running.load(); }

std::string window_failure_text(const EngineError& error) { return jobs::error_sentence(error); }

}  // namespace vantrel::gui
