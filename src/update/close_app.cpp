#include "update/close_app.h"

#include "catalogue/catalogue.h"
#include "common/ascii.h"
#include "common/status_channel.h"
#include "common/text.h"
#include "platform/paths.h"
#include "platform/processes.h"
#include "platform/program.h"
#include "update/close_app_detail.h"

#include <algorithm>
#include <array>

namespace zento {

namespace {
using namespace std::chrono_literals;

// The executable file names of the application, in lower case.
constexpr std::array<std::string_view, 3> APP_PROCESS_NAMES = {"zento.exe", "cap_nhat.exe",
                                                               "zento_updater.exe"};
constexpr auto CLOSE_PASS_PAUSE = 400ms;
constexpr auto CLOSE_TERMINATE_AFTER = 2s;
constexpr auto CLOSE_GIVE_UP_AFTER = 60s;
constexpr std::uint32_t TERMINATED_EXIT_CODE = 1;
// How long a pass waits for each copy it terminated to be gone, its files released.
constexpr auto CLOSE_TERMINATION_WAIT = 5s;
} // namespace

namespace close_app {

namespace {
// Compared once ASCII A to Z are folded; every other character must match exactly.
bool is_application_name(std::string_view exe_file) {
    // Only the reported name is folded, so an entry of APP_PROCESS_NAMES with a capital letter
    // would never match.
    return std::ranges::find(APP_PROCESS_NAMES, ascii_lowered(exe_file)) != APP_PROCESS_NAMES.end();
}

// The characters with the Unicode White_Space property, UTF-8 encoded.
constexpr std::array<std::string_view, 25> WHITE_SPACE = {
    "\t",     "\n",     "\v",     "\f",     "\r",     " ",      "\u0085", "\u00A0", "\u1680",
    "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008",
    "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000"};

// One pass takes at most one character of each kind from each end, in table order, so passes
// repeat until one removes nothing. For a space, a tab and then "x", the first pass removes the
// space, the second the tab, and the third ends the loop.
std::string_view trim_white_space(std::string_view text) {
    for (bool trimmed = true; trimmed && !text.empty();) {
        trimmed = false;
        for (std::string_view space : WHITE_SPACE) {
            if (text.starts_with(space)) {
                text.remove_prefix(space.size());
                trimmed = true;
            }
            if (text.ends_with(space)) {
                text.remove_suffix(space.size());
                trimmed = true;
            }
        }
    }
    return text;
}

// Trailing NULs go first, then white space at both ends.
std::string clean_image_path(std::string_view reported) {
    // NUL is not in WHITE_SPACE, so a NUL left at the end would shield the spaces before it from
    // trimming.
    while (reported.ends_with('\0')) {
        reported.remove_suffix(1);
    }
    return std::string(trim_white_space(reported));
}

// The directory of the copies that count: its name, and its identity where it can be opened.
struct ApplicationDirectory {
    std::string name;
    std::optional<platform::FileIdentity> identity;
};

// Whether the directory an image path lies in is the application directory: by name as the seam compares
// paths (exactly on Linux; on Windows regardless of case and of the extended-length prefix), else by
// identity, which also finds a copy started through a junction, a link, another drive letter or a short name.
bool lies_in(ProcessSource& source, std::string_view image_path, const ApplicationDirectory& app_dir) {
    const std::filesystem::path parent = platform::path_from_utf8(image_path).parent_path();
    if (parent.empty()) {
        return false;
    }
    if (platform::same_path_name(parent, platform::path_from_utf8(app_dir.name))) {
        return true;
    }
    return app_dir.identity && source.identity(platform::path_to_utf8(parent)) == app_dir.identity;
}

bool listed_already(const std::vector<FoundProcess>& found, std::uint32_t pid) {
    return std::ranges::any_of(found,
                               [pid](const FoundProcess& process) { return process.record.pid == pid; });
}

// The copy of the application in app_dir that entry names, through the one handle opened for it, or nullopt.
std::optional<FoundProcess> application_process(ProcessSource& source, const platform::ProcessEntry& entry,
                                                const ApplicationDirectory& app_dir) {
    if (!is_application_name(entry.exe_file)) {
        return std::nullopt;
    }
    auto process = source.open(entry.pid);
    if (!process) {
        return std::nullopt;
    }
    const auto reported = process->image_path();
    if (!reported) {
        return std::nullopt;
    }
    std::string image_path = clean_image_path(*reported);
    if (image_path.empty() || !lies_in(source, image_path, app_dir)) {
        return std::nullopt;
    }
    return FoundProcess{{entry.exe_file, std::move(image_path), entry.pid}, std::move(process)};
}

std::vector<AppProcess> records_of(const std::vector<FoundProcess>& processes) {
    std::vector<AppProcess> records;
    for (const FoundProcess& process : processes) {
        records.push_back(process.record);
    }
    return records;
}

// Each copy is ended through its handle; those ended are then waited for, since the system only starts the
// ending, so that the next pass does not meet a copy that is still letting go of its files.
void terminate_all(const std::vector<FoundProcess>& processes) {
    std::vector<OpenedProcess*> ending;
    for (const FoundProcess& process : processes) {
        if (process.process->terminate(TERMINATED_EXIT_CODE)) {
            ending.push_back(process.process.get());
        }
    }
    for (OpenedProcess* process : ending) {
        static_cast<void>(process->wait_for_exit(CLOSE_TERMINATION_WAIT));
    }
}
} // namespace

std::vector<FoundProcess> find_opened_processes(ProcessSource& source) {
    auto name = source.application_directory();
    if (!name) {
        return {};
    }
    const ApplicationDirectory app_dir{*name, source.identity(*name)};
    const std::uint32_t own_pid = source.own_pid();
    const auto entries = source.processes();
    if (!entries) {
        return {};
    }
    std::vector<FoundProcess> found;
    for (const platform::ProcessEntry& entry : *entries) {
        if (entry.pid == own_pid || listed_already(found, entry.pid)) {
            continue;
        }
        if (auto process = application_process(source, entry, app_dir)) {
            found.push_back(std::move(*process));
        }
    }
    return found;
}

std::vector<AppProcess> find_application_processes(ProcessSource& source) {
    return records_of(find_opened_processes(source));
}

std::expected<void, CloseFailure> close_running_application(const StatusSender& sender, ProcessSource& source,
                                                            Clock& clock) {
    send_status(sender, std::string(text::WAITING_FOR_APP), percent::WAITING_FOR_APP);
    const auto start = clock.now();
    const auto deadline = start + CLOSE_GIVE_UP_AFTER;
    bool terminated = false;
    for (;;) {
        const std::vector<FoundProcess> processes = find_opened_processes(source);
        if (processes.empty()) {
            return {};
        }
        const auto now = clock.now();
        if (!terminated &&
            std::chrono::duration_cast<std::chrono::seconds>(now - start) >= CLOSE_TERMINATE_AFTER) {
            terminate_all(processes);
            terminated = true;
        }
        if (now >= deadline) {
            return std::unexpected(CloseFailure{records_of(processes)});
        }
        send_status(
            sender,
            fill_text(text::CLOSING_PROCESSES, {process_list(records_of(processes), ProcessListForm::Names)}),
            percent::CLOSING_PROCESSES);
        clock.sleep_for(CLOSE_PASS_PAUSE);
    }
}

namespace {
// A process of the system, through the one handle it was opened with.
class SystemProcess final : public OpenedProcess {
public:
    explicit SystemProcess(platform::Process process) : process_(std::move(process)) {}
    std::optional<std::string> image_path() override {
        auto path = process_.image_path();
        if (!path) {
            return std::nullopt;
        }
        return std::move(*path);
    }
    bool terminate(std::uint32_t exit_code) override {
        return process_.may_end() && process_.terminate(exit_code).has_value();
    }
    bool wait_for_exit(std::chrono::milliseconds limit) override { return process_.wait_for_exit(limit); }

private:
    platform::Process process_;
};

// The operating system's processes; app_dir replaces the running executable's directory when given.
class SystemProcesses final : public ProcessSource {
public:
    explicit SystemProcesses(const std::optional<std::filesystem::path>& app_dir) : app_dir_(app_dir) {}

