#include "platform/window.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <epoxy/gl.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/sdl_messages.h"
#include "platform/virtual_keys.h"
#include "window_x11.h"

namespace platform {
namespace gpu {
void NoteContextChange();  // gpu_resources.h, whose image types would clash with the splash's
}  // namespace gpu
namespace {

constexpr const char* kSplashFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kSplashFontPixels = 16;
constexpr const char* kSplashText = "Loading ...";
// Far above any splash; keeps a corrupt header from asking for gigabytes.
constexpr png_uint_32 kMaxSplashSide = 8192;

struct SplashImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // top row first
};

bool LoadPng(const std::string& path, SplashImage* image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&png, path.c_str()) == 0) return false;
  if (png.width == 0 || png.height == 0 || png.width > kMaxSplashSide ||
      png.height > kMaxSplashSide) {
    png_image_free(&png);
    return false;
  }
  png.format = PNG_FORMAT_RGBA;
  image->width = static_cast<int>(png.width);
  image->height = static_cast<int>(png.height);
  // Short of memory, the window goes without its picture rather than the game ending.
  try {
    image->rgba.assign(PNG_IMAGE_SIZE(png), 0);
  } catch (const std::bad_alloc&) {
    png_image_free(&png);
    return false;
  }
  if (png_image_finish_read(&png, nullptr, image->rgba.data(), 0, nullptr) == 0) {
    png_image_free(&png);
    return false;
  }
  return true;
}

// The white-on-black text, rendered by SDL_ttf.
bool RenderSplashText(SplashImage* image) {
  // TTF_Init and TTF_Quit count, so this pair leaves other users alone.
  if (TTF_Init() != 0) return false;
  TTF_Font* font = TTF_OpenFont(kSplashFontPath, kSplashFontPixels);
  if (font == nullptr) {
    TTF_Quit();
    return false;
  }
  SDL_Surface* text = TTF_RenderUTF8_Shaded(font, kSplashText, SDL_Color{255, 255, 255, 255},
                                            SDL_Color{0, 0, 0, 255});
  SDL_Surface* rgba =
      text != nullptr ? SDL_ConvertSurfaceFormat(text, SDL_PIXELFORMAT_RGBA32, 0) : nullptr;
  bool ok = rgba != nullptr;
  if (ok) {
    image->width = rgba->w;
    image->height = rgba->h;
    image->rgba.resize(static_cast<std::size_t>(rgba->w) * rgba->h * 4);
    for (int y = 0; y < rgba->h; ++y) {
      const auto* row =
          static_cast<const uint8_t*>(rgba->pixels) + static_cast<std::size_t>(y) * rgba->pitch;
      std::copy(row, row + rgba->w * 4,
                image->rgba.begin() + static_cast<std::ptrdiff_t>(y) * rgba->w * 4);
    }
  }
  SDL_FreeSurface(rgba);
  SDL_FreeSurface(text);
  TTF_CloseFont(font);
  TTF_Quit();
  return ok;
}

}  // namespace

// The splash's picture as a GL texture behind a read framebuffer, so that it is drawn with one
// scaled blit and needs no shader.
struct Window::Splash {
  std::string path;
  bool is_image = false;
  int width = 0;
  int height = 0;
  GLuint texture = 0;
  GLuint framebuffer = 0;

  ~Splash() {
    if (framebuffer != 0) glDeleteFramebuffers(1, &framebuffer);
    if (texture != 0) glDeleteTextures(1, &texture);
  }

  bool Upload(const SplashImage& image) {
    width = image.width;
    height = image.height;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 image.rgba.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    bool complete = glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return complete;
  }
};

bool DriverShowsWindows(const char* driver, const char* requested) {
  if (driver == nullptr) return false;
  const std::string_view name(driver);
  if (name != "offscreen" && name != "dummy") return true;
  // A driver that draws nowhere is what a test or a batch capture asks for by name; picked by
  // SDL on its own it only means that no display could be reached.
  return requested != nullptr && std::string_view(requested).find(name) != std::string_view::npos;
}

bool StartVideo() {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "No display could be opened: %s\n", SDL_GetError());
    return false;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!DriverShowsWindows(driver, std::getenv("SDL_VIDEODRIVER"))) {
    const char* display = std::getenv("DISPLAY");
    std::fprintf(stderr,
                 "No display could be opened (DISPLAY is %s); the game will not run without one "
                 "(SDL offered only its \"%s\" driver, which shows nothing).\n",
                 display != nullptr && *display != '\0' ? display : "not set",
                 driver != nullptr ? driver : "none");
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  return true;
}

