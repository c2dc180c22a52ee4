// Index of this file:
//   - GLFW and Dear ImGui lifetimes
//   - window commands
//   - creating and scaling the window
//   - the frame loop
//   - running the window

#include "window/backend/window_shell.h"

#include "catalogue/catalogue.h"
#include "window/backend/desktop_report.h"
#include "window/backend/opengl_preload.h"
#include "window/backend/system_move.h"
#include "window/backend/work_area.h"
#include "window/fonts.h"
#include "window/frame_record.h"
#include "window/screen_style.h"
#include "window/window_icon.h"
#include "window/window_position.h"

#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <cmath>
#include <cstdio>
#include <imgui.h>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zento::backend {

namespace {

// --- GLFW and Dear ImGui lifetimes ---

// The frame rate when the monitor does not tell its own.
constexpr double FALLBACK_REFRESH_RATE = 60.0;

int report_glfw_error() {
    const char* description = nullptr;
    glfwGetError(&description);
    std::fprintf(stderr, "Error: %s\n",
                 description != nullptr ? description : "the window could not be created");
    return 1;
}

class GlfwLibrary {
public:
    GlfwLibrary() : ok_(glfwInit() == GLFW_TRUE) {}
    ~GlfwLibrary() {
        if (ok_) {
            glfwTerminate();
        }
    }
    GlfwLibrary(const GlfwLibrary&) = delete;
    GlfwLibrary& operator=(const GlfwLibrary&) = delete;
    bool ok() const { return ok_; }

private:
    bool ok_;
};

struct WindowDestroyer {
    void operator()(GLFWwindow* window) const { glfwDestroyWindow(window); }
};
using WindowPtr = std::unique_ptr<GLFWwindow, WindowDestroyer>;

// Wakes the event loop from any thread until the window is about to go; the worker may outlive it.
class Waker {
public:
    void wake() {
        std::lock_guard lock(mutex_);
        if (alive_) {
            glfwPostEmptyEvent();
        }
    }
    void retire() {
        std::lock_guard lock(mutex_);
        alive_ = false;
    }

private:
    std::mutex mutex_;
    bool alive_ = true;
};

class ImGuiSession {
public:
    ImGuiSession() {
        IMGUI_CHECKVERSION();
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.LogFilename = nullptr; // keyboard navigation stays off: the screens read the keys they take
        clear_toolkit_backgrounds(ImGui::GetStyle());
    }
    ~ImGuiSession() {
        if (opengl_) {
            ImGui_ImplOpenGL3_Shutdown();
        }
        if (glfw_) {
            ImGui_ImplGlfw_Shutdown();
        }
        ImGui::DestroyContext();
    }
    ImGuiSession(const ImGuiSession&) = delete;
    ImGuiSession& operator=(const ImGuiSession&) = delete;

    bool start_backends(GLFWwindow* window) {
        glfw_ = ImGui_ImplGlfw_InitForOpenGL(window, true);
        opengl_ = glfw_ && ImGui_ImplOpenGL3_Init(nullptr);
        return opengl_;
    }

private:
    bool glfw_ = false;
    bool opengl_ = false;
};

// --- window commands ---

class GlfwShell final : public WindowCommands {
public:
    GlfwShell(GLFWwindow* window, TaskbarCallsMaker taskbar)
        : window_(window), waker_(std::make_shared<Waker>()),
          desktop_(
              window, [this] { close(); }, std::move(taskbar)) {
        glfwSetWindowUserPointer(window_, this);
        glfwSetWindowRefreshCallback(window_, [](GLFWwindow* damaged) {
            static_cast<GlfwShell*>(glfwGetWindowUserPointer(damaged))->damaged_ = true;
        });
        glfwSetWindowContentScaleCallback(window_, [](GLFWwindow* moved, float scale, float) {
            static_cast<GlfwShell*>(glfwGetWindowUserPointer(moved))->new_scale_ = scale;
        });
    }
    ~GlfwShell() override {
        glfwSetWindowContentScaleCallback(window_, nullptr);
        glfwSetWindowRefreshCallback(window_, nullptr);
        glfwSetWindowUserPointer(window_, nullptr);
        waker_->retire();
    }
    GlfwShell(const GlfwShell&) = delete;
    GlfwShell& operator=(const GlfwShell&) = delete;

    void request_repaint() override { repaint_ = true; }
    void close() override { glfwSetWindowShouldClose(window_, GLFW_TRUE); }
    RepaintHandle repaint_handle() override {
        return [waker = waker_] { waker->wake(); };
    }
    void report(const WindowReport& shown) override { desktop_.show(shown); }

