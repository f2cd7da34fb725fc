#include "online/score_submission.h"

#include <pthread.h>

#include <cstdio>

#include "core/base64.h"
#include "core/binary_stream.h"
#include "core/player_profile.h"
#include "core/score_record.h"
#include "core/services.h"
#include "core/xml.h"
#include "online/http_request.h"
#include "online/online_settings.h"

namespace VeltraQuorn {

CScoreThread::CScoreThread(std::string url, std::string object_path, std::vector<int32_t> modes,
                           std::vector<std::string> bodies, std::vector<uint64_t> tokens,
                           std::string trusted_certificates)
    : Thread(0),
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
  // Named, so that a look at the process's threads tells the upload apart.
  pthread_setname_np(pthread_self(), "score upload");
  HttpRequestOptions options;
  options.kind = ReplyKind::kXml;
  options.trusted_certificates = trusted_certificates_;
  options.should_abort = [this] { return StopRequested(); };
  for (std::size_t i = 0; i < bodies_.size(); ++i) {
    std::string reply;
    const bool answered = HttpRequest(url_, object_path_, bodies_[i], &reply, options);
    {
      std::lock_guard lock(mutex_);
      result_ = answered;
      if (answered) reply_ = std::move(reply);
    }
    // The records of this and the later bodies stay pending for the next attempt.
    if (!answered) return;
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

bool SubmitScores(ScoreThreadRef& thread) {
  const OnlineSettings settings = ReadOnlineSettings();
  PlayerProfile* profile = Services::PlayerProfileSlot.Get();
  if (profile == nullptr) return false;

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
  thread->create();
  return true;
}

bool ParseServerResponse(std::string& info, const ScoreThreadRef& thread) {
  info.clear();
  std::string message;
  bool accepted = false;
  if (thread == nullptr || !thread->Result()) {
    message = "Error connecting to server (3)";
  } else {
    std::unique_ptr<XmlReader> reader = CreateXmlReaderFromMemory(thread->Reply());
    if (reader == nullptr || !reader->Read()) {
      message = "Error getting info from server (2)";
    } else if (reader->NodeType() != XmlNodeType::Element ||
               std::string_view(reader->NodeName()) != "response") {
      message = "Error getting info from server (1)";
    } else {
      accepted = reader->AttributeAsInt("result") != 0;
      if (const char* text = reader->AttributeValue("info")) info = text;
      if (!accepted) message = info;
    }
  }
  if (!accepted) {
    std::fputs(message.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
  return accepted;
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
