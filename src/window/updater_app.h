#pragma once
// The window's application object: the state the status screen shows and the per-frame status poll.

#include "catalogue/catalogue.h"
#include "common/status_channel.h"
#include "common/worker.h"
#include "platform/error.h"
#include "platform/threads.h"
#include "window/screen_style.h"
#include "window/window_report.h"

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>

namespace zento {

// A repaint request that is safe to call from any thread, also after the window has gone.
using RepaintHandle = std::function<void()>;

// The commands the application sends to the window toolkit. The real window implements them; tests record
// them.
class WindowCommands {
public:
    virtual ~WindowCommands() = default;
    // Paint another frame as soon as the frame pacing allows.
    virtual void request_repaint() = 0;
    // End the event loop after this frame.
    virtual void close() = 0;
    // Let the pointer move the window while the primary button stays down.
    virtual void start_drag() = 0;
    // A handle the worker keeps to ask for a repaint from its own thread.
    virtual RepaintHandle repaint_handle() = 0;
    // What the window shows after this frame's statuses, for the desktop's services that describe it.
    virtual void report(const WindowReport& shown) = 0;
};

using ThreadSpawner =
    std::function<std::expected<void, platform::OsError>(std::size_t stack_size, std::function<void()> body)>;

class UpdaterApp {
public:
    explicit UpdaterApp(UpdateRun run, ThreadSpawner spawn = &platform::spawn_detached_thread);

    // Per frame: starts the worker on the first frame, applies every queued message in order, keeps the
    // window repainting while the update runs, and reports what the window shows then.
    void poll_status(WindowCommands& window);
    // Per frame: paints the status or the failure screen into the current Dear ImGui frame.
    void draw(WindowCommands& window) const;
    // What the window shows now.
    WindowReport shown() const;

    std::optional<StatusReceiver> receiver;
    std::string status_text;
    std::optional<std::string> error_text;
    float percent = percent::PREPARING;
    WorkSize work_size =
        WorkSize::Known; // of the last status's work: the bar shows no share of an unknown one
    bool worker_started = false;
    bool finished = false;
    ScreenStyle style;

private:
    void start_worker(WindowCommands& window);
    void apply(UpdateStatus status, WindowCommands& window);

    UpdateRun run_;
    ThreadSpawner spawn_;
};

} // namespace zento
