#pragma once
// The shell's platform on this machine: SDL2 window, GL device, SDL's display and event queue.

#include <cstdint>
#include <memory>
#include <span>
#include <utility>

#include "app/shell_platform.h"
#include "graphics/scene_scale.h"
#include "platform/display.h"
#include "platform/frame_pacer.h"
#include "platform/gpu.h"
#include "platform/window.h"

class SdlShellPlatform final : public ShellPlatform, private PointerHost {
 public:
  // Starts SDL's video subsystem (StopVideo when destroyed). icon_png: the window's icon as a
  // PNG file's bytes (none: the desktop's default picture); the bytes must outlive the platform.
  explicit SdlShellPlatform(std::span<const uint8_t> icon_png = {});
  ~SdlShellPlatform() override;

  std::string ExecutablePath() override;
  platform::DisplayQuery& Display() override;
  // Puts a display of the caller's in place of the system's (tests: the modes of a monitor that
  // a virtual X server cannot offer). Before the shell's start-up.
  void UseDisplay(std::unique_ptr<platform::DisplayQuery> display) {
    display_ = std::move(display);
  }

  [[nodiscard]] bool CreateMainWindow(const platform::WindowOptions& options,
                                      const std::string& splash_image, WindowRecord* record,
                                      int* screen_x, int* screen_y) override;
  void PaintSplash() override;
  void ReleaseWindow() override;
  [[nodiscard]] bool ApplyWindowMode(bool fullscreen, int width, int height) override;
  void DispatchMessages(platform::MessageHandler& handler) override;
  PointerHost& Pointer() override { return *this; }

  const platform::gpu::AdapterFacts* CreateDirect3D() override;
  std::string MissingGraphicsReason() override;
  [[nodiscard]] bool GetAdapterDisplayMode() override;
  [[nodiscard]] bool CheckDeviceType() override;
  std::optional<uint32_t> CheckDeviceMultiSampleType(uint32_t samples) override;
  [[nodiscard]] platform::gpu::Result CreateDevice(
      const platform::gpu::PresentParameters& parameters) override;
  void SetForeground() override;
  void ReleaseGraphics() override;
  platform::gpu::Result TestCooperativeLevel() override;
  [[nodiscard]] platform::gpu::Result ResetDevice(
      const platform::gpu::PresentParameters& parameters) override;
  platform::gpu::Result Present() override;
  void WaitAfterUnpresentedFrame() override;
  [[nodiscard]] bool ReadFrame(int width, int height, uint8_t* rgb) override;
  platform::gpu::Direct3D* Direct3DObject() override { return direct3d_.get(); }
  platform::gpu::Device* Device() override { return device_.get(); }

  void Sleep(uint32_t milliseconds) override;

  platform::Window* window() { return window_.get(); }

 private:
  // PointerHost
  void ClientSize(int* width, int* height) const override;
  void SetCapture(bool capture) override;
  bool ButtonHeld(PointerButton button) const override;
  // Sets the pacer for the device's swap interval and the window's display, and the scene
  // scale's budget for its rate.
  void ConfigurePacing();
  // Hands the device the controller's scale, and logs it when it is not the step before.
  void ShowSceneScale(int step_before);

  bool video_started_ = false;
  std::unique_ptr<platform::DisplayQuery> display_;
  std::unique_ptr<platform::Window> window_;
  std::string splash_image_;
  std::span<const uint8_t> icon_png_;
  std::unique_ptr<platform::gpu::Direct3D> direct3d_;
  std::unique_ptr<platform::gpu::Device> device_;
  platform::FramePacer pacer_;
  Graphics::SceneScaleController scene_scale_;
  int64_t frame_start_ns_ = 0;  // when the loop woke for this frame; 0: not measured
};
