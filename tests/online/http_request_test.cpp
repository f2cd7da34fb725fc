// HttpRequest against real servers on 127.0.0.1: what goes out, which replies count, and the
// replies that must not.

#include "online/http_request.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/loopback_server.h"
#include "support/recorders.h"

namespace {

using testing_support::LoopbackServer;

// The fixture holds no server; each test starts its own and reads the reason for a failure from
// the recorded debug text. Time-outs are set globally, so TearDown passes zeros to keep a short
// one from reaching the next test.
class HttpRequestTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A proxy of the machine must not stand between the tests and their own servers.
    setenv("no_proxy", "127.0.0.1,localhost", 1);
  }
  void TearDown() override { SetHttpTimeoutsForTests(0, 0); }

  testing_support::DebugRecorder debug_;
};

TEST_F(HttpRequestTest, PostsTheBodyWithTheGameHeadersAndReadsTheReply) {
  auto server = LoopbackServer::Start(
      R"({"routes": {"/scores/up": {"type": "text/xml; charset=utf-8",
                                    "body": "<response result=\"1\"/>"}}})");
  ASSERT_NE(server, nullptr);
  // Holds a control byte and a byte above 127 to show that the body goes out byte for byte. The
  // space after \xff matters: without it the "e" of "end" would be read as another hex digit.
  const std::string body = "QUJD+/=\x01\xff end";
  std::string reply = "untouched";
  HttpRequestOptions options;
  // The reply's type carries a charset after text/xml and must still count as XML.
  options.kind = ReplyKind::kXml;
  ASSERT_TRUE(HttpRequest(server->Url(), "/scores/up", body, &reply, options));
  EXPECT_EQ(reply, "<response result=\"1\"/>");

  const auto requests = server->Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, "/scores/up");
  EXPECT_EQ(requests[0].body, body);
  // The line ending is part of the search, so nothing may follow the expected value.
  EXPECT_NE(requests[0].headers.find("User-Agent: Zanthelo/1.0 (Linux)\r\n"), std::string::npos);
  EXPECT_NE(requests[0].headers.find("Content-Type: text/plain; charset=us-ascii\r\n"),
            std::string::npos);
  // An Expect header could make the client wait for an interim reply before it sends the body.
  EXPECT_EQ(requests[0].headers.find("Expect:"), std::string::npos);
  EXPECT_EQ(requests[0].headers.find("Cookie"), std::string::npos);
}

TEST_F(HttpRequestTest, RepliesThatCount) {
  // These replies are accepted at the edges: no bytes at all, many bytes, no announced length, and
  // a type in other letter case. The expected 4 is the length of "<r/>".
  struct Case {
    const char* what;
    const char* reply;
    ReplyKind kind;
    std::size_t expected_size;
  } cases[] = {
      {"empty body", R"({"type": "text/plain", "body": ""})", ReplyKind::kText, 0},
      {"a million bytes in one piece", R"({"type": "image/png", "size": 1000000})",
       ReplyKind::kImage, 1000000},
      {"no length, read to the close", R"({"type": "image/png", "size": 70000, "no_length": 1})",
       ReplyKind::kImage, 70000},
      {"content type in capitals", R"({"type": "Text/XML", "body": "<r/>"})", ReplyKind::kXml, 4},
  };
  auto server = LoopbackServer::Start("{}");
  ASSERT_NE(server, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The row's reply becomes the default one, so the path asked for does not matter.
    server->SetScript(std::string(R"({"default": )") + c.reply + "}");
    // Starts with three bytes so that the empty body is seen to replace them, leaving size 0 and
    // not 3.
    std::vector<uint8_t> bytes = {1, 2, 3};
    HttpRequestOptions options;
    options.kind = c.kind;
    // 1 << 20 is 1048576, just enough room for the million bytes; the limit used when none is
    // given, 65536, would refuse them.
    options.max_reply_bytes = 1 << 20;
    ASSERT_TRUE(HttpRequest(server->Url(), "/x", "", &bytes, options));
    EXPECT_EQ(bytes.size(), c.expected_size);
  }
}

TEST_F(HttpRequestTest, ReplyTextEndsAtItsFirstZeroByte) {
  // The bytes are "abc", a zero, "def" and another zero; only the part before the first zero
  // reaches the text.
  auto server = LoopbackServer::Start(R"({"default": {"body_hex": "6162630064656600"}})");
  ASSERT_NE(server, nullptr);
  std::string text;
  ASSERT_TRUE(HttpRequest(server->Url(), "/", "", &text));
  EXPECT_EQ(text, "abc");
}

