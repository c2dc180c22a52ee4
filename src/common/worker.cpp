/*
 * Sends the outcome before it calls ended(), and calls ended() even when the receiver is gone.
 */
#include "common/worker.h"

#include <utility>

namespace zento {

void run_worker(const UpdateRun& run, StatusSender sender, const std::function<void()>& ended) {
    auto result = run(sender);
    static_cast<void>(
        sender.send(result ? UpdateStatus{Finished{}} : UpdateStatus{Failed{std::move(result.error())}}));
    ended();
}

} // namespace zento
