#include "online/score_submission.h"

#include <cstdio>
#include <string_view>

#include "core/base64.h"
#include "core/binary_stream.h"
#include "core/mode_count.h"
#include "core/player_profile.h"
#include "core/score_record.h"
#include "core/services.h"
#include "core/xml.h"
#include "online/http_request.h"
#include "online/online_settings.h"

namespace {

// The screen's words for a reply that cannot be read.
constexpr const char* kUnreadableReply = "Error getting info from server (2)";
constexpr const char* kNoResponseElement = "Error getting info from server (1)";

struct ServerVerdict {
  bool accepted = false;
  std::string info;
  // For a refusal: what the screen's log says.
  std::string message;
};

// The rest of a document whose root element has just been read: true when every element that
// opens closes under its own name and nothing but blanks, comments and processing instructions
// follows the root.
bool RestIsWellFormed(XmlReader& reader) {
  std::vector<std::string> open;
  if (!reader.IsEmptyElement()) open.emplace_back(reader.NodeName());
  while (reader.Read()) {
    switch (reader.NodeType()) {
      case XmlNodeType::Element:
        if (open.empty()) return false;  // a second root
        if (!reader.IsEmptyElement()) open.emplace_back(reader.NodeName());
        break;
      case XmlNodeType::ElementEnd:
        if (open.empty() || open.back() != reader.NodeName()) return false;
        open.pop_back();
        break;
      case XmlNodeType::Text:
      case XmlNodeType::CData:
        if (open.empty()) {
          const std::string_view text = reader.NodeData();
          if (text.find_first_not_of(" \t\r\n") != std::string_view::npos) return false;
        }
        break;
      default:
        break;
    }
  }
  return open.empty();
}

// The server's answer to one upload: accepted only when the whole reply is a well-formed
// document whose first node is the "response" element with a non-zero "result". The thread
// clears a record on this verdict and the screen shows it, so the two always agree.
ServerVerdict JudgeServerReply(const std::string& reply) {
  ServerVerdict verdict;
  bool cut = false;
  static_cast<void>(PrepareXmlText(reply, &cut));
  std::unique_ptr<XmlReader> reader = CreateXmlReaderFromMemory(reply);
  if (reader == nullptr || !reader->Read()) {
    verdict.message = kUnreadableReply;
    return verdict;
  }
  if (reader->NodeType() != XmlNodeType::Element ||
      std::string_view(reader->NodeName()) != "response") {
    verdict.message = kNoResponseElement;
    return verdict;
  }
  const bool says_accepted = reader->AttributeAsInt("result") != 0;
  if (const char* text = reader->AttributeValue("info")) verdict.info = text;
  // A reply cut short or broken after its first element may not be what the server meant. Text
  // after the last tag is not reported by the reader, so it is looked for here.
  const std::size_t last = reply.find_last_not_of(" \t\r\n");
  const bool ends_in_a_tag = last != std::string::npos && reply[last] == '>';
  if (cut || !ends_in_a_tag || !RestIsWellFormed(*reader)) {
    verdict.info.clear();
    verdict.message = kUnreadableReply;
    return verdict;
  }
  verdict.accepted = says_accepted;
  if (!verdict.accepted) verdict.message = verdict.info;
  return verdict;
}

}  // namespace