void StopVideo() {
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool MonitorAt(int x, int y, Rect* bounds, Rect* work_area) {
  int count = SDL_GetNumVideoDisplays();
  if (count <= 0) return false;
  int chosen = 0;
  for (int i = 0; i < count; ++i) {
    SDL_Rect r;
    if (SDL_GetDisplayBounds(i, &r) == 0 && Rect{r.x, r.y, r.w, r.h}.Contains(x, y)) {
      chosen = i;
      break;
    }
  }
  SDL_Rect r;
  if (SDL_GetDisplayBounds(chosen, &r) != 0) return false;
  *bounds = Rect{r.x, r.y, r.w, r.h};
  if (SDL_GetDisplayUsableBounds(chosen, &r) != 0)
    r = SDL_Rect{bounds->x, bounds->y, bounds->width, bounds->height};
  *work_area = Rect{r.x, r.y, r.w, r.h};
  return true;
}

namespace {

// The framed window shrinks by quarters until the work area holds it, but not below the smallest
// window: a window manager would leave its bottom under a panel or off the screen.
void FitWorkArea(WindowPlacement& placement, const Rect& work_area, const WindowFrame& frame) {
  if (work_area.width <= 0 || work_area.height <= 0) return;
  while (placement.width + frame.Width() > work_area.width ||
         placement.height + frame.Height() > work_area.height) {
    const int width = placement.width / 4 * 3;
    const int height = placement.height / 4 * 3;
    if (width < kSmallestWindowWidth || height < kSmallestWindowHeight) return;
    placement.width = width;
    placement.height = height;
  }
}

// Where a stretch of size starts when centred in [start, start + length); at start when it does
// not fit: the window's top-left part is the one worth seeing.
int CentreIn(int start, int length, int size) {
  return size >= length ? start : start + (length - size) / 2;
}

}  // namespace

WindowPlacement PlaceMainWindow(const WindowOptions& options, const Rect& monitor,
                                const Rect& work_area, const WindowFrame& frame) {
  WindowPlacement placement;
  placement.width = std::max(options.width, kSmallestWindowWidth);
  placement.height = std::max(options.height, kSmallestWindowHeight);
  placement.fullscreen = options.fullscreen;
  // Without a known monitor the loop would never end; keep the size then.
  if (monitor.width > 0 && monitor.height > 0) {
    // A side more than twice the monitor's is a mistake, not a wish: shrinking both sides
    // together for it would leave a sliver of a window (100000 x 768 becomes 999 x 6).
    if (placement.width > 2 * monitor.width) placement.width = monitor.width;
    if (placement.height > 2 * monitor.height) placement.height = monitor.height;
    while (placement.width > monitor.width || placement.height > monitor.height) {
      placement.width = placement.width / 4 * 3;
      placement.height = placement.height / 4 * 3;
    }
  }
  if (options.fullscreen) {
    if (monitor.width > 0 && monitor.height > 0) {
      placement.x = monitor.x;
      placement.y = monitor.y;
      placement.width = monitor.width;
      placement.height = monitor.height;
    }
    return placement;
  }
  FitWorkArea(placement, work_area, frame);
  if (options.centre) {
    // The corner is the frame's: the window manager puts the frame where the window was asked.
    placement.x = CentreIn(work_area.x, work_area.width, placement.width + frame.Width());
    placement.y = CentreIn(work_area.y, work_area.height, placement.height + frame.Height());
  } else {
    placement.x = options.x;
    placement.y = options.y;
    // The whole window stays on the monitor: X11 wraps positions at 16 bits, and a window
    // placed off every screen cannot be reached.
    if (monitor.width > 0 && monitor.height > 0) {
      placement.x = std::clamp(placement.x, monitor.x,
                               std::max(monitor.x, monitor.Right() - placement.width));
      placement.y = std::clamp(placement.y, monitor.y,
                               std::max(monitor.y, monitor.Bottom() - placement.height));
    }
  }
  return placement;
}

std::optional<WindowFrame> MeasureWindowFrame() {
  // Never shown: the window manager answers for a window it has not framed yet.
  SDL_Window* probe = SDL_CreateWindow("Zanthelo", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                       16, 16, SDL_WINDOW_HIDDEN);
  if (probe == nullptr) return std::nullopt;
  const std::optional<x11::FrameExtents> extents = x11::RequestFrameExtents(probe);
  SDL_DestroyWindow(probe);
  if (!extents) return std::nullopt;
  return WindowFrame{extents->left, extents->top, extents->right, extents->bottom};
}

namespace {

// depth_stencil: the window's framebuffer gets the back buffer's depth and stencil, so that the
// device can draw straight into it; without, the device always draws off-screen.
void SetContextAttributes(bool depth_stencil = true) {
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depth_stencil ? 24 : 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, depth_stencil ? 8 : 0);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
}

// What the driver offers instead of a 3.3 core context, for the player's message: the version
// and renderer of the context it makes when asked for nothing in particular.
std::string DescribeOfferedGl(SDL_Window* window, const std::string& refusal) {
  std::string text;
  SDL_GL_ResetAttributes();
  if (SDL_GLContext any = SDL_GL_CreateContext(window)) {
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    text = std::string("the driver offers OpenGL ") + (version != nullptr ? version : "?") +
           " on " + (renderer != nullptr ? renderer : "an unnamed renderer");
    SDL_GL_MakeCurrent(window, nullptr);
    SDL_GL_DeleteContext(any);
    gpu::NoteContextChange();
  } else {
    text = "no OpenGL context could be made";
    if (!refusal.empty()) text += " (" + refusal + ")";
  }
  SetContextAttributes();
  return text;
}

}  // namespace

