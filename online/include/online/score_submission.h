#pragma once
// The upload of the player's pending high scores: one scrambled, Base64-encoded body per pending
// mode, posted one after another on a thread of their own; the records the server accepted are
// cleared and the profile saved. The submission screen polls the thread and then reads the
// server's verdict.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/threading.h"

class BinaryStream;

namespace VeltraQuorn {

class CScoreThread : public Threading::Thread {
 public:
  // One body per entry of modes, in that order; tokens name the profile's bodies they carry.
  CScoreThread(std::string url, std::string object_path, std::vector<int32_t> modes,
               std::vector<std::string> bodies, std::vector<uint64_t> tokens,
               std::string trusted_certificates);
  // Ends a request under way (the records it carried stay pending) and joins the thread.
  ~CScoreThread() override;

  // Posts the bodies in order and stops at the first request that fails or whose reply does not
  // accept the score (see ParseServerResponse). After each accepted one that mode's record is
  // cleared and the profile saved. On the thread.
  void Run() override;

  // The success of the last request made; false while none was made.
  bool Result() const;
  // The body of the last answered request.
  std::string Reply() const;

  const std::vector<int32_t>& Modes() const { return modes_; }

 private:
  std::vector<int32_t> modes_;
  std::vector<std::string> bodies_;
  std::vector<uint64_t> tokens_;
  std::string url_;
  std::string object_path_;
  std::string trusted_certificates_;
  mutable std::mutex mutex_;
  bool result_ = false;
  std::string reply_;
};

}  // namespace VeltraQuorn

// The screen's hold on an upload: empty when none is under way.
using ScoreThreadRef = std::shared_ptr<VeltraQuorn::CScoreThread>;

// Whether the settings name a score server; without one nothing is ever uploaded.
bool ScoreServerSet();

// Builds a body for every mode whose record waits for upload, starts a new upload thread with
// them (also with none) and puts it into thread, dropping what it held. False, with no thread,
// when there is no player profile or no score server is set. Main thread.
[[nodiscard]] bool SubmitScores(ScoreThreadRef& thread);

// XORs the stream with its own size written in decimal, then with the key when it is not empty.
void ScrambleUploadRecord(BinaryStream& stream, const std::string& key);

// The verdict on the last request of an ended thread: true when it was answered and the reply, a
// well-formed document whose first node is a "response" element, has a non-zero "result". info
// receives the reply's "info" text. A false
// verdict writes its message ("Error connecting to server (3)", "Error getting info from server
// (2)" or "(1)", or the refused reply's info) to standard output. Main thread.
[[nodiscard]] bool ParseServerResponse(std::string& info, const ScoreThreadRef& thread);

// Lets go of the thread (it is deleted with its last reference).
void ReleaseScoreThread(ScoreThreadRef& thread);
// Whether the reference holds a thread, and whether that thread still runs.
bool HasScoreThread(const ScoreThreadRef& thread);
bool ScoreThreadRunning(const ScoreThreadRef& thread);
