#pragma once
// Reads what a window shows on the X server (the GL tests run under Xvfb).

#include <cstdint>
#include <vector>

struct SDL_Window;

namespace testing_support {

// Asks the X server to keep the window's contents where other windows cover it, so that a grab
// reads them even while parallel tests put their windows on top. Call before drawing.
bool KeepWindowContents(SDL_Window* window);

// The window's size as the X server has it (not as SDL believes it). False off X11.
bool ServerWindowSize(SDL_Window* window, int* width, int* height);

// The window's pixels as RGB, bottom row first (as GL reads them). False when the window is not
// an X11 window or cannot be read.
bool GrabWindow(SDL_Window* window, int* width, int* height, std::vector<uint8_t>* rgb);

}  // namespace testing_support