std::unique_ptr<Window> Window::Create(const WindowPlacement& placement, const std::string& title) {
  if (placement.width <= 0 || placement.height <= 0) return nullptr;
  SetContextAttributes();

  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
  if (placement.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS;
  SDL_Window* handle = SDL_CreateWindow(title.c_str(), placement.x, placement.y, placement.width,
                                        placement.height, flags);
  if (handle == nullptr) {
    // A display without such a visual still gets a window the device draws to off-screen.
    SetContextAttributes(false);
    handle = SDL_CreateWindow(title.c_str(), placement.x, placement.y, placement.width,
                              placement.height, flags);
  }
  if (handle == nullptr) {
    // Else the player learns only that the start failed.
    const char* driver = SDL_GetCurrentVideoDriver();
    std::fprintf(stderr,
                 "No window could be opened: the video driver \"%s\" offers none the game can "
                 "draw in (%s).\n",
                 driver != nullptr ? driver : "none", SDL_GetError());
    return nullptr;
  }

  std::unique_ptr<Window> window(new Window());
  window->window_ = handle;
  window->id_ = SDL_GetWindowID(handle);
  SDL_GLContext context = SDL_GL_CreateContext(handle);
  const std::string refusal = context == nullptr ? SDL_GetError() : "";
  if (context != nullptr && epoxy_gl_version() < 33) {
    SDL_GL_MakeCurrent(handle, nullptr);
    SDL_GL_DeleteContext(context);
    context = nullptr;
  }
  window->context_ = context;
  if (context != nullptr) {
    gpu::NoteContextChange();
  } else {
    window->missing_gl_ = DescribeOfferedGl(handle, refusal);
  }
  return window;
}

Window::~Window() {
  if (context_ != nullptr) {
    SDL_GL_MakeCurrent(window_, context_);
    splash_.reset();
    SDL_GL_MakeCurrent(window_, nullptr);
    SDL_GL_DeleteContext(context_);
    gpu::NoteContextChange();
  }
  if (window_ != nullptr) SDL_DestroyWindow(window_);
}

void Window::MakeCurrent() {
  if (context_ != nullptr) SDL_GL_MakeCurrent(window_, context_);
}

void Window::SwapBuffers() {
  SDL_GL_SwapWindow(window_);
}

void Window::DrawableSize(int* width, int* height) const {
  SDL_GL_GetDrawableSize(window_, width, height);
}

void Window::ClientOrigin(int* x, int* y) const {
  SDL_GetWindowPosition(window_, x, y);
}

void Window::SetTitle(const std::string& title) {
  SDL_SetWindowTitle(window_, title.c_str());
}

void Window::Show() {
  SDL_ShowWindow(window_);
}

void Window::HideCursor() {
  SDL_ShowCursor(SDL_DISABLE);
}

void Window::SetIcon(const uint8_t* bgra, int width, int height) {
  if (bgra == nullptr || width <= 0 || height <= 0) return;
  // SDL copies the pixels, so the surface only lends them for the call.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<uint8_t*>(bgra), width, height, 32, width * 4, SDL_PIXELFORMAT_BGRA32);
  if (surface == nullptr) return;
  SDL_SetWindowIcon(window_, surface);
  SDL_FreeSurface(surface);
}

void Window::DrawSplash(const std::string& image_path) {
  if (context_ == nullptr) return;
  MakeCurrent();
  if (!splash_ || splash_->path != image_path) {
    splash_ = std::make_unique<Splash>();
    splash_->path = image_path;
    SplashImage image;
    if (LoadPng(image_path, &image)) {
      splash_->is_image = splash_->Upload(image);
    } else if (RenderSplashText(&image)) {
      splash_->Upload(image);
    }
  }

  int width = 0;
  int height = 0;
  DrawableSize(&width, &height);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glViewport(0, 0, width, height);
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  if (splash_->framebuffer != 0) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, splash_->framebuffer);
    // Source rows run top first, the window's bottom first: the blit flips.
    if (splash_->is_image) {
      glBlitFramebuffer(0, 0, splash_->width, splash_->height, 0, height, width, 0,
                        GL_COLOR_BUFFER_BIT, GL_LINEAR);
    } else {
      glBlitFramebuffer(0, 0, splash_->width, splash_->height, width - splash_->width,
                        splash_->height, width, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  }
  SwapBuffers();
}

void Window::ReleaseSplash() {
  if (context_ == nullptr) return;
  MakeCurrent();
  splash_.reset();
}

void Window::DispatchMessages(MessageHandler& handler) {
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) {
    for (const WindowMessage& message : TranslateSdlEvent(event, id_)) {
      switch (message.kind) {
        case MessageKind::kLButtonDown:
          held_buttons_ |= 1u;
          break;
        case MessageKind::kRButtonDown:
          held_buttons_ |= 2u;
          break;
        case MessageKind::kMButtonDown:
          held_buttons_ |= 4u;
          break;
        case MessageKind::kLButtonUp:
          held_buttons_ &= ~1u;
          break;
        case MessageKind::kRButtonUp:
          held_buttons_ &= ~2u;
          break;
        case MessageKind::kMButtonUp:
          held_buttons_ &= ~4u;
          break;
        default:
          break;
      }
      handler.OnMessage(message);
    }
  }
}

