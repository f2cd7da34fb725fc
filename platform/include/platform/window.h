#pragma once
// The main window over SDL2: creation and placement, the start-up splash, the window messages the
// shell's window procedure handles, mouse capture and the GL context the device draws with.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display.h"

struct SDL_Window;

namespace platform {

// Starts and stops SDL's video subsystem (reference counted). Main thread. StartVideo fails,
// saying why on stderr, when no display can be reached: a driver that shows nothing is taken
// only when SDL_VIDEODRIVER names it.
[[nodiscard]] bool StartVideo();
void StopVideo();
// True when SDL's video driver shows windows to a player, or it is the one requested names
// (SDL_VIDEODRIVER, which may list several).
bool DriverShowsWindows(const char* driver, const char* requested);

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  int Right() const { return x + width; }
  int Bottom() const { return y + height; }
  bool Contains(int px, int py) const {
    return px >= x && py >= y && px < Right() && py < Bottom();
  }
};

// The monitor whose bounds hold the point, else the primary one; bounds and work area. False
// when no display can be asked.
[[nodiscard]] bool MonitorAt(int x, int y, Rect* bounds, Rect* work_area);

struct WindowOptions {
  std::string title;
  int x = 0;  // option position, screen pixels
  int y = 0;
  int width = 0;  // option size, client pixels
  int height = 0;
  bool fullscreen = false;
  bool centre = true;
};

// Where and how big the main window is made.
struct WindowPlacement {
  int x = 0;
  int y = 0;
  int width = 0;  // client area
  int height = 0;
  bool fullscreen = false;
};

// The smallest window the game makes: its smallest display mode, below which the 1024x768
// layouts' text can no longer be read.
inline constexpr int kSmallestWindowWidth = 640;
inline constexpr int kSmallestWindowHeight = 480;

// The sizing rule of the main window. A size below the smallest window grows to it. A side more
// than twice the monitor's becomes the monitor's; then a size larger than the monitor shrinks to
// 3/4 (both sides together) until it fits; the back buffer keeps its own size. Windowed and
// centred, the window with its frame also shrinks until it fits the work area (not below the
// smallest window), and the framed window is centred in the work area (at its top-left corner
// where it does not fit); at a given position, it is moved so that the whole window is on the
// monitor. Fullscreen covers the monitor. An unknown (empty) monitor leaves the size and position
// as asked.
WindowPlacement PlaceMainWindow(const WindowOptions& options, const Rect& monitor,
                                const Rect& work_area, const WindowFrame& frame = {});

// The frame the desktop's window manager puts around a window, asked with a hidden window; none
// when no window manager answers. Needs StartVideo. Main thread.
std::optional<WindowFrame> MeasureWindowFrame();

enum class MessageKind {
  kSize,
  kSetFocus,
  kKillFocus,
  kPaint,
  kClose,
  kKeyDown,
  kSysKeyDown,
  kKeyUp,
  kSysKeyUp,
  kChar,
  kMouseMove,
  kLButtonDown,
  kRButtonDown,
  kMButtonDown,
  kLButtonUp,
  kRButtonUp,
  kMButtonUp,
  kMouseWheel,
};

enum class SizeKind { kRestored, kMinimized, kMaximized };

// One window message. Keys carry Windows' virtual-key value, characters one UTF-16 unit, mouse
// messages the client position (negative or beyond the size while the mouse is captured).
struct WindowMessage {
  MessageKind kind = MessageKind::kPaint;
  unsigned key = 0;
  char16_t character = 0;
  int x = 0;
  int y = 0;
  int wheel_delta = 0;  // 120 per notch, positive away from the player
  SizeKind size = SizeKind::kRestored;
};

// Receives the window's messages during dispatch; main thread.
class MessageHandler {
 public:
  virtual ~MessageHandler() = default;
  virtual void OnMessage(const WindowMessage& message) = 0;
};

enum class MouseButton { kLeft, kRight, kMiddle };

class Window {
 public:
  // Creates the window hidden, with an OpenGL 3.3 core context when the driver has one (the
  // window still exists without it: the device then fails to start). Null when SDL cannot make
  // a window. Main thread.
  static std::unique_ptr<Window> Create(const WindowPlacement& placement, const std::string& title);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  SDL_Window* Handle() const { return window_; }
  uint32_t Id() const { return id_; }
  bool HasGlContext() const { return context_ != nullptr; }
  // Without a context: what the driver offers instead ("the driver offers OpenGL 3.0 Mesa ...
  // on llvmpipe ..."), for the player's message. Empty with a context.
  const std::string& MissingGlReason() const { return missing_gl_; }
  // Makes the window's GL context current on the calling thread (the main thread).
  void MakeCurrent();
  void SwapBuffers();
  // Size of the drawable in pixels.
  void DrawableSize(int* width, int* height) const;
  // Client origin in screen pixels.
  void ClientOrigin(int* x, int* y) const;
  void SetTitle(const std::string& title);
  void Show();
  // Hides the system cursor over the window; the game draws its own.
  void HideCursor();
  // The picture the desktop shows for the window (task bar, switcher): BGRA rows, top first.
  void SetIcon(const uint8_t* bgra, int width, int height);

  // Paints the splash into the window and shows it: the image file when it loads (stretched over
  // the client area), else black with "Loading ..." at the bottom right.
  void DrawSplash(const std::string& image_path);
  // Drops the splash's GL objects (before the device takes over the context).
  void ReleaseSplash();

  // Translates every pending event of this window into messages for the handler.
  void DispatchMessages(MessageHandler& handler);

  // Keeps mouse messages coming while the pointer is outside (true) or stops that (false).
  void SetCapture(bool capture);
  // Whether a mouse button is held, as the window's own messages last said.
  bool ButtonHeld(MouseButton button) const;

  // Restyles the window: fullscreen covers its monitor, windowed gets the client size given,
  // centred on its display. False when SDL refuses, or when the window cannot be made to cover
  // its monitor (it is windowed again then).
  [[nodiscard]] bool ApplyWindowMode(bool fullscreen, int width, int height);

 private:
  Window() = default;
  // Full screen on the desktop is the window manager's to do; without one, the window is made
  // to cover its display here. False when it still does not.
  [[nodiscard]] bool CoverDisplayWithoutWindowManager();

  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;
  uint32_t id_ = 0;
  unsigned held_buttons_ = 0;
  std::string missing_gl_;
  struct Splash;
  std::unique_ptr<Splash> splash_;
};

// Decodes UTF-8 text into UTF-16 units; invalid sequences are skipped.
std::u16string Utf8ToUtf16(std::string_view text);

}  // namespace platform
