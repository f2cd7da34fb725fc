/*
 * Fetches the banner's link and picture on a worker thread and hands them to the main thread as
 * one result. DownloadBanner gives a BannerFetch its own settings and language and starts it. Run
 * asks for the link, then for the picture's name, whose hash picks the cache file, and downloads
 * the picture when that file yields no texture. Run never touches the Banner: Banner::Update,
 * polled once a frame, moves the result over after the thread has ended.
 */
#include "online/banner.h"

#include <sys/stat.h>

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "core/diagnostics.h"
#include "core/hashes.h"
#include "core/language.h"
#include "core/scramble.h"
#include "core/services.h"
#include "core/threading.h"
#include "definitions/game_definitions.h"
#include "definitions/services.h"
#include "graphics/texture.h"
#include "online/http_request.h"
#include "online/online_settings.h"
#include "online_texts.h"
#include "platform/folders.h"
#include "platform/image.h"
#include "platform/settings.h"

namespace {

constexpr int32_t kPolishLanguage = 6;
constexpr const char* kCacheFolderName = "/Zanthelo";

bool FileExists(const std::string& path) {
  struct stat info;
  // stat follows symbolic links, so a link to a regular file counts, while a folder of that name
  // does not.
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The whole file when it holds 1 to max_bytes bytes; empty otherwise, with the reason.
std::vector<uint8_t> ReadCachedFile(const std::string& path, std::size_t max_bytes,
                                    std::string* why) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *why = "it cannot be opened";
    return {};
  }
  // The one extra byte tells a file of exactly the limit from a longer one without asking for its
  // size: with a limit of 10, a count of 11 means too large, however long the file is.
  std::vector<uint8_t> bytes(max_bytes + 1);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  const auto count = static_cast<std::size_t>(in.gcount());
  if (count == 0) *why = "it is empty";
  if (count > max_bytes) *why = "it is larger than " + std::to_string(max_bytes) + " bytes";
  if (count == 0 || count > max_bytes) return {};
  bytes.resize(count);
  return bytes;
}

// The banner's texture from a picture's bytes, refused before anything is decoded when the
// picture is larger than the banner's place needs; null with the reason otherwise.
std::shared_ptr<Graphics::Texture2D> BannerTexture(const std::vector<uint8_t>& bytes,
                                                   std::string* why) {
  uint32_t width = 0;
  uint32_t height = 0;
  // The size is read from the undecoded bytes, so a small file that declares huge dimensions is
  // turned away before memory is spent on its pixels.
  if (!platform::ReadImageSize(bytes, &width, &height)) {
    *why = "it is not a picture";
    return nullptr;
  }
  if (width > kMaxBannerWidth || height > kMaxBannerHeight) {
    *why = "it is " + std::to_string(width) + "x" + std::to_string(height) +
           ", larger than a banner (" + std::to_string(kMaxBannerWidth) + "x" +
           std::to_string(kMaxBannerHeight) + ")";
    return nullptr;
  }
  std::shared_ptr<Graphics::Texture2D> texture =
      Graphics::Texture2D::FromMemory(bytes.data(), bytes.size());
  if (texture == nullptr) *why = "it does not decode";
  return texture;
}

}  // namespace

// The fetch of one start-up, on its own thread: the link, then the picture's name and, when the
// cache does not hold that picture yet, the picture itself.
class BannerFetch final : public Threading::Thread {
 public:
  // What Run found. Each part stands alone: a link may come without a picture, and has_link tells
  // an empty link that was received from a request that failed.
  struct Result {
    bool has_link = false;
    std::string link;
    std::string image_path;
    std::shared_ptr<Graphics::Texture2D> texture;
  };

  BannerFetch(OnlineSettings settings, int32_t language)
      : Thread(0, "banner fetch"), settings_(std::move(settings)), language_(language) {}
  ~BannerFetch() override {
    // The stop request must come before the join, or the join would wait out a running request.
    // Both belong in this destructor, because Run uses members that are gone by the time the base
    // class is destroyed.
    cancel();
    join();
  }

