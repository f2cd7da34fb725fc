#pragma once
// The score submission: the player's name and e-mail, "Submit" to send the pending high scores
// to the score server on the upload thread, a spinner while it runs, then the server's verdict.
// Without a score server in the settings it says so and offers no "Submit".
// Reached by EvSubmitPressed (the main menu's "Upload", the end of a game) and left by
// EvCancelSubmitting to the main menu.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "online/score_submission.h"
#include "screens/base_state_window.h"
#include "screens/game_machine.h"

namespace UI {
class UILabel;
}  // namespace UI

class SubmitWindow;
class PlayWindow;

// The e-mail check of the submission: only ASCII letters, digits, "-", ".", "@" and "_"; an "@"
// that is not first, a "." after it that does not follow it directly, and something after the
// last ".". Pure.
bool IsValidEmail(std::string_view email);

class SubmitWindow : public BaseStateWindow<SubmitWindow> {
 public:
  static constexpr ScreenId kId = ScreenId::kSubmit;
  static constexpr std::string_view kLayout = "SubmitWindow.xml";
  using reactions = ScreenReactions<boost::statechart::transition<EvCancelSubmitting, PlayWindow>>;

  enum SubmitStep : int32_t {
    kIdle = 0,
    kEmailRejected = 1,
    kNameRejected = 2,
    kStarting = 3,
    kUploading = 4,
    kAnswered = 5,
    kFailed = 6,
    kNotStarted = 7,
  };
  // The status texts, in this order.
  enum Status : int32_t {
    kSending,
    kSentSuccessfully,
    kSendingFailure,
    kIncorrectMail,
    kIncorrectUserData,
    kOutdatedVersion,
    kStatusCount,
  };
  static constexpr int32_t kSpinnerFrames = 4;
  // The one leave action: back to the main menu.
  static constexpr int32_t kActionLeave = 1;
  // Milliseconds each spinner frame shows.
  static constexpr uint32_t kSpinnerStepMs = 100;

  explicit SubmitWindow(my_context context);
  // Lets go of the upload thread; one still running is ended and joined.
  ~SubmitWindow() override;
  void BindLayout();
  // The input pass; Escape outside an upload leaves; during an upload the reply check and the
  // spinner.
  void Update() override;
  void OnFadedOut() override;

  // Checks the fields, stores them in the profile and starts the upload.
  void Submit();

  void OnSubmit(UI::UIElement& element);
  void OnCancel(UI::UIElement& element);
  void OnOk(UI::UIElement& element);
  void OnFieldChanged(UI::UILabel& label);

  int32_t SubmitState() const { return state_; }
  const std::string& ReplyInfo() const { return replyInfo_; }
  bool Uploading() const { return HasScoreThread(uploadThread_); }

 private:
  void SetState(int32_t state);
  void ShowStatus(int32_t status);
  void HideStatusTexts();
  void ShowInactiveImages(bool shown);
  void ShowSpinnerFrame(int32_t frame);
  void CheckReply();
  void StepSpinner();
  // The unavailable-button sound while the screen is busy, else menu sound 71.
  void PlayButtonSound();
  // "Cancel" stands alone in the middle of the row while "Submit" (or its cover) is gone, and
  // beside it otherwise.
  void PlaceCancel();

  int32_t state_ = kIdle;
  UI::UILabel* name_ = nullptr;
  UI::UILabel* email_ = nullptr;
  std::array<UI::UIElement*, kStatusCount> status_{};
  std::array<UI::UIElement*, kSpinnerFrames> spinner_{};
  UI::UIElement* submit_ = nullptr;
  UI::UIElement* cancel_ = nullptr;
  UI::UIElement* ok_ = nullptr;
  UI::UIElement* submitInactive_ = nullptr;
  UI::UIElement* cancelInactive_ = nullptr;
  UI::UIElement* noConnection_ = nullptr;
  UI::UIElement* noScoreServer_ = nullptr;
  UI::UIElement* textUseOnly_ = nullptr;
  bool leaving_ = false;
  int32_t spinnerFrame_ = -1;
  uint32_t spinnerMs_ = 0;
  // Where the layout puts "Cancel", and the middle between it and "Submit".
  float cancelBesideX_ = 0.0f;
  float cancelAloneX_ = 0.0f;
  std::string replyInfo_;
  ScoreThreadRef uploadThread_;
};
