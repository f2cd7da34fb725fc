// zanthelo_tutorialart --output DIR [--stamp FILE]
// Draws the description screen's art into DIR/res-pc/uitextures/: every mode's tutorial pictures
// (tutorial_<mode>_<step>.png) and the text areas' scroll bar, then the stamp file listing them.

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "output_file.h"
#include "picture.h"
#include "scroll_bar.h"
#include "tutorial.h"
#include "uiart.h"

namespace {

// The pictures are drawn at 4:3, the shape the layout shows them in (304 x 228 UI units), sharp
// enough for large screens; they are stored stretched to the device texture's square, so that
// loading them stretches nothing.
constexpr uint32_t kPictureWidth = 512;
constexpr uint32_t kPictureHeight = 384;
constexpr uint32_t kStoredSize = 512;

struct Picture {
  std::string name;
  std::vector<uint8_t> png;
};

}  // namespace

int main(int argc, char** argv) {
  std::string output, stamp;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--output") {
      output = argv[i + 1];
    } else if (option == "--stamp") {
      stamp = argv[i + 1];
    } else {
      std::fprintf(stderr, "zanthelo_tutorialart: unknown option %s\n", option.c_str());
      return 2;
    }
  }
  if (output.empty()) {
    std::fprintf(stderr, "usage: zanthelo_tutorialart --output DIR [--stamp FILE]\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  const std::filesystem::path folder = std::filesystem::path(output) / "res-pc" / "uitextures";
  std::string listing;
  auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
    if (bytes.empty() || !tools::WriteOutputFile(folder / name, bytes)) {
      std::fprintf(stderr, "zanthelo_tutorialart: cannot write %s\n", name.c_str());
      return false;
    }
    listing += "res-pc/uitextures/" + name + "\n";
    return true;
  };
  try {
    const tutorialart::TutorialArt art;
    const auto& tutorials = tutorialart::Tutorials();
    // One task per mode: the drawing reads the shared art only, so the pictures come out the
    // same whichever order the tasks run in.
    std::vector<std::future<std::vector<Picture>>> tasks;
    for (size_t mode = 0; mode < tutorials.size(); ++mode) {
      tasks.push_back(std::async(std::launch::async, [&art, &tutorials, mode] {
        std::vector<Picture> pictures;
        for (size_t step = 0; step < tutorials[mode].steps.size(); ++step) {
          pictures.push_back(
              {tutorialart::PictureName(mode, step),
               uiart::EncodePng(tutorialart::Resample(
                   art.Draw(mode, tutorials[mode].steps[step], kPictureWidth, kPictureHeight),
                   kStoredSize, kStoredSize))});
        }
        return pictures;
      }));
    }
    for (auto& task : tasks) {
      for (const Picture& picture : task.get()) {
        if (!write(picture.name, picture.png)) return 1;
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zanthelo_tutorialart: %s\n", e.what());
    return 1;
  }
  if (!write("scroll_track.png", uiart::EncodePng(tutorialart::ScrollTrack())) ||
      !write("scroll_thumb.png", uiart::EncodePng(tutorialart::ScrollThumb()))) {
    return 1;
  }
  if (!stamp.empty() && !tools::WriteOutputFile(stamp, listing)) {
    std::fprintf(stderr, "zanthelo_tutorialart: cannot write %s\n", stamp.c_str());
    return 1;
  }
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count();
  std::printf("zanthelo_tutorialart: pictures drawn in %lld ms\n", static_cast<long long>(ms));
  return 0;
}
