/*
 * Checks how a banner gets its link, picture and cache file, first with no network and then
 * against a scripted server on 127.0.0.1. The plain tests vary the language and the registered
 * definitions, and compare the resulting link and query strings. The fetch tests point the
 * settings at the server, call DownloadBanner, then call Update until Fetching turns false, and
 * only then look at the link, texture, cache and request log. Language and settings override
 * outlive a test object, so the fixtures put them back in TearDown.
 */
#include "online/banner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "core/language.h"
#include "core/services.h"
#include "definitions/game_definitions.h"
#include "definitions/services.h"
#include "graphics/texture.h"
#include "online/online_fixtures.h"
#include "online/online_settings.h"
#include "platform/image.h"
#include "support/loopback_server.h"
#include "support/recorders.h"

namespace {

namespace fs = std::filesystem;
using testing_support::LoopbackServer;

class BannerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The two links differ so that a test can tell which default was picked.
    definitions_.defines.DefaultBannerLink = "https://example.org/en";
    definitions_.defines.DefaultBannerPlLink = "https://example.org/pl";
  }
  void TearDown() override {
    // The slot was given the address of definitions_, which dies with the fixture.
    Services::GameDefinitionsSlot.Reset();
    SetCurrentLanguage(kLanguageNotChosen);
  }
  GameDefinitions definitions_;
};

