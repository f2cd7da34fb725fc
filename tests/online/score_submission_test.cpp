// The score upload against a server on 127.0.0.1: the bodies byte for byte, the order, what the
// server's replies do to the pending records, and the verdict.

#include "online/score_submission.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "core/language.h"
#include "core/services.h"
#include "online/online_fixtures.h"
#include "online/online_settings.h"
#include "support/loopback_server.h"
#include "support/recorders.h"

namespace {

using online_fixtures::MemoryProfileStore;
using testing_support::LoopbackServer;

// A JSON object spliced into the server scripts below. The backslashes belong to the JSON, since a
// raw string keeps them, and the client receives <response result="1"/>.
constexpr const char* kAccepted = R"({"type": "text/xml", "body": "<response result=\"1\"/>"})";

// RFC 4648 Base64, written apart from the game's encoder.
std::string ReferenceBase64(const std::string& bytes) {
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // The cast to uint8_t comes before the shift because char may be signed: a byte such as 0xC3
    // would otherwise be sign-extended and spoil the whole 24-bit group.
    uint32_t group = static_cast<uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) group |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) group |= static_cast<uint8_t>(bytes[i + 2]);
    for (std::size_t j = 0; j < 4; ++j) {
      // A group with n real bytes yields n + 1 letters and then padding. For a single byte at i =
      // 0, j = 0 and 1 pass the test and j = 2 and 3 give "==".
      text += i + j <= bytes.size() ? alphabet[(group >> (18 - 6 * j)) & 63] : '=';
    }
  }
  return text;
}

// Lowest byte first, whatever the byte order of the machine: 1000 becomes E8 03 00 00.
std::string Le32(uint32_t value) {
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xff);
  return bytes;
}

// The key repeats over the bytes and must not be empty, as its size is the divisor of the index.
// Applying the same key twice restores the input.
std::string Xor(std::string bytes, const std::string& key) {
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] ^= key[i % key.size()];
  return bytes;
}

class ScoreSubmissionTest : public ::testing::Test {
 protected:
  // Keeps a proxy named in the environment from taking the requests meant for the loopback server.
  // The last argument replaces a value that is already set.
  static void SetUpTestSuite() { setenv("no_proxy", "127.0.0.1,localhost", 1); }
  void TearDown() override {
    // The upload goes first, while the settings and the profile it was started with still exist.
    thread_.reset();
    SetOnlineSettingsOverride(nullptr);
    SetCurrentLanguage(kLanguageNotChosen);
  }

  // A profile with pending bodies for the modes, published.
  void UseProfile(const std::vector<int32_t>& modes, const std::string& name = "Zo\xC3\xAB",
                  const std::string& email = "zoe@example.org") {
    // The slot is emptied before profile_ is assigned, because the assignment destroys the
    // previous profile and the slot would still refer to it. The save count restarts too, so it
    // covers this profile alone.
    Services::PlayerProfileSlot.Reset();
    saves_ = 0;
    profile_ = std::make_unique<PlayerProfile>(std::make_unique<MemoryProfileStore>(
        online_fixtures::SealedProfileWithPending(modes, name, email), &saves_));
    ASSERT_TRUE(profile_->Load());
    Services::PlayerProfileSlot.Register(profile_.get());
  }
  // The path and the key are repeated as literals in the tests' scripts and expected bodies, so a
  // change here has to be made there as well.
  void UseServer(const LoopbackServer& server) {
    settings_.score_server = server.Url();
    settings_.score_path = "/scores/submit";
    settings_.upload_key = "k3y!";
    SetOnlineSettingsOverride(&settings_);
  }
  // Starts the upload and waits for its thread to end.
  void SubmitAndWait() {
    ASSERT_TRUE(SubmitScores(thread_));
    ASSERT_TRUE(HasScoreThread(thread_));
    // Polling leaves the finished thread in thread_, where ParseServerResponse needs it for the
    // verdict. An upload that hangs fails the assertion after 60 seconds instead of blocking the
    // suite.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ScoreThreadRunning(thread_) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(ScoreThreadRunning(thread_));
  }
  // An empty body is what marks a mode as having nothing to send. The mode is used directly as the
  // index into scores.
  bool Pending(int32_t mode) const {
    return profile_->Snapshot().scores[static_cast<size_t>(mode)].body.Size() != 0;
  }

