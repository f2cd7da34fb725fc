#pragma once
// The game's services as the game object sets them up, over the content pack the build makes:
// a 1024 x 768 window and GL device with the renderer, the mounted pack, the resource paths,
// the loaded definitions, the content loaders and the thread pool, published and gathered in a
// run context as the game object does. For the painter's GL tests and its benchmark.

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/content_loader.h"
#include "core/display_settings.h"
#include "core/files.h"
#include "core/resource_paths.h"
#include "core/services.h"
#include "core/threading.h"
#include "definitions/game_definitions.h"
#include "definitions/services.h"
#include "gameview/run_context.h"
#include "graphics/animation_clips.h"
#include "graphics/graphics_device.h"
#include "graphics/model.h"
#include "graphics/services.h"
#include "graphics/sprite_font.h"
#include "graphics/texture.h"
#include "platform/gpu.h"
#include "platform/gpu/frame_reads.h"
#include "platform/window.h"
#include "support/gl_device.h"

namespace painter_gl {

inline constexpr uint32_t kWidth = 1024;
inline constexpr uint32_t kHeight = 768;

// A pixel of a frame read back (BGRA, top row first) as sRGB, 0..1.
struct Rgb {
  double r = 0, g = 0, b = 0;
};

inline Rgb PixelAt(const std::vector<uint8_t>& frame, int x, int y) {
  const uint8_t* p = &frame[(static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 4];
  return {p[2] / 255.0, p[1] / 255.0, p[0] / 255.0};
}

// Everything but the painter. Construct on the main thread; check Ready().
class GameServices {
 public:
  explicit GameServices(int workers = -1) {
    if (!OpenGlTestDevice(static_cast<int>(kWidth), static_cast<int>(kHeight), "painter", gl_)
             .empty())
      return;
    CurrentDisplayMode() = {kWidth, kHeight};

    if (!VfsInit()) return;
    vfs_ = true;
    if (!VfsMount(std::string(ZANTHELO_BINARY_DIR) + "/resources.vfs")) return;
    {
      // The effects are read from the content sources, as the renderer tests do.
      Folder content(ZANTHELO_CONTENT_DIR);
      renderer_ = std::make_unique<Graphics::Renderer>(device_.get());
    }
    if (!renderer_->UberEffect()) return;
    Services::RendererSlot.Register(renderer_.get());

    if (!LoadResourcePaths(paths_, "config.xml")) return;
    Services::ResourcePathsSlot.Register(&paths_);
    Services::GameDefinitionsSlot.Register(&definitions_);
    if (!definitions_.Load(paths_)) return;

    models_ =
        std::make_unique<Content::ContentLoader<Graphics::Model>>(paths_[ResourceFolder::Meshes]);
    textures_ = std::make_unique<Content::ContentLoader<Graphics::Texture2D>>(
        paths_[ResourceFolder::Textures]);
    cubes_ = std::make_unique<Content::ContentLoader<Graphics::TextureCUBE>>(
        paths_[ResourceFolder::Textures]);
    ui_textures_ = std::make_unique<Content::ContentLoader<Graphics::Texture2D>>(
        paths_[ResourceFolder::UiTexture]);
    clips_ = std::make_unique<Content::ContentLoader<Graphics::AnimationClips>>(
        paths_[ResourceFolder::Anims]);
    fonts_ = std::make_unique<Content::ContentLoader<Graphics::SpriteFont>>(
        paths_[ResourceFolder::Fonts]);
    Services::ModelLoaderSlot.Register(models_.get());
    Services::TextureLoaderSlot.Register(textures_.get());
    Services::CubeTextureLoaderSlot.Register(cubes_.get());
    Services::UiTextureLoaderSlot.Register(ui_textures_.get());
    Services::AnimationLoaderSlot.Register(clips_.get());
    Services::FontLoaderSlot.Register(fonts_.get());
    context_.paths = &paths_;
    context_.definitions = &definitions_;
    context_.renderer = renderer_.get();
    context_.ui_textures = ui_textures_.get();
    context_.fonts = fonts_.get();

    Threading::StartThreadPool(workers);
    ready_ = true;
  }

  ~GameServices() {
    Threading::StopThreadPool();
    fonts_.reset();
    clips_.reset();
    ui_textures_.reset();
    cubes_.reset();
    textures_.reset();
    models_.reset();
    renderer_.reset();
    if (vfs_) VfsDeinit();
    device_.reset();
    adapter_.reset();
    window_.reset();
    if (gl_.video) platform::StopVideo();
  }

  bool Ready() const { return ready_; }

  // Empties every loader cache, so the next painter loads everything again.
  void UnloadCaches() {
    fonts_->UnloadAll();
    clips_->UnloadAll();
    ui_textures_->UnloadAll();
    cubes_->UnloadAll();
    textures_->UnloadAll();
    models_->UnloadAll();
  }
  GameDefinitions& Definitions() { return definitions_; }
  platform::gpu::Device& Device() { return *device_; }
  Graphics::Renderer& Renderer() { return *renderer_; }
  // The services above; a test adds the painter and whatever else it builds.
  VeltraQuorn::RunContext& Context() { return context_; }

  // The back buffer as it lies in memory, bottom row first, as BGRA, into frame. A caller that
  // reads many frames keeps one buffer: under the sanitizers, whose allocator maps every large
  // block afresh, a new one a frame took a sixth of a painter test's CPU.
  bool ReadBackBuffer(std::vector<uint8_t>& frame) {
    frame.resize(size_t{kWidth} * kHeight * 4);
    return device_->Reads().BackBuffer(frame.data());
  }
  // The back buffer, top row first, as BGRA.
  std::vector<uint8_t> ReadFrame() {
    if (!ReadBackBuffer(bottom_up_)) return {};
    std::vector<uint8_t> top_down(bottom_up_.size());
    const size_t row = size_t{kWidth} * 4;
    for (uint32_t y = 0; y < kHeight; ++y) {
      std::copy_n(&bottom_up_[(kHeight - 1 - y) * row], row, &top_down[y * row]);
    }
    return top_down;
  }

 private:
  class Folder {
   public:
    explicit Folder(const std::filesystem::path& dir) : previous_(std::filesystem::current_path()) {
      std::filesystem::current_path(dir);
    }
    ~Folder() { std::filesystem::current_path(previous_); }

   private:
    std::filesystem::path previous_;
  };

  bool vfs_ = false;
  bool ready_ = false;
  std::vector<uint8_t> bottom_up_;  // ReadFrame's buffer, kept as ReadBackBuffer advises
  GlTestDevice gl_;
  std::unique_ptr<platform::Window>& window_ = gl_.window;
  std::unique_ptr<platform::gpu::Direct3D>& adapter_ = gl_.adapter;
  std::unique_ptr<platform::gpu::Device>& device_ = gl_.device;
  std::unique_ptr<Graphics::Renderer> renderer_;
  ResourcePaths paths_;
  GameDefinitions definitions_;
  std::unique_ptr<Content::ContentLoader<Graphics::Model>> models_;
  std::unique_ptr<Content::ContentLoader<Graphics::Texture2D>> textures_;
  std::unique_ptr<Content::ContentLoader<Graphics::TextureCUBE>> cubes_;
  std::unique_ptr<Content::ContentLoader<Graphics::Texture2D>> ui_textures_;
  std::unique_ptr<Content::ContentLoader<Graphics::AnimationClips>> clips_;
  std::unique_ptr<Content::ContentLoader<Graphics::SpriteFont>> fonts_;
  VeltraQuorn::RunContext context_;
};

}  // namespace painter_gl
