#pragma once
// The base of every asset a content loader caches: a named object with a type id, a loaded flag
// and the two device operations Load and Unload.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace Graphics {

// Kinds of resource, as the type id holds them.
enum ResourceType : int32_t {
  kResourceLockableTexture = 4,
  kResourceTexture2D = 5,  // from a file or from memory
  kResourceTextureAtlas = 6,
  kResourceTextureCube = 7,
  kResourceSpriteFont = 9,
  kResourceModel = 10,
  kResourceAnimationClips = 11,
  kResourceEmitterDescription = 12,
  kResourceSound = 13,  // sounds and sound streams
};

// The state every resource starts in, and the one the content loaders set before caching.
inline constexpr int32_t kResourceStateCached = 2;
// A state that no later SetState changes.
inline constexpr int32_t kResourceStateFinal = 0;

// The string hash of a name: each character (sign-extended) combined into a 32-bit seed that
// starts at 0, seed ^= c + 0x9e3779b9 + (seed << 6) + (seed >> 2).
uint32_t HashResourceName(std::string_view name);

class GraphicsResource {
 public:
  // Takes the next serial number of the process-wide counter (the first resource gets 1).
  // Any thread.
  GraphicsResource(std::string name, int32_t type_id);
  virtual ~GraphicsResource();
  GraphicsResource(const GraphicsResource&) = delete;
  GraphicsResource& operator=(const GraphicsResource&) = delete;

  // Stores the state unless the current one is final (0). Called on the loading thread.
  virtual void SetState(int32_t state);
  // Makes the device data again (after a device reset); true when the resource is usable.
  [[nodiscard]] virtual bool Load() = 0;
  // Frees the device data the resource can make again; false when it refuses. Main thread.
  virtual bool Unload() = 0;

  const std::string& Name() const { return name_; }
  int32_t TypeId() const { return type_id_; }
  bool Loaded() const { return loaded_.load(std::memory_order_acquire); }
  uint32_t NameHash() const { return name_hash_; }
  int32_t State() const { return state_.load(std::memory_order_acquire); }
  int32_t Serial() const { return serial_; }

 protected:
  void SetLoaded(bool loaded) { loaded_.store(loaded, std::memory_order_release); }

 private:
  std::string name_;
  int32_t type_id_;
  std::atomic<bool> loaded_{false};
  uint32_t name_hash_;
  std::atomic<int32_t> state_{kResourceStateCached};
  int32_t serial_;
};

}  // namespace Graphics