  OnlineSettings settings_;
  // Atomic because the store receives its address and saves happen during the upload, on another
  // thread than the one that reads the count.
  std::atomic<int> saves_{0};
  std::unique_ptr<PlayerProfile> profile_;
  ScoreThreadRef thread_;
  testing_support::DebugRecorder debug_;
};

TEST_F(ScoreSubmissionTest, EachPendingModeIsPostedInOrderAsItsScrambledRecord) {
  auto server = LoopbackServer::Start(std::string(R"({"default": )") + kAccepted + "}");
  ASSERT_NE(server, nullptr);
  UseServer(*server);
  // The modes are given in descending order, so the expected 0, 3 shows that the upload goes by
  // mode and not by the order of this list.
  UseProfile({3, 0});
  // Copied before the upload, since an accepted record is cleared and its bytes could no longer be
  // compared.
  const ProfileData before = profile_->Snapshot();
  SubmitAndWait();

  const auto requests = server->Requests();
  ASSERT_EQ(requests.size(), 2u);
  const int32_t order[] = {0, 3};
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const int32_t mode = order[i];
    const auto record = before.scores[static_cast<size_t>(mode)].body.Bytes();
    const std::string body(record.begin(), record.end());
    // The tag below is built with an explicit length of 4, as its leading zero byte would
    // otherwise end the string at once. Mode 3 carries the score 1000 * (3 + 1) = 4000.
    ASSERT_EQ(body.size(), 44u);
    // The record as the score format has it: tag 00 52 43 53, version 1000, mode, score.
    EXPECT_EQ(body.substr(0, 16), std::string("\0RCS", 4) + Le32(1000) + Le32(mode) +
                                      Le32(static_cast<uint32_t>(1000 * (mode + 1))));
    const std::string email = "zoe@example.org";
    const std::string name = "Zo\xC3\xAB";
    // Lengths count bytes, not characters: the name shows three letters but takes 4 bytes. The
    // total is 44 + 4 + 15 + 4 + 4 = 71, so the first scrambling key is the text "71".
    const std::string plain = body + Le32(email.size()) + email + Le32(name.size()) + name;
    const std::string scrambled = Xor(Xor(plain, std::to_string(plain.size())), "k3y!");
    EXPECT_EQ(requests[i].method, "POST");
    EXPECT_EQ(requests[i].path, "/scores/submit");
    EXPECT_EQ(requests[i].body, ReferenceBase64(scrambled));
  }

  // Both records answered: cleared and saved after each.
  EXPECT_FALSE(Pending(0));
  EXPECT_FALSE(Pending(3));
  EXPECT_GE(saves_.load(), 2);
  // The old text shows that a reply without an info attribute empties the string instead of
  // leaving it untouched.
  std::string info = "old";
  EXPECT_TRUE(ParseServerResponse(info, thread_));
  EXPECT_EQ(info, "");
  ReleaseScoreThread(thread_);
  EXPECT_FALSE(HasScoreThread(thread_));
}

// A failed request stops the upload: that record and the later ones stay for the next attempt.
// A server error counts as a failure, so a score the server did not take is never lost.
TEST_F(ScoreSubmissionTest, AFailedRequestStopsTheUploadAndKeepsTheRecords) {
  // The first case carries a body that would be accepted with a good status, so the status alone
  // makes it a failure.
  struct Case {
    const char* what;
    const char* first_reply;
  } cases[] = {
      {"server error",
       R"({"status": 500, "type": "text/xml", "body": "<response result=\"1\"/>"})"},
      {"not XML", R"({"type": "text/html", "body": "<html>maintenance</html>"})"},
      {"closed", R"({"drop": 1})"},
  };
  auto server = LoopbackServer::Start("{}");
  ASSERT_NE(server, nullptr);
  UseServer(*server);
  // The server's request list keeps growing over SetScript, so the expected count is cumulative:
  // 1, 2, 3. A second request within a case would break it, and the accepted reply waiting there
  // would clear a record.
  std::size_t requests = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The first request of each case gets the failure, a second one would be accepted.
    server->SetScript(std::string(R"({"routes": {"/scores/submit": [)") + c.first_reply + "," +
                      kAccepted + "]}}");
    UseProfile({0, 3});
    SubmitAndWait();
    EXPECT_EQ(server->Requests().size(), ++requests);
    EXPECT_TRUE(Pending(0));
    EXPECT_TRUE(Pending(3));
    EXPECT_EQ(saves_.load(), 0);
    std::string info;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(ParseServerResponse(info, thread_));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error connecting to server (3)\n");
  }
}