    std::optional<std::string> application_directory() override {
        if (app_dir_) {
            return platform::path_to_utf8(*app_dir_);
        }
        const auto exe = platform::current_exe_path();
        // An executable path without a parent gives no directory, and so an empty search.
        if (!exe || !exe->has_parent_path()) {
            return std::nullopt;
        }
        return platform::path_to_utf8(exe->parent_path());
    }

    std::optional<platform::FileIdentity> identity(const std::string& directory) override {
        return platform::file_identity(platform::path_from_utf8(directory));
    }

    std::uint32_t own_pid() override { return platform::current_process_id(); }

    std::optional<std::vector<platform::ProcessEntry>> processes() override {
        auto listed = platform::list_processes();
        if (!listed) {
            return std::nullopt;
        }
        return std::move(*listed);
    }

    std::unique_ptr<OpenedProcess> open(std::uint32_t pid) override {
        auto process = platform::Process::open(pid);
        if (!process) {
            return nullptr;
        }
        return std::make_unique<SystemProcess>(std::move(*process));
    }

private:
    // A reference, not a copy: the optional passed to the constructor must outlive this object.
    // Both functions below keep to that, as their source lives only for the call.
    const std::optional<std::filesystem::path>& app_dir_;
};
} // namespace

std::unique_ptr<ProcessSource> system_processes(const std::optional<std::filesystem::path>& app_dir) {
    return std::make_unique<SystemProcesses>(app_dir);
}
} // namespace close_app

std::vector<AppProcess> find_application_processes(const std::optional<std::filesystem::path>& app_dir) {
    return close_app::find_application_processes(*close_app::system_processes(app_dir));
}

std::string process_list(std::span<const AppProcess> processes, ProcessListForm form) {
    std::string list;
    for (const AppProcess& process : processes) {
        if (!list.empty()) {
            list += text::LIST_SEPARATOR;
        }
        list += form == ProcessListForm::Names
                    ? fill_text(text::PROCESS_ITEM, {process.exe_file, std::to_string(process.pid)})
                    : fill_text(text::PROCESS_ITEM_WITH_PATH,
                                {process.exe_file, std::to_string(process.pid), process.image_path});
    }
    return list;
}

std::expected<void, CloseFailure>
close_running_application(const StatusSender& sender, const std::optional<std::filesystem::path>& app_dir) {
    return close_app::close_running_application(sender, *close_app::system_processes(app_dir), real_clock());
}

} // namespace zento