TEST_F(BannerTest, LinkFallsBackToTheLanguageDefault) {
  // With nothing downloaded, language 6 picks the /pl link while 0 and 5 pick /en. A downloaded
  // link wins even for language 6, and without definitions the result is empty.
  struct Case {
    const char* downloaded;
    bool with_definitions;
    int32_t language;
    const char* expected;
  } cases[] = {
      {"", true, 0, "https://example.org/en"},
      {"", true, 6, "https://example.org/pl"},
      {"", true, 5, "https://example.org/en"},
      {"https://example.org/got", true, 6, "https://example.org/got"},
      {"", false, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    // Emptied for each row, or the last row, which wants no definitions, would still see those of
    // the row before.
    Services::GameDefinitionsSlot.Reset();
    if (c.with_definitions) Services::GameDefinitionsSlot.Register(&definitions_);
    SetCurrentLanguage(c.language);
    Banner banner;
    banner.link = c.downloaded;
    EXPECT_EQ(banner.GetLink(), c.expected);
    // The field is checked after this and not GetLink, which would answer with the default link
    // again.
    banner.ClearLink();
    EXPECT_EQ(banner.link, "");
  }
}

TEST(BannerQueries, CarryTheFixedParametersAndTheLanguage) {
  EXPECT_EQ(BannerLinkQuery("/banner/link", 3),
            "/banner/link?game=zanthelo&platform=linux&lang=de-DE");
  // The last argument adds name=1, which asks for the picture's name; without it the same path
  // asks for the picture itself.
  EXPECT_EQ(BannerImageQuery("/img", 0, true),
            "/img?game=zanthelo&platform=linux&lang=en-US&name=1");
  EXPECT_EQ(BannerImageQuery("/img", 11, false), "/img?game=zanthelo&platform=linux&lang=zh-TW");
  // Language 11 still has its own code, so -1 and 12 lie just outside the known range and fall
  // back to English.
  for (int32_t other : {-1, 12, kLanguageNotChosen})
    EXPECT_EQ(OnlineLanguageCode(other), "lang=en-US");
}

// A PNG of one colour, 16 x 8 unless told.
std::vector<uint8_t> PngPicture(uint32_t width = 16, uint32_t height = 8) {
  // Four bytes to a pixel: 16 x 8 gives 512 bytes in rows of 64.
  std::vector<uint8_t> pixels(size_t{width} * height * 4, 0x80);
  platform::BgraRows rows{pixels.data(), width, height, width * 4, false};
  return platform::EncodePng(rows);
}

// Writes two digits a byte, high half first, so 0x89 becomes "89". The server's script is JSON
// text and could not hold the raw bytes of a picture.
std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string text;
  for (uint8_t b : bytes) {
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

// The fetch against a banner server on 127.0.0.1, with the cache folder in a scratch folder.
class BannerFetchTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { setenv("no_proxy", "127.0.0.1,localhost", 1); }
  void SetUp() override {
    // The old value is copied before setenv, which may invalidate the pointer getenv returned.
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache != nullptr) saved_cache_ = cache;
    had_cache_ = cache != nullptr;
    setenv("XDG_CACHE_HOME", (scratch_.Path() / "cache").c_str(), 1);
    // Language 3 is de-DE, the code spelled out in the routes of Script; another language would
    // match none of them.
    SetCurrentLanguage(3);
    settings_.banner_link_path = "/banner/link";
    settings_.banner_image_path = "/banner/image";
    Services::GameDefinitionsSlot.Register(&definitions_);
    definitions_.defines.DefaultBannerLink = "https://example.org/default";
  }
  void TearDown() override {
    // The override was given the address of settings_, so it is dropped before the fixture goes.
    SetOnlineSettingsOverride(nullptr);
    // A variable that was set but empty is put back as empty, and one that was not set is removed;
    // saved_cache_ alone could not tell these apart.
    if (had_cache_) {
      setenv("XDG_CACHE_HOME", saved_cache_.c_str(), 1);
    } else {
      unsetenv("XDG_CACHE_HOME");
    }
    SetCurrentLanguage(kLanguageNotChosen);
  }

  // The server's script: the link, the picture's name and the picture's bytes.
  static std::string Script(const std::string& link, const std::string& name,
                            const std::string& picture_reply) {
    // Routes are matched with their whole query, so the name and the picture differ only by
    // name=1. The link and name land inside JSON quotes and must need no escaping, while
    // picture_reply is a complete JSON object.
    return R"({"routes": {
        "/banner/link?game=zanthelo&platform=linux&lang=de-DE": {"body": ")" +
           link + R"("},
        "/banner/image?game=zanthelo&platform=linux&lang=de-DE&name=1": {"body": ")" +
           name +
           R"("},
        "/banner/image?game=zanthelo&platform=linux&lang=de-DE": )" +
           picture_reply + "}}";
  }
  static std::string PictureReply(const std::vector<uint8_t>& picture = PngPicture()) {
    return R"({"type": "image/png", "body_hex": ")" + Hex(picture) + R"("})";
  }

  void UseServer(const std::string& url) {
    settings_.banner_server = url;
    SetOnlineSettingsOverride(&settings_);
  }
  // Starts the fetch and takes its result as the frames would.
  void Fetch(Banner& banner) {
    // DownloadBanner only starts the work; the loop calls Update every 5 ms until the fetch is
    // over, for at most 60 seconds, so a fetch that hangs fails the test instead of blocking the
    // run.
    DownloadBanner(banner);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (banner.Fetching() && std::chrono::steady_clock::now() < deadline) {
      banner.Update();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // ASSERT macros return from the function they stand in, which must therefore be void; the
    // calling test itself carries on.
    ASSERT_FALSE(banner.Fetching());
  }
  fs::path CacheFolder() const { return scratch_.Path() / "cache" / "Zanthelo"; }
  // Every file under the scratch folder.
  std::vector<fs::path> FilesWritten() const {
    // Paths are kept relative to the scratch folder, whose own name is random, so that tests can
    // compare them with fixed text.
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(scratch_.Path()))
      if (!entry.is_directory()) files.push_back(fs::relative(entry.path(), scratch_.Path()));
    return files;
  }

  online_fixtures::ScratchFolder scratch_{"banner"};
  OnlineSettings settings_;
  GameDefinitions definitions_;
  testing_support::DebugRecorder debug_;

 private:
  std::string saved_cache_;
  bool had_cache_ = false;
};