// Each of these is no answer: the caller's reply stays as it was.
TEST_F(HttpRequestTest, RepliesThatDoNotCountLeaveTheReplyAlone) {
  // The 70000-byte rows pass the default limit of 65536, once with the length known beforehand and
  // once found out only while reading. The cut-short row claims 400 bytes but sends the 4 of
  // "half".
  struct Case {
    const char* what;
    const char* reply;
    ReplyKind kind;
    const char* logged;
  } cases[] = {
      {"server error", R"({"status": 500, "type": "text/xml", "body": "<response result=\"1\"/>"})",
       ReplyKind::kXml, "HTTP status 500"},
      {"not found", R"({"status": 404, "body": "name"})", ReplyKind::kText, "HTTP status 404"},
      {"an error page for XML", R"({"type": "text/html", "body": "<html/>"})", ReplyKind::kXml,
       "content type \"text/html\""},
      {"no content type", R"({"type": null, "body": "x"})", ReplyKind::kText, "not text"},
      {"text where a picture belongs", R"({"type": "text/plain", "body": "x"})", ReplyKind::kImage,
       "not an image"},
      {"too long, announced", R"({"size": 70000})", ReplyKind::kText, "longer than 65536"},
      {"too long, unannounced", R"({"size": 70000, "no_length": 1})", ReplyKind::kText,
       "longer than 65536"},
      {"cut short", R"({"body": "half", "claim": 400})", ReplyKind::kText, "failed"},
      {"closed without a reply", R"({"drop": 1})", ReplyKind::kText, "failed"},
  };
  auto server = LoopbackServer::Start("{}");
  ASSERT_NE(server, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server->SetScript(std::string(R"({"default": )") + c.reply + "}");
    // Set afresh for each row, so a reply that slipped through in one row cannot hide in the next.
    std::string text = "untouched";
    HttpRequestOptions options;
    options.kind = c.kind;
    EXPECT_FALSE(HttpRequest(server->Url(), "/q", "body", &text, options));
    EXPECT_EQ(text, "untouched");
    EXPECT_NE(debug_.Text().find(c.logged), std::string::npos) << debug_.Text();
  }
}