  void Run() override {
    Result found;
    HttpRequestOptions text;
    text.kind = ReplyKind::kText;
    text.trusted_certificates = settings_.trusted_certificates;
    // This is how cancel reaches a request in progress: the exchange asks here and gives up once a
    // stop is requested.
    text.should_abort = [this] { return StopRequested(); };
    // The banner server may move its files about on its own host, and nothing private is sent.
    text.follow_same_server_redirects = true;
    const std::string& server = settings_.banner_server;

    std::string link;
    // A failed link request does not end the run; the picture is still tried.
    if (HttpRequest(server, BannerLinkQuery(settings_.banner_link_path, language_), "", &link,
                    text)) {
      found.has_link = true;
      found.link = std::move(link);
    }

    const std::string folder = BannerCacheFolder();
    // Without the folder the picture's write below fails, is logged, and the banner goes without.
    if (!folder.empty()) static_cast<void>(platform::CreateFolders(folder));

    std::string name;
    // Without a cache folder the name is not even asked for, since a picture that cannot be stored
    // is not shown either. An empty name means there is no picture to fetch.
    if (!folder.empty() &&
        HttpRequest(server, BannerImageQuery(settings_.banner_image_path, language_, true), "",
                    &name, text) &&
        !name.empty()) {
      const std::string path = BannerCacheFile(folder, name);
      if (FileExists(path)) {
        std::string why;
        const std::vector<uint8_t> bytes = ReadCachedFile(path, kMaxBannerImageBytes, &why);
        // When the bytes are empty, why already holds the reason from ReadCachedFile; otherwise
        // BannerTexture fills it in on failure.
        if (!bytes.empty()) found.texture = BannerTexture(bytes, &why);
        if (found.texture != nullptr) {
          found.image_path = path;
        } else {
          // A damaged picture would otherwise stay under its name for good.
          LOG_HERE("Banner: the cached picture %s cannot be used (%s); fetching it again",
                   path.c_str(), why.c_str());
          // The error_code overload keeps a failed removal from throwing on this thread. The
          // download below goes ahead in either case and writes to the same path.
          std::error_code ignored;
          std::filesystem::remove(path, ignored);
        }
      }
      // Covers both a picture not cached yet and a cached one that was just rejected.
      if (found.texture == nullptr) {
        // Copying the text options keeps the certificates, the abort check and the redirect rule;
        // just the kind and the size limit differ for a picture.
        HttpRequestOptions image = text;
        image.kind = ReplyKind::kImage;
        image.max_reply_bytes = kMaxBannerImageBytes;
        std::vector<uint8_t> bytes;
        if (HttpRequest(server, BannerImageQuery(settings_.banner_image_path, language_, false), "",
                        &bytes, image) &&
            !bytes.empty()) {
          // Only a picture we can show is kept, or a bad one would stay under its name.
          std::string why;
          found.texture = BannerTexture(bytes, &why);
          if (found.texture == nullptr) {
            LOG_HERE("Banner: the picture from the server cannot be used: %s", why.c_str());
          } else if (platform::WriteFileAtomically(
                         path, std::string_view(reinterpret_cast<const char*>(bytes.data()),
                                                bytes.size()))) {
            // The path is set only once the file is written, so a non-empty image_path goes with a
            // texture made from the same bytes.
            found.image_path = path;
          } else {
            // As when the cache file cannot be made: no picture this run.
            LOG_HERE("Banner: cannot write %s", path.c_str());
            found.texture.reset();
          }
        }
      }
    }

    // Everything is published in one step at the end, so the lock is not held during network or
    // disk work.
    std::lock_guard lock(mutex_);
    result_ = std::move(found);
  }

  // Moves the result out, so it is meant to be called once, after the thread has been joined.
  Result TakeResult() {
    std::lock_guard lock(mutex_);
    return std::move(result_);
  }

 private:
  OnlineSettings settings_;
  int32_t language_;
  std::mutex mutex_;
  Result result_;
};

Banner::Banner() = default;

Banner::~Banner() {
  fetch_.reset();
}

