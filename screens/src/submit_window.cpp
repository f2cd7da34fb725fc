/*
 * Runs the form that sends the player's scores with a name and an e-mail address. BindLayout finds
 * the form's elements by name and fills the fields from the profile. Submit checks the fields,
 * stores them in the profile and starts the upload thread, and Update then polls that thread,
 * turns the spinner and shows the outcome. The state decides which presses count: while an upload
 * starts or runs, neither Cancel nor Escape leaves. Leaving goes through the fade, and OnFadedOut
 * posts the event that ends the screen.
 */
#include "screens/submit_window.h"

#include <algorithm>

#include "core/clocks.h"
#include "core/input.h"
#include "core/player_profile.h"
#include "gameview/run_context.h"
#include "gameview/sound_events.h"
#include "screens/menu_screens.h"
#include "ui/button.h"
#include "ui/label.h"

namespace {

// These names must match the layout's exactly, with their spaces and odd capitals, or the element
// is not bound.
constexpr std::string_view kName = "Name";
constexpr std::string_view kEmail = "E-mail";
constexpr std::string_view kSubmit = "Submit";
constexpr std::string_view kCancel = "Cancel";
constexpr std::string_view kOk = "OK";
constexpr std::string_view kSubmitInactive = "SubmitInActive";
constexpr std::string_view kCancelInactive = "CancelInActive";
constexpr std::string_view kNoConnection = "NoConnection";
constexpr std::string_view kNoScoreServer = "NoScoreServer";
constexpr std::string_view kTextUseOnly = "Text use only";
// The order must follow the status codes, because ShowStatus uses a code as the index of the
// element found under the name here.
constexpr std::array<std::string_view, SubmitWindow::kStatusCount> kStatusNames = {
    "Sending_score",  "Score_sent_successfully", "Sending_score_failure",
    "Incorrect mail", "Incorrect user data",     "Outdated version"};
constexpr std::array<std::string_view, SubmitWindow::kSpinnerFrames> kSpinnerNames = {
    "CD_1", "CD_2", "CD_3", "CD_4"};

// Played for a button that cannot act while the upload runs.
constexpr const char* kUnavailableSound = "menu/btnunactive.wav";
// The info word of an accepted reply from a server that wants a newer game.
constexpr std::string_view kInvalidVersion = "INVALID_VERSION";

// Moves a button sideways to x, its caption with it.
void MoveButtonTo(UI::UIElement& element, float x) {
  // The same shift goes to both positions and to the caption, which keeps their offsets. Moving a
  // button from 100 to 160 takes a caption at 110 to 170; a second call with 160 shifts by 0, so
  // calling it on each update is harmless.
  const float shift = x - element.pos.x;
  element.pos.x += shift;
  element.layoutPos.x += shift;
  if (auto* button = dynamic_cast<UI::UIButton*>(&element); button && button->caption) {
    button->caption->pos.x += shift;
    button->caption->layoutPos.x += shift;
  }
}

bool Released(int key) {
  return Input().previous_key_state[key] != 0 && Input().key_state[key] == 0;
}

bool IsEmailCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '@' || c == '_';
}

}  // namespace

bool IsValidEmail(std::string_view email) {
  if (email.empty()) return false;
  if (!std::all_of(email.begin(), email.end(), IsEmailCharacter)) return false;
  const std::size_t at = email.find('@');
  const std::size_t first_dot = email.find('.');
  const std::size_t last_dot = email.rfind('.');
  // Needed before the comparisons: npos is larger than any position, so "a@b", which has no dot,
  // would pass them.
  if (at == std::string_view::npos || first_dot == std::string_view::npos) return false;
  return at != 0 && at <= last_dot && last_dot != at + 1 && last_dot != email.size() - 1;
}

SubmitWindow::SubmitWindow(my_context context) : Base(context) {
  Build();
}

// Covers a screen that goes while its upload is still running, as CheckReply releases the thread
// only once it has ended.
SubmitWindow::~SubmitWindow() {
  ReleaseScoreThread(uploadThread_);
}

