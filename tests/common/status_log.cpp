/*
 * Keeps both ends of a channel in one object, so a test can send and then read back on the same
 * thread.
 */
#include "common/status_log.h"

#include "common/text.h"

#include <variant>

namespace zento::test {

StatusLog::StatusLog() : StatusLog(make_status_channel()) {}

std::vector<UpdateStatus> StatusLog::drain() {
    return receiver_.take_all();
}

std::vector<std::string> StatusLog::drain_progress() {
    std::vector<std::string> lines;
    for (auto& status : drain()) {
        // Messages of other kinds are dropped here, and drain has already taken them out.
        if (auto* progress = std::get_if<Progress>(&status)) {
            lines.push_back(progress->text + "@" + fixed_decimal(progress->percent, 1));
        }
    }
    return lines;
}

} // namespace zento::test