TEST_F(ScoreSubmissionTest, VerdictOnTheServersReply) {
  // Replies are pasted into a JSON string, hence the escaped quotes. Code 1 goes with well-formed
  // replies that do not start with a response element, even when only an XML declaration stands
  // before it. Code 2 goes with text that is not one complete document, such as two roots or
  // trailing text. A refusal by the server prints its info instead.
  struct Case {
    const char* reply;
    bool accepted;
    const char* info;
    const char* printed;
  } cases[] = {
      {R"(<response result=\"1\" info=\"INVALID_VERSION\"/>)", true, "INVALID_VERSION", ""},
      {R"(<response result=\"2.5\"><rank>4</rank></response>)", true, "", ""},
      {R"(<response result=\"1\"/>\n<!-- served by 2 -->\n)", true, "", ""},
      {R"(<response result=\"0\" info=\"BANNED\"/>)", false, "BANNED", "BANNED\n"},
      {R"(<response info=\"NO_RESULT\"/>)", false, "NO_RESULT", "NO_RESULT\n"},
      {R"(<?xml version=\"1.0\"?><response result=\"1\"/>)", false, "",
       "Error getting info from server (1)\n"},
      {R"(<answer result=\"1\"/>)", false, "", "Error getting info from server (1)\n"},
      {R"(not xml at all)", false, "", "Error getting info from server (2)\n"},
      {R"()", false, "", "Error getting info from server (2)\n"},
      {R"(<response result=\"1\")", false, "", "Error getting info from server (2)\n"},
      // Well-formed only at its start: not an answer to trust with the player's score.
      {R"(<response result=\"1\"><rank>4</response>)", false, "",
       "Error getting info from server (2)\n"},
      {R"(<response result=\"1\"><rank>)", false, "", "Error getting info from server (2)\n"},
      {R"(<response result=\"1\"/><response result=\"0\"/>)", false, "",
       "Error getting info from server (2)\n"},
      {R"(<response result=\"1\"/>Internal error)", false, "",
       "Error getting info from server (2)\n"},
  };
  auto server = LoopbackServer::Start("{}");
  ASSERT_NE(server, nullptr);
  UseServer(*server);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    server->SetScript(std::string(R"({"default": {"type": "application/xml", "body": ")") +
                      c.reply + "\"}}");
    UseProfile({2});
    SubmitAndWait();
    std::string info = "old";
    // Capturing starts after the upload, so only what ParseServerResponse itself prints is
    // compared.
    testing::internal::CaptureStdout();
    EXPECT_EQ(ParseServerResponse(info, thread_), c.accepted);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
    EXPECT_EQ(info, c.info);
    // The record goes only when the screen can say it was sent.
    EXPECT_EQ(Pending(2), !c.accepted);
    EXPECT_EQ(saves_.load(), c.accepted ? 1 : 0);
  }
}