namespace VeltraQuorn {

CScoreThread::CScoreThread(std::string url, std::string object_path, std::vector<int32_t> modes,
                           std::vector<std::string> bodies, std::vector<uint64_t> tokens,
                           std::string trusted_certificates)
    : Thread(0, "score upload"),
      modes_(std::move(modes)),
      bodies_(std::move(bodies)),
      tokens_(std::move(tokens)),
      url_(std::move(url)),
      object_path_(std::move(object_path)),
      trusted_certificates_(std::move(trusted_certificates)) {}

CScoreThread::~CScoreThread() {
  cancel();
  join();
}

void CScoreThread::Run() {
  HttpRequestOptions options;
  options.kind = ReplyKind::kXml;
  options.trusted_certificates = trusted_certificates_;
  options.should_abort = [this] { return StopRequested(); };
  for (std::size_t i = 0; i < bodies_.size(); ++i) {
    std::string reply;
    const bool answered = HttpRequest(url_, object_path_, bodies_[i], &reply, options);
    const bool accepted = answered && JudgeServerReply(reply).accepted;
    {
      std::lock_guard lock(mutex_);
      result_ = answered;
      if (answered) reply_ = std::move(reply);
    }
    // The records of this and the later bodies stay pending for the next attempt: after a
    // failed request, and after a reply that did not take the score, which the screen reports.
    if (!accepted) return;
    PlayerProfile* profile = Services::PlayerProfileSlot.Get();
    if (profile == nullptr) continue;
    const int32_t mode = i < modes_.size() ? modes_[i] : -1;
    const uint64_t token = i < tokens_.size() ? tokens_[i] : 0;
    if (mode >= 0 && mode < kModeCount) profile->ClearPendingScore(mode, token);
    // A failed save is logged by Save; the score stays cleared in memory and goes with the next.
    static_cast<void>(profile->Save());
  }
}

bool CScoreThread::Result() const {
  std::lock_guard lock(mutex_);
  return result_;
}

std::string CScoreThread::Reply() const {
  std::lock_guard lock(mutex_);
  return reply_;
}

}  // namespace VeltraQuorn

void ScrambleUploadRecord(BinaryStream& stream, const std::string& key) {
  const std::string length = std::to_string(stream.Size());
  stream.XorWithKey(reinterpret_cast<const uint8_t*>(length.data()), length.size());
  if (!key.empty()) stream.XorWithKey(reinterpret_cast<const uint8_t*>(key.data()), key.size());
}

bool ScoreServerSet() {
  return !ReadOnlineSettings().score_server.empty();
}

bool SubmitScores(ScoreThreadRef& thread) {
  const OnlineSettings settings = ReadOnlineSettings();
  PlayerProfile* profile = Services::PlayerProfileSlot.Get();
  // Without a server nothing is sent anywhere, and every record stays for when one is set.
  if (profile == nullptr || settings.score_server.empty()) return false;

  const std::string email = profile->SubmitEmail();
  const std::string name = profile->SubmitName();
  std::vector<int32_t> modes;
  std::vector<std::string> bodies;
  std::vector<uint64_t> tokens;
  for (int32_t mode = 0; mode < kModeCount; ++mode) {
    BinaryStream record;
    uint64_t token = 0;
    if (!profile->CopyScoreRecordBody(mode, record, &token)) continue;
    record.WriteString(email);
    record.WriteString(name);
    ScrambleUploadRecord(record, settings.upload_key);
    const std::span<const uint8_t> bytes = record.Bytes();
    modes.push_back(mode);
    bodies.push_back(Net::Base64().Encode(bytes.data(), bytes.size()));
    tokens.push_back(token);
  }

  thread = std::make_shared<VeltraQuorn::CScoreThread>(
      settings.score_server, settings.score_path, std::move(modes), std::move(bodies),
      std::move(tokens), settings.trusted_certificates);
  // A thread that cannot start (the failure is logged) ends with no result, which the caller
  // shows as the connection error.
  static_cast<void>(thread->create());
  return true;
}

bool ParseServerResponse(std::string& info, const ScoreThreadRef& thread) {
  info.clear();
  ServerVerdict verdict;
  if (thread == nullptr || !thread->Result()) {
    verdict.message = "Error connecting to server (3)";
  } else {
    verdict = JudgeServerReply(thread->Reply());
    info = verdict.info;
  }
  if (!verdict.accepted) {
    std::fputs(verdict.message.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
  return verdict.accepted;
}

void ReleaseScoreThread(ScoreThreadRef& thread) {
  thread.reset();
}

bool HasScoreThread(const ScoreThreadRef& thread) {
  return thread != nullptr;
}

bool ScoreThreadRunning(const ScoreThreadRef& thread) {
  return thread != nullptr && thread->running();
}