void SubmitWindow::BindLayout() {
  LoadScreenLayout(kLayout);
  // Pointers into an earlier layout are dropped first, so an element the new layout lacks stays
  // null.
  name_ = email_ = nullptr;
  status_.fill(nullptr);
  spinner_.fill(nullptr);
  submit_ = cancel_ = ok_ = submitInactive_ = cancelInactive_ = nullptr;
  noConnection_ = noScoreServer_ = textUseOnly_ = nullptr;
  leaving_ = false;

  const PlayerProfile* profile = Context().profile;
  UI::Callback<UI::UILabel> changed;
  changed.context = this;
  changed.function = [](void* context, UI::UILabel& label) {
    static_cast<SubmitWindow*>(context)->OnFieldChanged(label);
  };

  for (const auto& owned : elements) {
    UI::UIElement& element = *owned;
    const std::string& name = element.name;
    if (name == kName || name == kEmail) {
      auto* label = dynamic_cast<UI::UILabel*>(&element);
      // An element of this name that is no label is passed over; Submit then reads that field as
      // empty and rejects it.
      if (label == nullptr) continue;
      label->OnTextChanged = changed;
      const bool is_name = name == kName;
      (is_name ? name_ : email_) = label;
      if (profile != nullptr)
        label->SetTextNarrow(is_name ? profile->SubmitName() : profile->SubmitEmail());
    } else if (name == kSubmit) {
      submit_ = &element;
      element.OnPress = Bind<&SubmitWindow::OnSubmit>();
    } else if (name == kCancel || name == shared_element::kBack) {
      // The shared back element acts as Cancel too, but only Cancel itself is remembered and moved
      // by PlaceCancel.
      if (name == kCancel) cancel_ = &element;
      element.OnPress = Bind<&SubmitWindow::OnCancel>();
    } else if (name == kOk) {
      ok_ = &element;
      element.OnPress = Bind<&SubmitWindow::OnOk>();
      element.visible = false;
    } else if (name == kSubmitInactive || name == kCancelInactive) {
      (name == kSubmitInactive ? submitInactive_ : cancelInactive_) = &element;
      element.visible = false;
    } else if (name == kNoConnection) {
      noConnection_ = &element;
      element.visible = false;
    } else if (name == kNoScoreServer) {
      noScoreServer_ = &element;
    } else if (name == kTextUseOnly) {
      textUseOnly_ = &element;
    } else {
      for (int32_t i = 0; i < kStatusCount; ++i) {
        if (name == kStatusNames[static_cast<size_t>(i)]) {
          status_[static_cast<size_t>(i)] = &element;
          element.visible = false;
        }
      }
      for (int32_t i = 0; i < kSpinnerFrames; ++i) {
        if (name == kSpinnerNames[static_cast<size_t>(i)]) {
          spinner_[static_cast<size_t>(i)] = &element;
          element.visible = false;
        }
      }
    }
  }
  // Nothing can be sent anywhere: say why instead of offering a button that can only fail.
  const bool server_set = ScoreServerSet();
  Show(noScoreServer_, !server_set);
  if (!server_set) Show(submit_, false);
  if (cancel_ != nullptr) {
    cancelBesideX_ = cancel_->pos.x;
    // The place for Cancel alone is midway between the two buttons: with Submit at 200 and Cancel
    // at 400 it is 300. Both places must be taken before PlaceCancel first moves the button.
    cancelAloneX_ = submit_ != nullptr ? (submit_->pos.x + cancel_->pos.x) / 2.0f : cancelBesideX_;
  }
  PlaceCancel();
}

void SubmitWindow::PlaceCancel() {
  if (cancel_ == nullptr) return;
  // The inactive image counts as Submit being shown, so Cancel does not jump while an upload hides
  // the real button.
  const bool submit_shown = (submit_ != nullptr && submit_->visible) ||
                            (submitInactive_ != nullptr && submitInactive_->visible);
  MoveButtonTo(*cancel_, submit_shown ? cancelBesideX_ : cancelAloneX_);
}

void SubmitWindow::SetState(int32_t state) {
  // The first step out of the idle state hides this text; later changes of state leave it alone.
  if (state_ == kIdle && state != kIdle) Show(textUseOnly_, false);
  state_ = state;
}

void SubmitWindow::HideStatusTexts() {
  for (UI::UIElement* status : status_) Show(status, false);
}

// The status is used as an index unchecked, so it must be one of the status codes.
void SubmitWindow::ShowStatus(int32_t status) {
  HideStatusTexts();
  Show(status_[static_cast<size_t>(status)], true);
}

void SubmitWindow::ShowInactiveImages(bool shown) {
  Show(submitInactive_, shown);
  Show(cancelInactive_, shown);
}

// A frame of -1 matches no index and so hides the whole spinner.
void SubmitWindow::ShowSpinnerFrame(int32_t frame) {
  for (int32_t i = 0; i < kSpinnerFrames; ++i) Show(spinner_[static_cast<size_t>(i)], i == frame);
}

void SubmitWindow::PlayButtonSound() {
  // The visible inactive image serves as the sign that the buttons cannot act.
  if (submitInactive_ != nullptr && submitInactive_->visible) {
    PlayScreenSoundFile(kUnavailableSound);
  } else {
    PlayScreenSound(kMenuSoundDefault);
  }
}

void SubmitWindow::OnSubmit(UI::UIElement& /*element*/) {
  // The sound comes first because Submit may show the inactive images, and the press that starts
  // an upload would then sound like a refused one.
  PlayButtonSound();
  Submit();
}

void SubmitWindow::OnCancel(UI::UIElement& /*element*/) {
  PlayButtonSound();
  // A press during the upload is heard but does not leave.
  if (state_ == kStarting || state_ == kUploading) return;
  Leave(kActionLeave);
}

void SubmitWindow::OnOk(UI::UIElement& /*element*/) {
  PlayScreenSound(kMenuSoundDefault);
  Leave(kActionLeave);
}

