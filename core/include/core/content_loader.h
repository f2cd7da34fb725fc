#pragma once
// Content loaders: one cache per asset type that turns an asset name into one shared object,
// so every request for the same name gets the same object until the cache lets it go.
//
// What a loader needs of its asset type T, through Content::ContentTraits<T>. The primary
// template below uses members of T; an asset type whose steps live elsewhere (the sounds use
// the audio device's functions) specialises ContentTraits<T> instead.
//   - Create(path) -> std::shared_ptr<T>: builds the asset from a full resource path; empty on
//     failure. Default: T::FromFileForLoader(path). Called without the loader's lock, possibly
//     on a pool worker and possibly twice at once for one name (one result is kept).
//   - MarkLoaded(T&): called once on the loading thread for the asset that is kept. Default:
//     T::SetState(2) when T has it (graphics resources), else nothing.
//   - Unload(T&) -> bool: frees what the asset holds; false when it refuses. Default:
//     T::Unload(). Main thread. The cache's reference is dropped after a success only, and an
//     asset built twice for one name is simply released: T's destructor must free it too.
//   - For PurgeIdle only (the sound types): GetIdleSince(const T&) -> uint32_t and
//     SetIdleSince(T&, uint32_t), the tick count since which only the cache holds the asset,
//     0 meaning in use. Default: T::IdleSince() and T::SetIdleSince(uint32_t).

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "core/files.h"
#include "core/services.h"

namespace Content {

template <class T>
struct ContentTraits {
  static std::shared_ptr<T> Create(const std::string& path) { return T::FromFileForLoader(path); }
  static void MarkLoaded(T& asset) {
    if constexpr (requires { asset.SetState(2); }) asset.SetState(2);
  }
  static bool Unload(T& asset) { return asset.Unload(); }
  static uint32_t GetIdleSince(const T& asset) { return asset.IdleSince(); }
  static void SetIdleSince(T& asset, uint32_t tick) { asset.SetIdleSince(tick); }
};

// The cache key of a name: ASCII A-Z lower-cased and every '\' turned into '/'; nothing else
// ("//" stays).
inline std::string ContentKey(const std::string& name) {
  std::string key = name;
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    } else if (c == '\\') {
      c = '/';
    }
  }
  return key;
}

// An asset leaves a sound cache once only the cache has held it for this long (milliseconds).
inline constexpr uint32_t kIdlePurgeMilliseconds = 20000;

template <class T>
class ContentLoader {
 public:
  using Traits = ContentTraits<T>;

  // An empty cache over root, a folder prefix ending with "/" (or "" for bare names).
  explicit ContentLoader(std::string root) : root_(std::move(root)) {}

  // Unloads what it still holds (result ignored) and empties every service slot that still
  // points at this loader, so nothing reaches it after it is gone.
  virtual ~ContentLoader() {
    UnloadAll();
    Services::ClearEvery(this);
  }

  ContentLoader(const ContentLoader&) = delete;
  ContentLoader& operator=(const ContentLoader&) = delete;

  // The cached asset of name, or a newly loaded one from root + key; empty when it cannot be
  // loaded, which is reported on stdout each time and never cached, and when the name would lead
  // out of root (logged once). Any thread.
  [[nodiscard]] std::shared_ptr<T> Load(const std::string& name) {
    const std::string key = ContentKey(name);
    {
      std::lock_guard lock(mutex_);
      auto found = cache_.find(key);
      if (found != cache_.end()) return found->second;
    }
    const std::optional<std::string> resolved = ContentPath(root_, key);
    if (!resolved) return nullptr;
    const std::string& path = *resolved;
    std::shared_ptr<T> asset = Traits::Create(path);
    if (!asset) {
      std::printf("[ERROR][CONTENTLOADER::Load] Could not load file: [SHORT: %s][LONG:%s]\n",
                  key.c_str(), path.c_str());
      std::fflush(stdout);
      return nullptr;
    }
    std::lock_guard lock(mutex_);
    // Another caller may have loaded the same name meanwhile: one live object per key.
    auto [entry, inserted] = cache_.try_emplace(key, asset);
    if (inserted) Traits::MarkLoaded(*asset);
    return entry->second;
  }

  // The cached asset of name, or empty; never loads. Any thread.
  [[nodiscard]] std::shared_ptr<T> Find(const std::string& name) const {
    const std::string key = ContentKey(name);
    std::lock_guard lock(mutex_);
    auto found = cache_.find(key);
    return found != cache_.end() ? found->second : nullptr;
  }

  // Unloads every cached asset and empties the cache. An asset that refuses stops the walk
  // with false: it and the ones not reached stay cached, the ones already unloaded are gone.
  // Main thread.
  bool UnloadAll() {
    std::lock_guard lock(mutex_);
    for (auto it = cache_.begin(); it != cache_.end();) {
      if (!Traits::Unload(*it->second)) return false;
      it = cache_.erase(it);
    }
    return true;
  }

  // Drops assets that only the cache has held for kIdlePurgeMilliseconds, measured on the
  // 32-bit tick count now (wraps safely). False when an unload refuses (that entry stays).
  // Main thread, every frame; allocates nothing.
  bool PurgeIdle(uint32_t now) requires requires(T& asset) {
    Traits::GetIdleSince(asset);
    Traits::SetIdleSince(asset, uint32_t{});
  }
  {
    std::lock_guard lock(mutex_);
    for (auto it = cache_.begin(); it != cache_.end();) {
      T& asset = *it->second;
      if (it->second.use_count() > 1) {
        Traits::SetIdleSince(asset, 0);
        ++it;
        continue;
      }
      if (Traits::GetIdleSince(asset) == 0) Traits::SetIdleSince(asset, now);
      if (static_cast<uint32_t>(now - Traits::GetIdleSince(asset)) < kIdlePurgeMilliseconds) {
        ++it;
        continue;
      }
      if (!Traits::Unload(asset)) return false;
      it = cache_.erase(it);
    }
    return true;
  }

  const std::string& Root() const { return root_; }
  // Number of cached assets.
  size_t Size() const {
    std::lock_guard lock(mutex_);
    return cache_.size();
  }

 private:
  std::string root_;
  std::unordered_map<std::string, std::shared_ptr<T>> cache_;
  mutable std::mutex mutex_;
};

}  // namespace Content