    // The first request of a press hands the move to the window manager; without one, the window follows
    // the pointer here, frame by frame, keeping the grabbed point under it.
    void start_drag() override {
        drag_requested_ = true;
        if (drag_ == Drag::None) {
            if (start_system_move(window_)) {
                drag_ = Drag::System;
                return;
            }
            drag_ = Drag::Manual;
            glfwGetCursorPos(window_, &anchor_x_, &anchor_y_);
        }
        if (drag_ == Drag::Manual) {
            follow_pointer();
            repaint_ = true;
        }
    }

    bool take_repaint() { return std::exchange(repaint_, false); }
    // The window system lost the window's pixels (uncovered, mapped again) since the last call.
    bool take_damage() { return std::exchange(damaged_, false); }
    // The content scale of the monitor the window went to, when it changed since the last call.
    std::optional<float> take_new_scale() { return std::exchange(new_scale_, std::nullopt); }

    void end_frame() {
        if (!std::exchange(drag_requested_, false)) {
            drag_ = Drag::None;
        }
    }

private:
    enum class Drag { None, System, Manual };

    void follow_pointer() {
        double x = 0;
        double y = 0;
        glfwGetCursorPos(window_, &x, &y);
        int left = 0;
        int top = 0;
        glfwGetWindowPos(window_, &left, &top);
        const int dx = static_cast<int>(std::lround(x - anchor_x_));
        const int dy = static_cast<int>(std::lround(y - anchor_y_));
        if (dx != 0 || dy != 0) {
            glfwSetWindowPos(window_, left + dx, top + dy);
        }
    }

    GLFWwindow* window_;
    std::shared_ptr<Waker> waker_;
    DesktopReport desktop_;
    bool repaint_ = true; // the first frame
    bool damaged_ = false;
    std::optional<float> new_scale_;
    bool drag_requested_ = false;
    Drag drag_ = Drag::None;
    double anchor_x_ = 0;
    double anchor_y_ = 0;
};

// --- creating and scaling the window ---

void window_hints() {
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE); // shown once placed
    glfwWindowHint(GLFW_DECORATED, GLFW_FALSE);
    glfwWindowHint(GLFW_TRANSPARENT_FRAMEBUFFER, GLFW_TRUE);
    glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE); // a move to a monitor of another scale resizes
    const std::string name(text::APP_NAME);
    glfwWindowHintString(GLFW_X11_CLASS_NAME, name.c_str());
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, name.c_str());
}

int pixels(float size) {
    return static_cast<int>(std::lround(size));
}

// The window's size and minimum size in pixels, from the style at the window's display scale.
void size_window(GLFWwindow* window, const ScreenStyle& style) {
    glfwSetWindowSizeLimits(window, pixels(style.window_min_width), pixels(style.window_min_height),
                            GLFW_DONT_CARE, GLFW_DONT_CARE);
    glfwSetWindowSize(window, pixels(style.window_width), pixels(style.window_height));
}

MonitorArea monitor_area(GLFWmonitor* monitor) {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    glfwGetMonitorWorkarea(monitor, &x, &y, &width, &height);
    float scale = 1.0f;
    glfwGetMonitorContentScale(monitor, &scale, nullptr);
    return MonitorArea{WorkArea{x, y, x + width, y + height}, scale};
}

// The monitors with their work areas in pixels and their content scales, the primary one first.
std::vector<MonitorArea> monitor_areas() {
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    GLFWmonitor* primary = glfwGetPrimaryMonitor();
    std::vector<MonitorArea> areas;
    if (primary != nullptr) {
        areas.push_back(monitor_area(primary));
    }
    for (int i = 0; i < count; ++i) {
        if (monitors[i] != primary) {
            areas.push_back(monitor_area(monitors[i]));
        }
    }
    return areas;
}

// GLFW scales the size it is given to the monitor at creation (truncating); the exact size follows at once.
WindowPtr create_window(IconImage& icon, const WindowPosition& position, const ScreenStyle& style) {
    window_hints();
    const std::string title(text::WINDOW_TITLE);
    const ScreenStyle unscaled;
    WindowPtr window(glfwCreateWindow(pixels(unscaled.window_width), pixels(unscaled.window_height),
                                      title.c_str(), nullptr, nullptr));
    if (!window) {
        return window;
    }
    size_window(window.get(), style);
    const GLFWimage image{static_cast<int>(icon.width), static_cast<int>(icon.height), icon.rgba.data()};
    glfwSetWindowIcon(window.get(), 1, &image);
    glfwSetWindowPos(window.get(), pixels(position.x), pixels(position.y));
    glfwMakeContextCurrent(window.get());
    glfwSwapInterval(1);
    return window;
}