void SubmitWindow::OnFieldChanged(UI::UILabel& /*label*/) {
  // Editing clears a message about an earlier attempt. In other states, such as a running upload,
  // the status must stay.
  if (state_ != kEmailRejected && state_ != kNameRejected && state_ != kFailed &&
      state_ != kNotStarted)
    return;
  HideStatusTexts();
  Show(noConnection_, false);
}

void SubmitWindow::Submit() {
  Show(noConnection_, false);
  // A running or answered upload is not sent again.
  if (state_ == kStarting || state_ == kUploading || state_ == kAnswered) return;
  const std::string name = name_ != nullptr ? name_->GetTextNarrow() : std::string();
  const std::string email = email_ != nullptr ? email_->GetTextNarrow() : std::string();
  // The address is checked before the name, so with both wrong only the mail message shows.
  if (!IsValidEmail(email)) {
    SetState(kEmailRejected);
    ShowStatus(kIncorrectMail);
    ShowInactiveImages(false);
    return;
  }
  if (name.empty()) {
    SetState(kNameRejected);
    ShowStatus(kIncorrectUserData);
    ShowInactiveImages(false);
    return;
  }
  // The profile holds the identity the upload sends, saved before the thread can save it too.
  if (PlayerProfile* profile = Context().profile) {
    profile->SetSubmitName(name);
    profile->SetSubmitEmail(email);
    // A failed save is logged by Save; the upload sends what the profile holds in memory.
    static_cast<void>(profile->Save());
  }
  ShowInactiveImages(true);
  SetState(kStarting);
  Show(submit_, false);
  if (!SubmitScores(uploadThread_)) {
    SetState(kNotStarted);
    // The settings lost their server since the screen opened: nothing is busy, say why.
    if (!ScoreServerSet()) {
      ShowInactiveImages(false);
      Show(noScoreServer_, true);
    }
    return;
  }
  SetState(kUploading);
  ShowStatus(kSending);
  ShowInactiveImages(true);
}

// The base class's update runs first, so the state tested below already includes any change made
// during it.
void SubmitWindow::Update() {
  UIWindowView::Update();
  if (state_ == kStarting || state_ == kUploading) {
    CheckReply();
    // Tested again because CheckReply may just have ended the upload; a spinner step now would
    // bring back the frame it hid.
    if (state_ == kStarting || state_ == kUploading) StepSpinner();
    PlaceCancel();
    return;
  }
  PlaceCancel();
  // Reached only when no upload is busy. The flag keeps a second Escape from leaving again during
  // the fade.
  if (leaving_ || !Released(kKeyEscape)) return;
  leaving_ = true;
  PlayScreenSound(kMenuSoundBack);
  Leave(kActionLeave);
}

void SubmitWindow::CheckReply() {
  if (!HasScoreThread(uploadThread_) || ScoreThreadRunning(uploadThread_)) return;
  if (ParseServerResponse(replyInfo_, uploadThread_)) {
    SetState(kAnswered);
    ShowSpinnerFrame(-1);
    // The upload counts as answered in both cases; the info word only chooses the text.
    ShowStatus(replyInfo_ == kInvalidVersion ? kOutdatedVersion : kSentSuccessfully);
    Show(submit_, false);
    Show(cancel_, false);
    Show(ok_, true);
  } else {
    SetState(kFailed);
    ShowSpinnerFrame(-1);
    ShowStatus(kSendingFailure);
  }
  ShowInactiveImages(false);
  // Comes last, since the reply is read through this handle.
  ReleaseScoreThread(uploadThread_);
}

// The first call only shows frame 0. The frame time is then limited at both ends, and the order of
// the arguments matters for NaN: min passes it on, and max with 0 first returns 0.
void SubmitWindow::StepSpinner() {
  if (spinnerFrame_ == -1) {
    spinnerFrame_ = 0;
    spinnerMs_ = 0;
    ShowSpinnerFrame(0);
    return;
  }
  // A negative or unreadable frame time moves nothing.
  const float step = std::max(0.0f, std::min(FrameDelta(), FrameClock::kMaxDelta));
  // The cast drops fractions of a millisecond: 90 ms and a step of 0.0167 s give 106, not 106.7.
  spinnerMs_ = static_cast<uint32_t>(step * 1000.0f + static_cast<float>(spinnerMs_));
  if (spinnerMs_ <= kSpinnerStepMs) return;
  // The time over the limit is kept for the next frame, and one call moves the spinner by one
  // frame at most.
  spinnerMs_ -= kSpinnerStepMs;
  spinnerFrame_ = (spinnerFrame_ + 1) % kSpinnerFrames;
  ShowSpinnerFrame(spinnerFrame_);
}

void SubmitWindow::OnFadedOut() {
  if (actionCode == kActionLeave) PostEvent(EvCancelSubmitting());
  // Cleared so that the same action is not posted again by a later fade-out.
  actionCode = 0;
}