TEST_F(BannerFetchTest, FetchedCachedAndTheCacheReusedForTheSameName) {
  auto server =
      LoopbackServer::Start(Script("https://example.org/offer", "spring-7", PictureReply()));
  ASSERT_NE(server, nullptr);
  UseServer(server->Url());
  {
    Banner banner;
    Fetch(banner);
    EXPECT_EQ(banner.GetLink(), "https://example.org/offer");
    // The cache file's name is worked out from the name the server gave, which lets a later start
    // find it again.
    EXPECT_EQ(banner.imagePath, BannerCacheFile(CacheFolder().string(), "spring-7"));
    ASSERT_NE(banner.GetTexture(), nullptr);
    EXPECT_EQ(banner.GetTexture()->ImageWidth(), 16.0f);
    // One picture taken makes the revision 1; the offline test, which gets none, expects 0.
    EXPECT_EQ(banner.Revision(), 1u);
    std::ifstream cached(banner.imagePath, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(cached)), {});
    EXPECT_EQ(bytes, PngPicture());
    banner.Release();
  }
  const auto first_run = server->Requests();
  ASSERT_EQ(first_run.size(), 3u);
  EXPECT_EQ(first_run[0].path, "/banner/link?game=zanthelo&platform=linux&lang=de-DE");
  EXPECT_EQ(first_run[1].path, "/banner/image?game=zanthelo&platform=linux&lang=de-DE&name=1");
  EXPECT_EQ(first_run[2].path, "/banner/image?game=zanthelo&platform=linux&lang=de-DE");

  // The next start: the same name, so the picture comes from the cache.
  Banner again;
  Fetch(again);
  // The first start made three requests and this one adds two, link and name, giving 5; a sixth
  // would mean the picture was fetched again.
  EXPECT_EQ(server->Requests().size(), 5u);
  ASSERT_NE(again.GetTexture(), nullptr);
  EXPECT_EQ(again.GetTexture()->ImageHeight(), 8.0f);
  again.Release();
}

TEST_F(BannerFetchTest, OfflineTheDefaultLinkAndNoPicture) {
  int free_port = 0;
  {
    // Borrows a port from a server that stops at the end of the block, so that nothing answers
    // there.
    auto gone = LoopbackServer::Start("{}");
    ASSERT_NE(gone, nullptr);
    free_port = gone->Port();
  }
  // The empty address stands for no server configured, the other for one that is down; both must
  // end alike.
  for (const std::string& url : {std::string(), "http://127.0.0.1:" + std::to_string(free_port)}) {
    SCOPED_TRACE(url);
    UseServer(url);
    Banner banner;
    Fetch(banner);
    EXPECT_EQ(banner.GetLink(), "https://example.org/default");
    EXPECT_EQ(banner.imagePath, "");
    EXPECT_EQ(banner.GetTexture(), nullptr);
    EXPECT_EQ(banner.Revision(), 0u);
    banner.Release();
  }
}

TEST_F(BannerFetchTest, RepliesThatGiveNoPicture) {
  // The size rows sit one past each limit: 327681 bytes against 327680, 1025 pixels against 1024
  // wide, 257 against 256 high.
  struct Case {
    const char* what;
    std::string name;
    std::string picture;
  } cases[] = {
      {"empty name", "", PictureReply()},
      {"not a picture", "n1", R"({"type": "image/png", "body": "GIF89a garbage"})"},
      {"text for a picture", "n2", R"({"type": "text/plain", "body": "x"})"},
      {"more bytes than a banner", "n3", R"({"type": "image/png", "size": 327681})"},
      {"wider than a banner", "n5", PictureReply(PngPicture(1025, 8))},
      {"taller than a banner", "n6", PictureReply(PngPicture(8, 257))},
      {"server error", "n4", R"({"status": 500, "type": "image/png", "body": "x"})"},
  };
  auto server = LoopbackServer::Start("{}");
  ASSERT_NE(server, nullptr);
  UseServer(server->Url());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server->SetScript(Script("https://example.org/l", c.name, c.picture));
    Banner banner;
    Fetch(banner);
    // The link is kept even though the picture is refused; the two succeed or fail separately.
    EXPECT_EQ(banner.GetLink(), "https://example.org/l");
    EXPECT_EQ(banner.GetTexture(), nullptr);
    EXPECT_EQ(banner.imagePath, "");
    // Nothing cached, so the next start asks again.
    EXPECT_TRUE(fs::is_empty(CacheFolder()));
    banner.Release();
  }
}

