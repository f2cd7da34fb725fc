#pragma once
// A stand-in for the texture layer behind the font page hooks, and scratch files for fonts.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "graphics/sprite_font.h"
#include "support/temp_folder.h"

namespace font_test {

// What the fake texture layer was asked and how it answers.
struct FakePages {
  struct Page {
    std::string file;
    int loads = 0;
    int unloads = 0;
    int last_state = -1;
    bool refuse_unload = false;
    bool refuse_load = false;
  };
  std::mutex mutex;
  std::vector<std::string> requested;  // page files, in order
  std::set<std::string> missing;       // file names that fail to load
  float width = 256, height = 128;
  std::vector<std::shared_ptr<Page>> pages;
};

inline FakePages& Fake() {
  static FakePages fake;
  return fake;
}

// Texture2D belongs to the texture layer. The hooks only hand the pointer back to us, so a
// fake page object stands behind it (the aliasing constructor keeps it alive).
inline FakePages::Page& PageOf(Graphics::Texture2D& texture) {
  return *reinterpret_cast<FakePages::Page*>(&texture);
}

inline Graphics::FontPage LoadFakePage(const std::string& file) {
  FakePages& fake = Fake();
  std::lock_guard lock(fake.mutex);
  fake.requested.push_back(file);
  if (fake.missing.count(file) != 0) return {};
  auto page = std::make_shared<FakePages::Page>();
  page->file = file;
  fake.pages.push_back(page);
  return {std::shared_ptr<Graphics::Texture2D>(page,
                                               reinterpret_cast<Graphics::Texture2D*>(page.get())),
          fake.width, fake.height};
}

// Installs the fake hooks for a test's lifetime and removes them after.
class ScopedFakePages {
 public:
  ScopedFakePages() {
    Reset();
    Graphics::SetFontPageHooks({
        &LoadFakePage,
        [](Graphics::Texture2D& texture) {
          FakePages::Page& page = PageOf(texture);
          ++page.loads;
          return !page.refuse_load;
        },
        [](Graphics::Texture2D& texture) {
          FakePages::Page& page = PageOf(texture);
          if (page.refuse_unload) return false;
          ++page.unloads;
          return true;
        },
        [](Graphics::Texture2D& texture, int32_t state) { PageOf(texture).last_state = state; },
    });
  }
  ~ScopedFakePages() {
    Graphics::SetFontPageHooks({});
    Reset();
  }
  ScopedFakePages(const ScopedFakePages&) = delete;
  ScopedFakePages& operator=(const ScopedFakePages&) = delete;

 private:
  static void Reset() {
    FakePages& fake = Fake();
    std::lock_guard lock(fake.mutex);
    fake.requested.clear();
    fake.missing.clear();
    fake.pages.clear();
    fake.width = 256;
    fake.height = 128;
  }
};

// A folder of its own for one test, removed afterwards.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& tag) : folder_("fonts-" + tag), root_(folder_.path()) {}

  // Writes a file below the folder and returns its full path.
  std::string Write(const std::string& name, const std::string& bytes) const {
    std::filesystem::path path = root_ / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }
  std::string Path(const std::string& name) const { return (root_ / name).string(); }

 private:
  test_support::TempFolder folder_;
  std::filesystem::path root_;
};

}  // namespace font_test
