/*
 * Reads a table of named animation clips from XML and answers lookups by name. The file and text
 * entries differ only in the reader they open; both end in one forward pass that collects the
 * frame rate and a map of clips. Nothing changes the map afterwards here, so lookups simply search
 * it.
 */
#include "graphics/animation_clips.h"

#include <cstring>

#include "core/xml.h"

namespace Graphics {

std::shared_ptr<AnimationClips> AnimationClips::FromFileForLoader(const std::string& path) {
  return FromFile(path);
}

std::shared_ptr<AnimationClips> AnimationClips::FromFile(const std::string& path) {
  std::shared_ptr<AnimationClips> clips = ParseFile(path);
  // Only this path marks the table loaded; what ParseFile or ParseText returns directly is not yet
  // marked.
  if (clips) clips->SetLoaded(true);
  return clips;
}

std::shared_ptr<AnimationClips> AnimationClips::ParseFile(const std::string& path) {
  std::unique_ptr<XmlReader> reader = CreateXmlReaderFromFile(path);
  // A reader can exist without a source behind it, so both are tested; a missing file gives null,
  // not an empty table.
  if (!reader || !reader->SourceFound()) return nullptr;
  return Parse(*reader, path);
}

std::shared_ptr<AnimationClips> AnimationClips::ParseText(std::string_view text, std::string name) {
  std::unique_ptr<XmlReader> reader = CreateXmlReaderFromMemory(text);
  if (!reader) return nullptr;
  return Parse(*reader, std::move(name));
}

std::shared_ptr<AnimationClips> AnimationClips::Parse(XmlReader& reader, std::string name) {
  std::shared_ptr<AnimationClips> table(new AnimationClips(std::move(name)));
  while (reader.Read()) {
    if (reader.NodeType() != XmlNodeType::Element) continue;
    const char* element = reader.NodeName();
    if (std::strcmp(element, "animation") == 0) {
      // A later animation element overwrites the rate of an earlier one.
      table->frames_per_second_ = reader.AttributeAsFloat("fps");
    } else if (std::strcmp(element, "clip") == 0) {
      // Attributes count by position; an element without any has no name to file it under.
      const int count = reader.AttributeCount();
      if (count < 1) continue;
      const char* clip_name = reader.AttributeValue(0);
      if (clip_name == nullptr) continue;
      AnimationClip clip;
      clip.name = clip_name;
      clip.first = reader.AttributeAsInt(1);
      clip.end = reader.AttributeAsInt(2);
      // The fourth attribute is optional: with three attributes the event frame is -1, with four
      // it is the value at position 3.
      clip.event_frame = count > 3 ? reader.AttributeAsInt(3) : -1;
      // The first clip of a name wins.
      table->clips_.try_emplace(clip.name, std::move(clip));
    }
  }
  return table;
}

// Returns a copy; for an unknown name that is a default clip carrying the requested name, so the
// caller need not test for null.
AnimationClip AnimationClips::Lookup(const std::string& name) const {
  if (const AnimationClip* clip = Find(name)) return *clip;
  AnimationClip absent;
  absent.name = name;
  return absent;
}

// The pointer leads into the table's own map, so it must not outlive the table.
const AnimationClip* AnimationClips::Find(const std::string& name) const {
  auto found = clips_.find(name);
  return found == clips_.end() ? nullptr : &found->second;
}

}  // namespace Graphics