// What the player sends goes only to the server they configured: a redirect elsewhere is a
// failure, and the other server hears nothing.
TEST_F(HttpRequestTest, RedirectsStayOnTheConfiguredServer) {
  // The second server answers any path, so a request that strayed there would succeed and show up
  // in its log.
  auto server = LoopbackServer::Start("{}");
  auto elsewhere = LoopbackServer::Start(R"({"default": {"body": "stolen"}})");
  ASSERT_NE(server, nullptr);
  ASSERT_NE(elsewhere, nullptr);
  // The host name and scheme rows reuse this port, so that only the one part under test differs
  // from the configured address.
  const std::string port = std::to_string(server->Port());
  struct Case {
    const char* what;
    int status;
    std::string location;
    bool follow;
    const char* arrived;  // null: the request fails
    // After 302 and 303 the post turns into a GET with an empty body; 307 repeats the POST
    // together with its body.
    const char* method_there;
    const char* logged;
  } cases[] = {
      {"not followed when not asked for", 302, server->Url() + "/there", false, nullptr, nullptr,
       "which is not followed"},
      {"the same server", 302, server->Url() + "/there", true, "arrived", "GET", nullptr},
      {"a relative place", 303, "/there", true, "arrived", "GET", nullptr},
      {"307 repeats the post", 307, "/there", true, "arrived", "POST", nullptr},
      {"another port", 307, elsewhere->Url() + "/there", true, nullptr, nullptr, "another server"},
      {"another host name", 302, "http://localhost:" + port + "/there", true, nullptr, nullptr,
       "another server"},
      {"another scheme", 302, "https://127.0.0.1:" + port + "/there", true, nullptr, nullptr,
       "another server"},
      {"round and round", 302, "/start", true, nullptr, nullptr, "more than 5 redirects"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // /start redirects to the row's location and /there gives the final answer. In the last row
    // the location is /start itself, which loops until the redirect limit ends it.
    server->SetScript(R"({"routes": {"/start": {"status": )" + std::to_string(c.status) +
                      R"(, "location": ")" + c.location + R"("}, "/there": {"body": "arrived"}}})");
    // The log grows over all rows, so each row counts from here: a followed redirect adds two
    // requests, one for /start and one for /there.
    const std::size_t before = server->Requests().size();
    HttpRequestOptions options;
    options.follow_same_server_redirects = c.follow;
    std::string text = "untouched";
    const bool answered = HttpRequest(server->Url(), "/start", "e-mail and score", &text, options);
    const auto requests = server->Requests();
    if (c.arrived != nullptr) {
      ASSERT_TRUE(answered);
      EXPECT_EQ(text, c.arrived);
      ASSERT_EQ(requests.size(), before + 2);
      EXPECT_EQ(requests.back().method, c.method_there);
      // Wrapping "POST" in a std::string makes this compare the text and not two pointers.
      EXPECT_EQ(requests.back().body,
                c.method_there == std::string("POST") ? "e-mail and score" : "");
    } else {
      EXPECT_FALSE(answered);
      EXPECT_EQ(text, "untouched");
      EXPECT_NE(debug_.Text().find(c.logged), std::string::npos) << debug_.Text();
    }
  }
  // Checked after the loop, so it covers every row, including the one that redirects to this
  // server.
  EXPECT_TRUE(elsewhere->Requests().empty());
}

TEST_F(HttpRequestTest, NoServerAndASlowServerFail) {
  // A port that was just free: nothing listens there any more.
  int free_port = 0;
  {
    auto gone = LoopbackServer::Start("{}");
    ASSERT_NE(gone, nullptr);
    free_port = gone->Port();
  }
  std::string text = "untouched";
  EXPECT_FALSE(HttpRequest("http://127.0.0.1:" + std::to_string(free_port), "/", "", &text));

  // The reply is held back longer than the time-out set below, so waiting for it must fail.
  auto slow = LoopbackServer::Start(R"({"default": {"delay": 5, "body": "late"}})");
  ASSERT_NE(slow, nullptr);
  SetHttpTimeoutsForTests(0, 300);
  EXPECT_FALSE(HttpRequest(slow->Url(), "/", "", &text));
  EXPECT_NE(debug_.Text().find("Timeout"), std::string::npos) << debug_.Text();

  // The caller's stop ends a request before any time-out.
  SetHttpTimeoutsForTests(0, 0);
  std::atomic<int> asked{0};
  HttpRequestOptions options;
  // False for the first two calls and true from the third, so the request has to ask repeatedly
  // while it waits for the slow reply.
  options.should_abort = [&asked] { return ++asked > 2; };
  EXPECT_FALSE(HttpRequest(slow->Url(), "/", "", &text, options));
  EXPECT_NE(debug_.Text().find("aborted"), std::string::npos);
  EXPECT_EQ(text, "untouched");
}

TEST_F(HttpRequestTest, UrlsThatNameNoServerSendNothing) {
  auto server = LoopbackServer::Start(R"({"default": {"body": "x"}})");
  ASSERT_NE(server, nullptr);
  const std::string port = std::to_string(server->Port());
  const std::string host = "127.0.0.1:" + port;
  // Only a lower-case scheme with a bare host and port will do. Each entry breaks this in one way:
  // no scheme, another scheme, capitals, no host, a user name, a path, a query or a trailing
  // space.
  for (const std::string& url : std::vector<std::string>{
           std::string(), "127.0.0.1:" + port, "ftp://" + host, "HTTP://" + host, "http://",
           "http://user@" + host, "http://" + host + "/path", "http://" + host + "?q",
           "http://" + host + " "}) {
    SCOPED_TRACE(url);
    std::string text = "untouched";
    EXPECT_FALSE(HttpRequest(url, "/", "", &text));
    EXPECT_EQ(text, "untouched");
  }
  std::string text;
  // Here the address is good and the path is at fault: it has to begin with a slash.
  EXPECT_FALSE(HttpRequest(server->Url(), "no-slash", "", &text));
  // The server was listening on the port most of these addresses name, so a request sent by
  // mistake would be in its log.
  EXPECT_TRUE(server->Requests().empty());
}

TEST_F(HttpRequestTest, SelfSignedServerIsRefusedUnlessItsCertificateIsTrusted) {
  // The last argument starts the server with its own certificate, reached over https.
  auto server = LoopbackServer::Start(R"({"default": {"body": "secret"}})", true);
  ASSERT_NE(server, nullptr);
  std::string text = "untouched";
  EXPECT_FALSE(HttpRequest(server->Url(), "/", "", &text));
  EXPECT_EQ(text, "untouched");

  HttpRequestOptions trusting;
  // The certificate is trusted through the options of a single request; the call before, made
  // without them, was refused by the same server.
  trusting.trusted_certificates = server->Certificate();
  ASSERT_TRUE(HttpRequest(server->Url(), "/", "", &text, trusting));
  EXPECT_EQ(text, "secret");
  // The certificate names 127.0.0.1 only, so the same server under another name is refused.
  EXPECT_FALSE(
      HttpRequest("https://localhost:" + std::to_string(server->Port()), "/", "", &text, trusting));
}

}  // namespace
