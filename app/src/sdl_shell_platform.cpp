#include "app/sdl_shell_platform.h"

#include <SDL.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>

#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/gpu/frame_reads.h"
#include "platform/image.h"

SdlShellPlatform::SdlShellPlatform(std::span<const uint8_t> icon_png)
    : video_started_(platform::StartVideo()), icon_png_(icon_png) {}

SdlShellPlatform::~SdlShellPlatform() {
  device_.reset();
  direct3d_.reset();
  window_.reset();
  display_.reset();
  if (video_started_) platform::StopVideo();
}

std::string SdlShellPlatform::ExecutablePath() {
  char buffer[4096];
  ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  if (length <= 0) return {};
  return std::string(buffer, static_cast<std::size_t>(length));
}

platform::DisplayQuery& SdlShellPlatform::Display() {
  if (!display_) display_ = platform::CreateSystemDisplayQuery();
  return *display_;
}

bool SdlShellPlatform::CreateMainWindow(const platform::WindowOptions& options,
                                        const std::string& splash_image, WindowRecord* record,
                                        int* screen_x, int* screen_y) {
  if (!video_started_) return false;
  platform::Rect monitor;
  platform::Rect work_area;
  if (!platform::MonitorAt(options.x, options.y, &monitor, &work_area)) {
    platform::DebugOutput(
        "No monitor could be asked for its size; the window keeps the size asked for\n");
  }
  platform::WindowPlacement placement =
      platform::PlaceMainWindow(options, monitor, work_area, Display().Frame());
  window_ = platform::Window::Create(placement, options.title);
  if (!window_) return false;
  record->fullscreen = placement.fullscreen ? 1 : 0;
  record->x = placement.fullscreen ? 0 : placement.x;
  record->y = placement.fullscreen ? 0 : placement.y;
  record->width = placement.width;
  record->height = placement.height;
  splash_image_ = splash_image;

  if (!icon_png_.empty()) {
    platform::ImageResult icon = platform::DecodePng(icon_png_);
    if (icon.ok()) {
      const platform::ImageLevel& level = icon.image.levels[0];
      if (level.pitch == size_t{level.width} * 4)
        window_->SetIcon(level.bytes.data(), static_cast<int>(level.width),
                         static_cast<int>(level.height));
    }
  }
  window_->Show();
  window_->DrawSplash(splash_image_);
  // The game draws its own cursor.
  window_->HideCursor();
  window_->SetTitle("Zanthelo");
  window_->ClientOrigin(screen_x, screen_y);
  return true;
}

void SdlShellPlatform::PaintSplash() {
  if (window_ && !device_) window_->DrawSplash(splash_image_);
}

void SdlShellPlatform::ReleaseWindow() {
  window_.reset();
}

bool SdlShellPlatform::ApplyWindowMode(bool fullscreen, int width, int height) {
  return window_ && window_->ApplyWindowMode(fullscreen, width, height);
}

void SdlShellPlatform::DispatchMessages(platform::MessageHandler& handler) {
  if (window_) window_->DispatchMessages(handler);
}

const platform::gpu::AdapterFacts* SdlShellPlatform::CreateDirect3D() {
  if (!window_) return nullptr;
  direct3d_ = platform::gpu::Direct3D::Create(*window_);
  return direct3d_ ? &direct3d_->Facts() : nullptr;
}

std::string SdlShellPlatform::MissingGraphicsReason() {
  return window_ ? window_->MissingGlReason() : std::string();
}

bool SdlShellPlatform::GetAdapterDisplayMode() {
  int width = 0;
  int height = 0;
  return direct3d_ && direct3d_->GetAdapterDisplayMode(&width, &height);
}

bool SdlShellPlatform::CheckDeviceType() {
  return direct3d_ && direct3d_->CheckDeviceType();
}

std::optional<uint32_t> SdlShellPlatform::CheckDeviceMultiSampleType(uint32_t samples) {
  if (!direct3d_) return std::nullopt;
  return direct3d_->CheckDeviceMultiSampleType(samples);
}

platform::gpu::Result SdlShellPlatform::CreateDevice(
    const platform::gpu::PresentParameters& parameters) {
  if (!direct3d_) return platform::gpu::Result::kNotAvailable;
  // The device takes over the window's drawing; the splash is not drawn again.
  window_->ReleaseSplash();
  platform::gpu::Result result = platform::gpu::Result::kOk;
  device_ = direct3d_->CreateDevice(parameters, &result);
  if (device_) {
    // The window is shown, so the presented frame can be read from it: no copy a frame.
    device_->SetDrawToWindow(true);
    ConfigurePacing();
  }
  return result;
}