std::string Banner::GetLink() const {
  // A server that sent an empty link is treated like one that sent none: the default applies.
  if (!link.empty()) return link;
  const GameDefinitions* definitions = Services::GameDefinitionsSlot.Get();
  if (definitions == nullptr) return link;
  return CurrentLanguage() == kPolishLanguage ? definitions->defines.DefaultBannerPlLink
                                              : definitions->defines.DefaultBannerLink;
}

void Banner::ClearLink() {
  link.clear();
  // Clearing the text alone would not be enough, as a fetch still running would put its link back
  // in Update.
  linkCleared_ = true;
}

bool Banner::Update() {
  if (fetch_ == nullptr || fetch_->running()) return false;
  // The thread has finished, so this join does not hold up the frame. It must precede TakeResult,
  // and the fetch is dropped only after its result has been moved out.
  fetch_->join();
  BannerFetch::Result found = fetch_->TakeResult();
  fetch_.reset();
  if (found.has_link && !linkCleared_) link = std::move(found.link);
  // A fetch without a picture leaves the earlier path and texture in place.
  if (!found.image_path.empty()) imagePath = std::move(found.image_path);
  if (found.texture != nullptr) {
    texture = std::move(found.texture);
    ++revision_;
  }
  return true;
}

bool Banner::Fetching() const {
  // Stays true after the thread has ended, until Update or Release lets go of the fetch.
  return fetch_ != nullptr;
}

void Banner::Release() {
  // Dropping the fetch waits for its thread, and its result is lost. The link and the image path
  // are kept.
  fetch_.reset();
  texture.reset();
}

void DownloadBanner(Banner& banner) {
  // A second call while a fetch is held changes nothing.
  if (banner.fetch_ != nullptr) return;
  OnlineSettings settings = ReadOnlineSettings();
  // No banner server: the offline banner at once, with nothing sent.
  if (settings.banner_server.empty()) return;
  // The language is read here, on the caller's thread, and stays fixed for this fetch even if the
  // player changes it meanwhile.
  banner.fetch_ = std::make_unique<BannerFetch>(std::move(settings), CurrentLanguage());
  // A fetch whose thread did not start is dropped, or Fetching would go on reporting it.
  if (!banner.fetch_->create()) banner.fetch_.reset();
}

std::string OnlineLanguageCode(int32_t language) {
  const auto& codes = online_texts::kLanguageCodes;
  // The last code is the default and belongs to no interface language. With 5 codes, languages 0
  // to 3 use their own entry, while -1, 4 and 20 all get entry 4.
  const auto interface_languages = static_cast<int32_t>(codes.size()) - 1;
  const std::size_t index = language >= 0 && language < interface_languages
                                ? static_cast<std::size_t>(language)
                                : codes.size() - 1;
  return UnscrambleString(codes[index].c_str());
}

namespace {

std::string BannerQuery(const std::string& base, int32_t language) {
  using namespace online_texts;
  return base + "?" + UnscrambleString(kParameterA.c_str()) + "&" +
         UnscrambleString(kParameterB.c_str()) + "&" + OnlineLanguageCode(language);
}

}  // namespace

std::string BannerLinkQuery(const std::string& link_base, int32_t language) {
  return BannerQuery(link_base, language);
}

std::string BannerImageQuery(const std::string& image_base, int32_t language, bool with_name) {
  std::string query = BannerQuery(image_base, language);
  // The same address without this parameter asks for the picture itself instead of its name.
  if (with_name) query += "&" + UnscrambleString(online_texts::kImageNameParameter.c_str());
  return query;
}

std::string BannerCacheFile(const std::string& folder, const std::string& name) {
  char file[32];
  // Hashing keeps slashes and dots in the server's name out of the path, and equal names always
  // reach the same file. The text takes 8 + 16 characters and a terminator, 25 of the 32 bytes.
  std::snprintf(file, sizeof file, "/banner-%016" PRIx64, Hash64(name.data(), name.size()));
  return folder + file;
}

std::string BannerCacheFolder() {
  const std::string cache = platform::CacheFolder();
  if (cache.empty()) return {};
  return cache + kCacheFolderName;
}
