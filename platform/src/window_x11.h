#pragma once
// What SDL does not tell truly about the main window under X11: whether a window manager runs,
// and the window's size as the server has it. Apart from window.cpp: the X11 headers define
// macros (None, Bool, Status) that clash with ordinary names there. Main thread only.

#include <SDL.h>

#include <optional>

namespace platform::x11 {

struct Size {
  int width = 0;
  int height = 0;
};

// Whether a window manager announces itself on the window's screen; nullopt off X11.
std::optional<bool> WindowManagerRunning(SDL_Window* window);
// The window's size as the server has it once every request sent is through; nullopt off X11.
std::optional<Size> ServerWindowSize(SDL_Window* window);
// Places and sizes the window through the server itself; false off X11.
bool MoveResizeWindow(SDL_Window* window, int x, int y, int width, int height);

struct FrameExtents {
  int left = 0;
  int right = 0;
  int top = 0;
  int bottom = 0;
};
// The frame the window manager would put around the (not yet shown) window, asked through the
// window manager's frame-extents request; nullopt off X11, without a window manager that answers
// it, or when no answer comes within a short wait.
std::optional<FrameExtents> RequestFrameExtents(SDL_Window* window);

}  // namespace platform::x11