void Window::SetCapture(bool capture) {
  SDL_CaptureMouse(capture ? SDL_TRUE : SDL_FALSE);
}

bool Window::ButtonHeld(MouseButton button) const {
  switch (button) {
    case MouseButton::kLeft:
      return (held_buttons_ & 1u) != 0;
    case MouseButton::kRight:
      return (held_buttons_ & 2u) != 0;
    case MouseButton::kMiddle:
      return (held_buttons_ & 4u) != 0;
  }
  return false;
}

bool Window::ApplyWindowMode(bool fullscreen, int width, int height) {
  if (fullscreen) {
    if (SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) return false;
    return CoverDisplayWithoutWindowManager();
  }
  if (width <= 0 || height <= 0) return false;
  if (SDL_SetWindowFullscreen(window_, 0) != 0) return false;
  SDL_SetWindowBordered(window_, SDL_TRUE);
  // The size is the client area's, so the picture keeps the back buffer's size.
  SDL_SetWindowSize(window_, width, height);
  SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
  SDL_ShowWindow(window_);
  return true;
}

bool Window::CoverDisplayWithoutWindowManager() {
  // SDL takes the window for as large as its display at once, but with no window manager to do
  // it the server keeps the window's old size: the frame would show cut at its top-left part and
  // the pointer land off by the difference.
  if (x11::WindowManagerRunning(window_).value_or(true)) return true;
  SDL_Rect bounds;
  const int display = SDL_GetWindowDisplayIndex(window_);
  if (display < 0 || SDL_GetDisplayBounds(display, &bounds) != 0) return true;
  const auto covers = [&] {
    const std::optional<x11::Size> size = x11::ServerWindowSize(window_);
    return !size || (size->width == bounds.w && size->height == bounds.h);
  };
  if (covers()) return true;
  x11::MoveResizeWindow(window_, bounds.x, bounds.y, bounds.w, bounds.h);
  if (covers()) return true;
  SDL_SetWindowFullscreen(window_, 0);
  return false;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  std::size_t i = 0;
  while (i < text.size()) {
    auto lead = static_cast<unsigned char>(text[i]);
    int length = lead < 0x80           ? 1
                 : (lead >> 5) == 0x6  ? 2
                 : (lead >> 4) == 0xE  ? 3
                 : (lead >> 3) == 0x1E ? 4
                                       : 0;
    if (length == 0 || i + length > text.size()) {
      ++i;
      continue;
    }
    char32_t code = length == 1   ? lead
                    : length == 2 ? (lead & 0x1F)
                    : length == 3 ? (lead & 0x0F)
                                  : (lead & 0x07);
    bool valid = true;
    for (int k = 1; k < length; ++k) {
      auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) {
        valid = false;
        break;
      }
      code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values beyond Unicode are not text.
    static constexpr char32_t kMinimum[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (!valid || code < kMinimum[length] || code > 0x10FFFF ||
        (code >= 0xD800 && code <= 0xDFFF)) {
      ++i;
      continue;
    }
    if (code >= 0x10000) {
      code -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(code));
    }
    i += static_cast<std::size_t>(length);
  }
  return out;
}

