#include "platform/web_link.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/recorders.h"

namespace {

TEST(WebLink, OnlyHttpAndHttpsWithoutBlanks) {
  struct Case {
    const char* url;
    bool accepted;
  } cases[] = {
      {"https://example.org/scores?x=1&y=2", true},
      {"http://example.org", true},
      {"HTTPS://EXAMPLE.ORG/", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"--help", false},
      {"-dhttps://example.org", false},
      {"https://", false},
      {"https:///path", false},
      {"https://example.org/a b", false},
      {"https://example.org/\nx", false},
      {"ftp://example.org", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::IsWebLink(c.url), c.accepted) << c.url;
}

TEST(WebLink, LauncherGetsExactlyTheUrlAndRefusalsAreLogged) {
  std::vector<std::string> launched;
  platform::SetLinkLauncher(
      [](void* user, const std::string& url) {
        static_cast<std::vector<std::string>*>(user)->push_back(url);
        return true;
      },
      &launched);
  testing_support::DebugRecorder debug;
  EXPECT_TRUE(platform::OpenWebLink("https://example.org/?a=1;b=$(x)"));
  EXPECT_FALSE(platform::OpenWebLink("/usr/bin/xterm"));
  platform::SetLinkLauncher(nullptr, nullptr);

  ASSERT_EQ(launched.size(), 1u);
  EXPECT_EQ(launched[0], "https://example.org/?a=1;b=$(x)");
  EXPECT_NE(debug.Text().find("Refused"), std::string::npos);
}

}  // namespace
