#include "online/banner.h"

#include <gtest/gtest.h>

#include "core/language.h"
#include "core/services.h"
#include "definitions/game_definitions.h"

namespace {

class BannerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    definitions_.defines.DefaultBannerLink = "https://example.org/en";
    definitions_.defines.DefaultBannerPlLink = "https://example.org/pl";
  }
  void TearDown() override {
    Services::GameDefinitionsSlot.Reset();
    Services::BannerSlot.Reset();
    SetCurrentLanguage(kLanguageNotChosen);
  }
  GameDefinitions definitions_;
};

TEST_F(BannerTest, LinkFallsBackToTheLanguageDefault) {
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
    Services::GameDefinitionsSlot.Reset();
    if (c.with_definitions) Services::GameDefinitionsSlot.Register(&definitions_);
    SetCurrentLanguage(c.language);
    Banner banner;
    banner.link = c.downloaded;
    EXPECT_EQ(banner.GetLink(), c.expected);
    banner.ClearLink();
    EXPECT_EQ(banner.link, "");
  }
}

TEST_F(BannerTest, ReleaseEmptiesOnlyItsOwnSlot) {
  Banner first, second;
  DownloadBanner(first);
  DownloadBanner(second);  // the slot keeps the first
  EXPECT_EQ(Services::BannerSlot.Get(), &first);
  second.Release();
  EXPECT_EQ(Services::BannerSlot.Get(), &first);
  first.Release();
  EXPECT_EQ(Services::BannerSlot.Get(), nullptr);
}

}  // namespace