TEST_F(ScoreSubmissionTest, NothingPendingSendsNothingAndNoProfileStartsNothing) {
  auto server = LoopbackServer::Start(std::string(R"({"default": )") + kAccepted + "}");
  ASSERT_NE(server, nullptr);
  UseServer(*server);
  UseProfile({});
  // With a profile but no pending record a thread still starts and ends. It has no reply to judge,
  // so the verdict is the same as for a failed connection.
  SubmitAndWait();
  EXPECT_TRUE(server->Requests().empty());
  std::string info;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(ParseServerResponse(info, thread_));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error connecting to server (3)\n");

  Services::PlayerProfileSlot.Reset();
  // A fresh reference, because thread_ still holds the finished upload from above and would make
  // the last check meaningless.
  ScoreThreadRef none;
  EXPECT_FALSE(SubmitScores(none));
  EXPECT_FALSE(HasScoreThread(none));
}

TEST_F(ScoreSubmissionTest, NoServerConfiguredStartsNothingAndKeepsTheRecords) {
  settings_.score_server = "";
  SetOnlineSettingsOverride(&settings_);
  // A pending record is published so that a missing profile or an empty queue cannot be the reason
  // nothing starts.
  UseProfile({1});
  EXPECT_FALSE(ScoreServerSet());
  EXPECT_FALSE(SubmitScores(thread_));
  EXPECT_FALSE(HasScoreThread(thread_));
  EXPECT_TRUE(Pending(1));
  // The offline case is no fault: nothing is logged for it.
  EXPECT_EQ(debug_.Text(), "");
}

// A refused score stops the upload like a failed request: it and the later ones stay pending,
// the earlier accepted ones are cleared, and the screen shows the refusal.
TEST_F(ScoreSubmissionTest, ARefusedScoreStaysAndStopsTheUpload) {
  auto server = LoopbackServer::Start("{}");
  ASSERT_NE(server, nullptr);
  UseServer(*server);
  // The route's replies are used in order: mode 0 is accepted, mode 3 is refused, and mode 5 must
  // never be sent, which gives two requests and one save.
  server->SetScript(
      std::string(R"({"routes": {"/scores/submit": [)") + kAccepted +
      R"(, {"type": "text/xml", "body": "<response result=\"0\" info=\"LATE\"/>"}]}})");
  UseProfile({0, 3, 5});
  SubmitAndWait();
  EXPECT_EQ(server->Requests().size(), 2u);
  EXPECT_FALSE(Pending(0));
  EXPECT_TRUE(Pending(3));
  EXPECT_TRUE(Pending(5));
  EXPECT_EQ(saves_.load(), 1);
  std::string info;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(ParseServerResponse(info, thread_));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "LATE\n");
  EXPECT_EQ(info, "LATE");
}

TEST_F(ScoreSubmissionTest, ReleasingARunningUploadEndsItAndKeepsItsRecord) {
  auto server = LoopbackServer::Start(R"({"default": {"delay": 30, "type": "text/xml",
                                                      "body": "<response result=\"1\"/>"}})");
  ASSERT_NE(server, nullptr);
  UseServer(*server);
  UseProfile({4});
  // The loop below waits until the server has seen the request, so the release meets an upload in
  // flight and not one that has yet to send.
  ASSERT_TRUE(SubmitScores(thread_));
  while (server->Requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ReleaseScoreThread(thread_);  // joins: the request is ended, not waited out
  // The delayed reply would have been an acceptance, so the record is still pending only because
  // the upload ended before reading it.
  EXPECT_TRUE(Pending(4));
  EXPECT_NE(debug_.Text().find("aborted"), std::string::npos);
}

TEST(ScrambleUploadRecord, XorsWithItsLengthThenWithTheKey) {
  BinaryStream stream;
  const std::string plain(12, 'A');
  stream.WriteRaw(plain.data(), plain.size());
  // The length is used as decimal text, so 12 bytes give the key "12": 'A' ^ '1' is 'p' and 'A' ^
  // '2' is 's', repeating as "psps".
  ScrambleUploadRecord(stream, "");
  auto bytes = stream.Bytes();
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), Xor(plain, "12"));
  // The second call works on the bytes already scrambled. The length is still 12, so its first
  // pass undoes the earlier one and what remains is the plain text under "xy": "9898" and so on.
  ScrambleUploadRecord(stream, "xy");
  bytes = stream.Bytes();
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), Xor(Xor(Xor(plain, "12"), "12"), "xy"));
}

}  // namespace