// A cached picture that cannot be shown is said, deleted and fetched again; the largest banner
// is taken.
TEST_F(BannerFetchTest, ACachedPictureThatCannotBeShownIsFetchedAgain) {
  const std::vector<uint8_t> good = PngPicture(1024, 256);
  std::vector<uint8_t> cut = good;
  // Half the file keeps the PNG signature but loses picture data, so it is recognised as a picture
  // and fails only on decoding.
  cut.resize(cut.size() / 2);
  struct Case {
    const char* what;
    std::vector<uint8_t> cached;
    const char* logged;
  } cases[] = {
      {"not a picture", std::vector<uint8_t>(100, 'x'), "it is not a picture"},
      {"cut short", cut, "it does not decode"},
      {"larger than a banner", PngPicture(2048, 8), "it is 2048x8, larger than a banner"},
      {"more bytes than a banner", std::vector<uint8_t>(kMaxBannerImageBytes + 1, 0),
       "it is larger than 327680 bytes"},
      {"empty", {}, "it is empty"},
  };
  auto server =
      LoopbackServer::Start(Script("https://example.org/l", "autumn", PictureReply(good)));
  ASSERT_NE(server, nullptr);
  UseServer(server->Url());
  // The path the fetch will look up for the name "autumn"; each row plants its bad file there.
  const fs::path cached = BannerCacheFile(CacheFolder().string(), "autumn");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::create_directories(CacheFolder());
    // Opening truncates the good picture left by the row before, and the temporary stream closes
    // at the end of the statement, so the file is complete before Fetch reads it.
    std::ofstream(cached, std::ios::binary)
        .write(reinterpret_cast<const char*>(c.cached.data()),
               static_cast<std::streamsize>(c.cached.size()));
    const std::size_t before = server->Requests().size();
    Banner banner;
    Fetch(banner);
    // Every row expects a different reason, so text logged for an earlier row cannot satisfy the
    // search.
    EXPECT_NE(debug_.Text().find("the cached picture " + cached.string() + " cannot be used (" +
                                 c.logged),
              std::string::npos)
        << debug_.Text();
    // Link, name, and the picture once more.
    EXPECT_EQ(server->Requests().size(), before + 3);
    ASSERT_NE(banner.GetTexture(), nullptr);
    EXPECT_EQ(banner.GetTexture()->ImageWidth(), 1024.0f);
    std::ifstream again(cached, std::ios::binary);
    // The planted file must have been replaced by the newly fetched bytes.
    EXPECT_EQ(std::vector<uint8_t>((std::istreambuf_iterator<char>(again)), {}), good);
    banner.Release();
  }
}

TEST_F(BannerFetchTest, NothingTheServerSendsWritesOutsideTheCacheFolder) {
  const std::string hostile = "../../../../escaped";
  auto server = LoopbackServer::Start(Script(hostile, hostile, PictureReply()));
  ASSERT_NE(server, nullptr);
  UseServer(server->Url());
  Banner banner;
  Fetch(banner);
  const auto files = FilesWritten();
  // Exactly one file: the picture was cached, and under the folder and prefix checked next,
  // despite the dots and slashes in its name.
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].parent_path(), fs::path("cache/Zanthelo"));
  EXPECT_EQ(files[0].filename().string().rfind("banner-", 0), 0u);
  EXPECT_NE(banner.GetTexture(), nullptr);
  // The link is only a text; opening it is left to the menus, which take web links only.
  EXPECT_EQ(banner.GetLink(), hostile);
  banner.Release();
  // With start position 0, rfind gives 0 only when the text begins with the prefix.
  EXPECT_EQ(BannerCacheFile("/c", "a/../../b").rfind("/c/banner-", 0), 0u);
}

TEST_F(BannerFetchTest, ALinkClearedWhileFetchingStaysCleared) {
  // The delay holds the link reply back, so that ClearLink runs while the fetch is still under
  // way.
  auto server = LoopbackServer::Start(R"({"routes": {
      "/banner/link?game=zanthelo&platform=linux&lang=de-DE": {"delay": 0.3, "body": "x"}}})");
  ASSERT_NE(server, nullptr);
  UseServer(server->Url());
  Banner banner;
  DownloadBanner(banner);
  banner.ClearLink();
  // Fetch calls DownloadBanner a second time; that must not bring the cleared link back either.
  Fetch(banner);
  EXPECT_EQ(banner.link, "");
  banner.Release();
}

}  // namespace