namespace {

bool IsOurs(uint32_t event_window, uint32_t window_id) {
  // Keyboard events without a focus window still belong to the one window there is.
  return event_window == window_id || event_window == 0;
}

}  // namespace

std::vector<WindowMessage> TranslateSdlEvent(const SDL_Event& event, uint32_t window_id) {
  std::vector<WindowMessage> messages;
  auto add = [&](MessageKind kind) -> WindowMessage& {
    messages.push_back(WindowMessage{});
    messages.back().kind = kind;
    return messages.back();
  };
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      if (!IsOurs(event.key.windowID, window_id)) break;
      const SDL_Keysym& sym = event.key.keysym;
      unsigned key = vk::FromSdl(sym.scancode, sym.sym, (sym.mod & KMOD_NUM) != 0);
      if (key == 0) break;
      bool alt = (sym.mod & KMOD_ALT) != 0;
      bool system = alt || key == vk::kMenu || key == vk::kF1 + 9;
      bool down = event.type == SDL_KEYDOWN;
      add(down ? (system ? MessageKind::kSysKeyDown : MessageKind::kKeyDown)
               : (system ? MessageKind::kSysKeyUp : MessageKind::kKeyUp))
          .key = key;
      // Windows types these as characters; SDL sends no text for them.
      if (down && !alt && (key == vk::kBack || key == vk::kTab || key == vk::kReturn)) {
        add(MessageKind::kChar).character = static_cast<char16_t>(key);
      }
      break;
    }
    case SDL_TEXTINPUT:
      if (!IsOurs(event.text.windowID, window_id)) break;
      for (char16_t unit : Utf8ToUtf16(event.text.text)) add(MessageKind::kChar).character = unit;
      break;
    case SDL_MOUSEMOTION: {
      if (event.motion.windowID != window_id) break;
      WindowMessage& message = add(MessageKind::kMouseMove);
      message.x = event.motion.x;
      message.y = event.motion.y;
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (event.button.windowID != window_id) break;
      bool down = event.type == SDL_MOUSEBUTTONDOWN;
      MessageKind kind;
      switch (event.button.button) {
        case SDL_BUTTON_LEFT:
          kind = down ? MessageKind::kLButtonDown : MessageKind::kLButtonUp;
          break;
        case SDL_BUTTON_RIGHT:
          kind = down ? MessageKind::kRButtonDown : MessageKind::kRButtonUp;
          break;
        case SDL_BUTTON_MIDDLE:
          kind = down ? MessageKind::kMButtonDown : MessageKind::kMButtonUp;
          break;
        default:
          return messages;
      }
      WindowMessage& message = add(kind);
      message.x = event.button.x;
      message.y = event.button.y;
      break;
    }
    case SDL_MOUSEWHEEL: {
      if (event.wheel.windowID != window_id || event.wheel.y == 0) break;
      int notches =
          event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
      add(MessageKind::kMouseWheel).wheel_delta = notches * 120;
      break;
    }
    case SDL_WINDOWEVENT:
      if (event.window.windowID != window_id) break;
      switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          add(MessageKind::kSetFocus);
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          add(MessageKind::kKillFocus);
          break;
        case SDL_WINDOWEVENT_MINIMIZED:
          add(MessageKind::kSize).size = SizeKind::kMinimized;
          break;
        case SDL_WINDOWEVENT_MAXIMIZED:
          add(MessageKind::kSize).size = SizeKind::kMaximized;
          break;
        case SDL_WINDOWEVENT_RESTORED:
          add(MessageKind::kSize).size = SizeKind::kRestored;
          break;
        case SDL_WINDOWEVENT_EXPOSED:
          add(MessageKind::kPaint);
          break;
        case SDL_WINDOWEVENT_CLOSE:
          add(MessageKind::kClose);
          break;
        default:
          break;
      }
      break;
    case SDL_QUIT:
      // The session or a signal asks the program to end, as closing the window does.
      add(MessageKind::kClose);
      break;
    default:
      break;
  }
  return messages;
}

}  // namespace platform
