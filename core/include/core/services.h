#pragma once
// The service table: one process-wide, non-owning pointer per shared service. Owners register
// and clear their own objects; readers never delete through a slot.

#include <atomic>

namespace Audio {
class AudioDevice;
class Sound;
class SoundStream;
}  // namespace Audio
namespace Content {
template <class Asset>
class ContentLoader;
}  // namespace Content
namespace Graphics {
class Renderer;
class Texture2D;
class TextureCUBE;
class TextureAtlas;
class SpriteFont;
class Model;
class AnimationClips;
}  // namespace Graphics
namespace VeltraQuorn {
class JewelGame;
class JewelGameWindow;
class CameraTransition;
class Achievements;
namespace detail {
class JewelPainter3D;
}  // namespace detail
using detail::JewelPainter3D;
}  // namespace VeltraQuorn
class ResourcePaths;
class GameDefinitions;
class PlayerProfile;
class HeadTracker;
class SoundEvents;
class GameMachine;
struct IntroVideo;
struct Banner;

enum class SlotRule {
  kWhenEmpty,         // a second registration keeps the first object
  kWarnAndOverwrite,  // "Service already exists!" box, then the new object wins
};

namespace service_detail {
// "Service expired or doesn't exist." under "Program Error".
void ShowMissingServiceBox();
// "Service already exists!" under "Program Error".
void ShowDuplicateServiceBox();
}  // namespace service_detail

template <class T, SlotRule Rule>
class ServiceSlot {
 public:
  constexpr ServiceSlot() = default;
  ServiceSlot(const ServiceSlot&) = delete;
  ServiceSlot& operator=(const ServiceSlot&) = delete;

  // The object or null, silently. Any thread.
  T* Get() const { return ptr_.load(std::memory_order_acquire); }
  explicit operator bool() const { return Get() != nullptr; }

  // The object; when the slot is empty, the missing-service box first, then null.
  T* GetOrWarn() const {
    T* object = Get();
    if (object == nullptr) service_detail::ShowMissingServiceBox();
    return object;
  }

  // Registers by the slot's rule. Main thread.
  void Register(T* object) {
    if constexpr (Rule == SlotRule::kWhenEmpty) {
      T* expected = nullptr;
      ptr_.compare_exchange_strong(expected, object, std::memory_order_acq_rel);
    } else {
      if (Get() != nullptr) service_detail::ShowDuplicateServiceBox();
      ptr_.store(object, std::memory_order_release);
    }
  }

  // Empties the slot when it still holds the owner's object; another owner's object stays.
  void Clear(const T* owner) {
    T* expected = const_cast<T*>(owner);
    ptr_.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
  }

  // Test hook and final shut-down: empties the slot whatever it holds.
  void Reset() { ptr_.store(nullptr, std::memory_order_release); }

 private:
  std::atomic<T*> ptr_{nullptr};
};

struct Services {
  template <class T>
  using WhenEmpty = ServiceSlot<T, SlotRule::kWhenEmpty>;
  template <class T>
  using Warned = ServiceSlot<T, SlotRule::kWarnAndOverwrite>;

  static inline Warned<IntroVideo> IntroVideoSlot;
  static inline Warned<ResourcePaths> ResourcePathsSlot;
  static inline WhenEmpty<Graphics::Renderer> RendererSlot;
  static inline Warned<GameDefinitions> GameDefinitionsSlot;
  static inline WhenEmpty<Content::ContentLoader<Graphics::Texture2D>> UiTextureLoaderSlot;
  static inline WhenEmpty<VeltraQuorn::JewelGameWindow> JewelGameWindowSlot;
  static inline WhenEmpty<HeadTracker> HeadTrackerSlot;
  static inline Warned<PlayerProfile> PlayerProfileSlot;
  static inline WhenEmpty<VeltraQuorn::JewelPainter3D> JewelPainter3DSlot;
  static inline Warned<VeltraQuorn::Achievements> AchievementsSlot;
  static inline Warned<SoundEvents> SoundEventsSlot;
  static inline WhenEmpty<Audio::AudioDevice> AudioDeviceSlot;
  static inline WhenEmpty<Content::ContentLoader<Graphics::TextureCUBE>> CubeTextureLoaderSlot;
  static inline WhenEmpty<Content::ContentLoader<Graphics::Texture2D>> TextureLoaderSlot;
  static inline WhenEmpty<Content::ContentLoader<Graphics::TextureAtlas>> AtlasLoaderSlot;
  static inline WhenEmpty<Content::ContentLoader<Graphics::SpriteFont>> FontLoaderSlot;
  static inline WhenEmpty<Content::ContentLoader<Graphics::Model>> ModelLoaderSlot;
  static inline WhenEmpty<Content::ContentLoader<Graphics::AnimationClips>> AnimationLoaderSlot;
  static inline WhenEmpty<Content::ContentLoader<Audio::Sound>> VoiceLoaderSlot;
  static inline WhenEmpty<Content::ContentLoader<Audio::Sound>> EffectLoaderSlot;
  static inline WhenEmpty<Content::ContentLoader<Audio::SoundStream>> MusicLoaderSlot;
  static inline WhenEmpty<GameMachine> GameMachineSlot;
  static inline WhenEmpty<void> ReservedSlot;
  static inline WhenEmpty<VeltraQuorn::CameraTransition> CameraTransitionSlot;
  static inline WhenEmpty<Banner> BannerSlot;
  static inline WhenEmpty<VeltraQuorn::JewelGame> CurrentJewelGame;

  // Getter forms: the missing-service box when the slot is empty, then null.
  static IntroVideo* GetIntroVideo() { return IntroVideoSlot.GetOrWarn(); }
  static Graphics::Renderer* GetRenderer() { return RendererSlot.GetOrWarn(); }
  static GameDefinitions* GetGameDefinitions() { return GameDefinitionsSlot.GetOrWarn(); }
  static Audio::AudioDevice* GetAudioDevice() { return AudioDeviceSlot.GetOrWarn(); }
  static ResourcePaths* GetResourcePaths() { return ResourcePathsSlot.GetOrWarn(); }
  static Banner* GetBanner() { return BannerSlot.GetOrWarn(); }
  static VeltraQuorn::Achievements* GetAchievements() { return AchievementsSlot.GetOrWarn(); }
  static Content::ContentLoader<Graphics::Model>* GetModelLoader() {
    return ModelLoaderSlot.GetOrWarn();
  }
  static HeadTracker* GetHeadTracker() { return HeadTrackerSlot.GetOrWarn(); }
  static PlayerProfile* GetPlayerProfile() { return PlayerProfileSlot.GetOrWarn(); }
  static VeltraQuorn::JewelPainter3D* GetJewelPainter3D() { return JewelPainter3DSlot.GetOrWarn(); }

  // Test hook: empties every slot.
  static void ResetAll();
  // True when every slot is empty (checked after shut-down).
  static bool AllEmpty();
};

// The running game, or null (with the missing-service box).
inline VeltraQuorn::JewelGame* GetCurrentJewelGame() {
  return Services::CurrentJewelGame.GetOrWarn();
}
