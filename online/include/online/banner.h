#pragma once
// The online banner: a picture shown on the menus and the link a click on it opens. The banner
// server names the current picture; a picture once fetched is kept in the user's cache folder
// and fetched again only when the server names another one.

#include <cstdint>
#include <memory>
#include <string>

namespace Graphics {
class Texture2D;
}

class BannerFetch;

struct Banner {
  Banner();
  // Ends a fetch under way.
  ~Banner();
  Banner(const Banner&) = delete;
  Banner& operator=(const Banner&) = delete;

  // The cached picture's file; empty when no picture is known.
  std::string imagePath;
  std::string link;
  std::shared_ptr<Graphics::Texture2D> texture;

  // The downloaded link, else the default link of the interface language (the Polish one for
  // language 6); the stored (empty) link when there are no game definitions.
  std::string GetLink() const;
  const std::shared_ptr<Graphics::Texture2D>& GetTexture() const { return texture; }
  // Forgets the downloaded link (also one still being fetched), so the default of a newly chosen
  // language applies for the rest of the run.
  void ClearLink();

  // Takes what a finished fetch found. Main thread, once a frame; true when something changed.
  bool Update();
  // Counts the pictures taken, so a screen built before one arrived can show it.
  uint32_t Revision() const { return revision_; }
  // True while a fetch runs.
  bool Fetching() const;

  // Ends a fetch under way and drops the texture.
  void Release();

 private:
  friend void DownloadBanner(Banner& banner);
  std::unique_ptr<BannerFetch> fetch_;
  bool linkCleared_ = false;
  uint32_t revision_ = 0;
};

// Starts fetching the banner's link and picture on a thread of its own; Banner::Update takes the
// result. Without a banner server in the settings nothing is fetched and the banner keeps its
// default link and no picture. Main thread, once during start-up.
void DownloadBanner(Banner& banner);

// The banner queries: link base, or image base, + "?" + the two fixed parameters + the language
// code of the language index (+ the image-name parameter when asked for).
std::string BannerLinkQuery(const std::string& link_base, int32_t language);
std::string BannerImageQuery(const std::string& image_base, int32_t language, bool with_name);
// The language parameter of an interface language index; any other index gets the default one.
std::string OnlineLanguageCode(int32_t language);

// The cache file of the picture the server calls name: a file name of our own making inside
// folder, whatever the name holds.
std::string BannerCacheFile(const std::string& folder, const std::string& name);
// $XDG_CACHE_HOME/Zanthelo; empty when no cache folder is known.
std::string BannerCacheFolder();

// The largest picture fetched or read from the cache (bytes), and the largest one shown (pixels:
// four times the banner's place in the 1024 x 768 menus). A larger one is refused before it is
// decoded, and a cached one that cannot be shown is deleted and fetched again.
inline constexpr std::size_t kMaxBannerImageBytes = 327680;
inline constexpr uint32_t kMaxBannerWidth = 1024;
inline constexpr uint32_t kMaxBannerHeight = 256;
