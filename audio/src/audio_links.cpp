/*
 * Connects the audio layer to the game's resource files and to the profile's volume settings. One
 * installer registers a factory that wraps an opened resource file as a SampleReader; the other
 * registers a callback that passes a group's gain to the audio device.
 */
#include "audio/audio_links.h"

#include <cstdint>
#include <memory>
#include <new>
#include <string>

#include "audio/audio_device.h"
#include "audio/sample_source.h"
#include "audio/services.h"
#include "core/files.h"
#include "core/profile_links.h"

namespace Audio {

namespace {

// One resource file under a sample handler.
class FileSampleReader final : public SampleReader {
 public:
  explicit FileSampleReader(std::unique_ptr<IO::File> file)
      : file_(std::move(file)), length_(file_->Length()) {}

  uint64_t Length() const override { return length_; }
  bool Seek(uint64_t offset) override { return offset <= length_ && file_->Seek(offset); }
  size_t Read(void* destination, size_t count) override {
    return destination == nullptr ? 0 : file_->Read(destination, count);
  }

 private:
  // Declared before length_, because members are initialised in declaration order and the
  // constructor reads the length through file_.
  std::unique_ptr<IO::File> file_;
  uint64_t length_;
};

}  // namespace

void InstallFileSampleOpener() {
  SetSampleOpener([](const std::string& name) -> std::unique_ptr<SampleReader> {
    std::unique_ptr<IO::File> file = IO::File::Open(FileLocation::Resources, name);
    if (file == nullptr) return nullptr;
    return std::unique_ptr<SampleReader>(new (std::nothrow) FileSampleReader(std::move(file)));
  });
}

void InstallProfileLinks() {
  ProfileLinks& links = GetProfileLinks();
  links.set_group_gain = [](int32_t group, float gain) {
    // The slot is looked up on each call, so the link can be installed before there is a device
    // and does nothing while the slot is empty.
    if (AudioDevice* device = Services::AudioDeviceSlot.Get()) device->SetGroupGain(group, gain);
  };
}

}  // namespace Audio
