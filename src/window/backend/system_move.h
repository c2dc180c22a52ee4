#pragma once
// Moving the window with the pointer through the window system's own move.

struct GLFWwindow;

namespace zento::backend {

// Hands a window move that follows the pointer, with the primary button down, to the window manager; the
// held button is released on the application's side, because the manager takes the pointer until the user
// lets go. false when no window manager can take it: the caller then moves the window itself.
bool start_system_move(GLFWwindow* window);

} // namespace zento::backend