void SdlShellPlatform::ConfigurePacing() {
  SDL_DisplayMode mode{};
  const int display = window_ ? SDL_GetWindowDisplayIndex(window_->Handle()) : -1;
  const double refresh =
      display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 ? mode.refresh_rate : 0.0;
  pacer_.Configure(refresh, device_ && device_->SwapIntervalSet());
  // A new mode or sample count costs differently: start again from full size.
  const int step = scene_scale_.Step();
  scene_scale_.Configure(pacer_.PeriodNs());
  if (device_) ShowSceneScale(step);
  frame_start_ns_ = 0;
}

void SdlShellPlatform::SetForeground() {
  if (window_) SDL_RaiseWindow(window_->Handle());
}

void SdlShellPlatform::ReleaseGraphics() {
  device_.reset();
  direct3d_.reset();
}

platform::gpu::Result SdlShellPlatform::TestCooperativeLevel() {
  return device_ ? device_->TestCooperativeLevel() : platform::gpu::Result::kOk;
}

platform::gpu::Result SdlShellPlatform::ResetDevice(
    const platform::gpu::PresentParameters& parameters) {
  if (!device_) return platform::gpu::Result::kNotAvailable;
  const platform::gpu::Result result = device_->Reset(parameters);
  // A reset sets the swap interval again, and the window may stand on another display now.
  if (result == platform::gpu::Result::kOk) ConfigurePacing();
  return result;
}

platform::gpu::Result SdlShellPlatform::Present() {
  if (!device_) return platform::gpu::Result::kNotAvailable;
  const int64_t present_start = platform::MonotonicNanoseconds();
  const platform::gpu::Result result = device_->Present();
  const bool steady = !device_->TakeFrameUnsteady();
  const int step = scene_scale_.Step();
  if (device_->TakeNewScene()) scene_scale_.NewScene();
  if (result != platform::gpu::Result::kOk) {
    frame_start_ns_ = 0;
    ShowSceneScale(step);
    return result;
  }
  const int64_t presented = platform::MonotonicNanoseconds();
  if (frame_start_ns_ != 0) {
    // A frame's cost is the loop's work up to the end of the present, which on a software
    // renderer is where the drawing is waited for. Where vertical sync holds the loop on a GPU,
    // the present waits for the display instead, so only the work before it counts.
    const bool waits_for_display = device_->SwapIntervalSet() && !pacer_.Pacing() &&
                                   !(direct3d_ && direct3d_->SwapKeepsBackBuffer());
    const int64_t end = waits_for_display ? present_start : presented;
    scene_scale_.AfterFrame(end - frame_start_ns_, steady);
  }
  ShowSceneScale(step);
  // Without vertical sync the loop would take every core it can get for frames nobody sees.
  platform::SleepUntilNanoseconds(pacer_.AfterPresent(presented));
  frame_start_ns_ = platform::MonotonicNanoseconds();
  return result;
}

void SdlShellPlatform::ShowSceneScale(int step_before) {
  device_->SetSceneScale(scene_scale_.Scale());
  if (scene_scale_.Step() == step_before) return;
  // Logged at every change, a new screen's return to full size included, so that a run's log
  // tells the scale of each of its scenes.
  char line[64];
  std::snprintf(line, sizeof line, "Scene drawn at %d%% of the back buffer's size\n",
                static_cast<int>(std::lround(scene_scale_.Scale() * 100.0f)));
  platform::DebugOutput(line);
}

void SdlShellPlatform::WaitAfterUnpresentedFrame() {
  if (!device_) return;
  platform::SleepUntilNanoseconds(pacer_.AfterSkippedFrame(platform::MonotonicNanoseconds()));
  // The wait is no part of the next frame's cost.
  frame_start_ns_ = platform::MonotonicNanoseconds();
}

bool SdlShellPlatform::ReadFrame(int width, int height, uint8_t* rgb) {
  return device_ && device_->Reads().Frame(width, height, rgb);
}

void SdlShellPlatform::Sleep(uint32_t milliseconds) {
  platform::SleepMilliseconds(milliseconds);
}

void SdlShellPlatform::ClientSize(int* width, int* height) const {
  // Asked afresh each time: a window manager may have resized the window.
  if (window_) {
    SDL_GetWindowSize(window_->Handle(), width, height);
    return;
  }
  *width = 0;
  *height = 0;
}

void SdlShellPlatform::SetCapture(bool capture) {
  if (window_) window_->SetCapture(capture);
}

bool SdlShellPlatform::ButtonHeld(PointerButton button) const {
  if (!window_) return false;
  return window_->ButtonHeld(button == PointerButton::kRight ? platform::MouseButton::kRight
                                                             : platform::MouseButton::kLeft);
}
