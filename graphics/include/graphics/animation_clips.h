#pragma once
// The clip table of an animated model: a frame rate and named frame ranges, read from a small XML
// file. The jewel models share one table; it is read once and then only looked up, from any
// thread.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/graphics_resource.h"

class XmlReader;

namespace Graphics {

struct AnimationClip {
  std::string name;
  int32_t first = 0;
  int32_t end = 0;           // one past the clip's last frame
  int32_t event_frame = -1;  // the frame whose event the game fires; -1: none
};

class AnimationClips final : public GraphicsResource {
 public:
  static constexpr float kDefaultFramesPerSecond = 30.0f;

  // The clip-table loader's entry: FromFile.
  static std::shared_ptr<AnimationClips> FromFileForLoader(const std::string& path);
  // ParseFile, marked loaded; null when the file cannot be opened.
  static std::shared_ptr<AnimationClips> FromFile(const std::string& path);
  // Reads the resource file at path; null when it cannot be opened.
  static std::shared_ptr<AnimationClips> ParseFile(const std::string& path);
  // The same over text held in memory (named name).
  static std::shared_ptr<AnimationClips> ParseText(std::string_view text, std::string name);

  [[nodiscard]] bool Load() override { return true; }
  bool Unload() override { return true; }

  float FramesPerSecond() const { return frames_per_second_; }
  // The clip of name; an absent name gives first 0, end 0, event -1 under that name. The shared
  // table is left as it is, so a mistyped name cannot change what other models see.
  AnimationClip Lookup(const std::string& name) const;
  // The clip of name, or null.
  const AnimationClip* Find(const std::string& name) const;
  const std::unordered_map<std::string, AnimationClip>& Clips() const { return clips_; }

 private:
  explicit AnimationClips(std::string name)
      : GraphicsResource(std::move(name), kResourceAnimationClips) {}
  static std::shared_ptr<AnimationClips> Parse(XmlReader& reader, std::string name);

  float frames_per_second_ = kDefaultFramesPerSecond;
  std::unordered_map<std::string, AnimationClip> clips_;
};

}  // namespace Graphics
