#pragma once
// What the run machine needs of the machine it runs on: the display, the main window, the GL
// device and the message queue. The real one is SdlShellPlatform; tests put in their own.

#include <cstdint>
#include <optional>
#include <string>

#include "core/input.h"
#include "platform/gpu.h"
#include "platform/window.h"

namespace platform {
class DisplayQuery;
}

// The main window as the shell records it.
struct WindowRecord {
  uint8_t fullscreen = 0;  // 1 when made fullscreen
  int x = 0;               // client origin (0, 0 when fullscreen)
  int y = 0;
  int width = 0;  // client size
  int height = 0;
};

class ShellPlatform {
 public:
  virtual ~ShellPlatform() = default;

  // Full path of the running program (its folder holds the options file).
  virtual std::string ExecutablePath() = 0;
  virtual platform::DisplayQuery& Display() = 0;

  // Makes, paints (the splash image, or the "Loading ..." text) and shows the main window.
  // record gets the window as made; screen_x/screen_y the client origin on the screen.
  [[nodiscard]] virtual bool CreateMainWindow(const platform::WindowOptions& options,
                                              const std::string& splash_image, WindowRecord* record,
                                              int* screen_x, int* screen_y) = 0;
  // Repaints the splash, while no device draws into the window.
  virtual void PaintSplash() = 0;
  virtual void ReleaseWindow() = 0;
  // Restyles the window for a new display mode.
  [[nodiscard]] virtual bool ApplyWindowMode(bool fullscreen, int width, int height) = 0;
  // Hands every pending message of the main window to the handler.
  virtual void DispatchMessages(platform::MessageHandler& handler) = 0;
  // The window the pointer lives in.
  virtual PointerHost& Pointer() = 0;

  // The adapter of the window's GL context; null when there is none.
  virtual const platform::gpu::AdapterFacts* CreateDirect3D() = 0;
  // After CreateDirect3D found no adapter: what the driver offers instead; empty when unknown.
  virtual std::string MissingGraphicsReason() { return {}; }
  [[nodiscard]] virtual bool GetAdapterDisplayMode() = 0;
  [[nodiscard]] virtual bool CheckDeviceType() = 0;
  virtual std::optional<uint32_t> CheckDeviceMultiSampleType(uint32_t samples) = 0;
  [[nodiscard]] virtual platform::gpu::Result CreateDevice(
      const platform::gpu::PresentParameters& parameters) = 0;
  // Brings the window to the front once the device exists.
  virtual void SetForeground() = 0;
  // The device first, then the adapter.
  virtual void ReleaseGraphics() = 0;
  virtual platform::gpu::Result TestCooperativeLevel() = 0;
  [[nodiscard]] virtual platform::gpu::Result ResetDevice(
      const platform::gpu::PresentParameters& parameters) = 0;
  virtual platform::gpu::Result Present() = 0;
  // After a frame that presented nothing: waits until the next frame is due, as a present would.
  virtual void WaitAfterUnpresentedFrame() = 0;
  // The last presented frame at width x height, RGB, bottom row first.
  [[nodiscard]] virtual bool ReadFrame(int width, int height, uint8_t* rgb) = 0;
  // What the view publishes for the graphics layer; null when there is no real device.
  virtual platform::gpu::Direct3D* Direct3DObject() = 0;
  virtual platform::gpu::Device* Device() = 0;

  virtual void Sleep(uint32_t milliseconds) = 0;
};