// On a monitor of another scale: the style, the window's size and the fonts follow it.
void rescale(GLFWwindow* window, UpdaterApp& app, const SystemFont& font, float scale) {
    app.style = ScreenStyle{}.scaled(scale);
    size_window(window, app.style);
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    install_fonts(build_fonts(font, app.style));
    ImGui_ImplOpenGL3_CreateFontsTexture();
}

// --- the frame loop ---

double frame_period() {
    const GLFWvidmode* mode = glfwGetPrimaryMonitor() ? glfwGetVideoMode(glfwGetPrimaryMonitor()) : nullptr;
    const double rate = mode != nullptr && mode->refreshRate > 0 ? mode->refreshRate : FALLBACK_REFRESH_RATE;
    return 1.0 / rate;
}

// Without a repaint request the loop sleeps until something happens (input, the worker's wake, a close
// request); frames never come faster than the display's refresh rate, with or without vsync.
void wait_for_frame(bool repaint, double deadline) {
    if (!repaint) {
        glfwWaitEvents();
    }
    for (double now = glfwGetTime(); now < deadline; now = glfwGetTime()) {
        glfwWaitEventsTimeout(deadline - now);
    }
}

// A click may begin and end between two frames: keep painting while a button is or was down, so that the
// release is seen without waiting for more input.
bool mouse_button_changing(bool& was_down) {
    bool down = false;
    for (const bool button : ImGui::GetIO().MouseDown) {
        down = down || button;
    }
    return std::exchange(was_down, down) || down;
}

void render_frame(GLFWwindow* window) {
    int width = 0;
    int height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    glViewport(0, 0, width, height);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    glfwSwapBuffers(window);
}

void run_loop(GLFWwindow* window, UpdaterApp& app, GlfwShell& shell, const SystemFont& font) {
    const double period = frame_period();
    double next_frame = glfwGetTime();
    bool mouse_was_down = false;
    FrameRecord painted;
    while (!glfwWindowShouldClose(window)) {
        wait_for_frame(shell.take_repaint(), next_frame);
        next_frame = glfwGetTime() + period;
        if (const std::optional<float> scale = shell.take_new_scale()) {
            rescale(window, app, font, *scale);
        }
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGui::NewFrame();
        app.poll_status(shell);
        app.draw(shell);
        ImGui::Render();
        // A frame that paints what is already on the screen is not drawn again.
        const bool changed = painted.changed(*ImGui::GetDrawData());
        if (shell.take_damage() || changed) {
            render_frame(window);
        }
        shell.end_frame();
        if (mouse_button_changing(mouse_was_down)) {
            shell.request_repaint();
        }
    }
}

} // namespace

// --- running the window ---

int run_updater_window(UpdateRun run, TaskbarCallsMaker taskbar) {
    // The OpenGL driver loads, and the font is read and rasterised once the scale is known, while the toolkit
    // starts.
    std::optional<OpenGlPreload> opengl(std::in_place);
    FontPreparation fonts;
    UpdaterApp app(std::move(run));
    // The icon and the work area are prepared before the toolkit starts; on Windows its start makes the
    // process DPI-aware.
    IconImage icon = window_icon(embedded_icon());
    const WorkArea work_area = desktop_work_area(query_work_area());
    GlfwLibrary glfw;
    if (!glfw.ok()) {
        return report_glfw_error();
    }
    const Placement placement = place_on_monitors(work_area, monitor_areas());
    app.style = ScreenStyle{}.scaled(placement.scale);
    fonts.build_at(app.style);
    WindowPtr window =
        create_window(icon, centred_window_position(placement.work_area, app.style), app.style);
    opengl.reset(); // the window's context holds the driver now
    if (!window) {
        return report_glfw_error();
    }
    // The font thread is done before Dear ImGui's context exists, so the two never share its allocator.
    BuiltFonts built = fonts.take();
    ImGuiSession imgui;
    if (!imgui.start_backends(window.get())) {
        std::fprintf(stderr, "Error: the OpenGL renderer could not start\n");
        return 1;
    }
    glfwShowWindow(window.get());

    install_fonts(std::move(built));
    GlfwShell shell(window.get(), std::move(taskbar));
    run_loop(window.get(), app, shell, fonts.font());
    return 0;
}

} // namespace zento::backend
