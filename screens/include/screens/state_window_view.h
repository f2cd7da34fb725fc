#pragma once
// What every menu screen shares apart from its state part: the leave by action code with its
// fade step, the loading of the screen's layout, the elements that appear on many screens and
// the banner link. The template BaseStateWindow (base_state_window.h) joins this view with a
// state of GameMachine. Main thread only.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <boost/statechart/event_base.hpp>

#include "ui/element.h"
#include "ui/window_view.h"

struct MouseEvent;

namespace VeltraQuorn {
struct RunContext;
}  // namespace VeltraQuorn

// Which screen a state is; lets the game object and tests ask the machine where it stands.
enum class ScreenId : int32_t {
  kNone,
  kStart,
  kIntro,
  kInit,
  kLanguage,
  kPlay,
  kMode,
  kIngame,
  kSettings,
  kScreenshot,
  kGraphics,
  kSound,
  kThreeDET,
  kHelp,
  kCredits,
  kDescription,
  kSubmit,
};

// The screen's name for logs and end-to-end runs ("none" for kNone; "Start", "3DET", ...).
const char* ScreenIdName(ScreenId id);

// The language whose banner is "VQBanner_PL" instead of "VQBanner".
inline constexpr int32_t kBannerPlLanguage = 6;

// Names of the shared elements, compared exactly (case included).
namespace shared_element {
inline constexpr std::string_view kLogo3D = "Logo3D";
inline constexpr std::string_view kBackground = "Background";
inline constexpr std::string_view kBackground2 = "Background2";
inline constexpr std::string_view kCameraPreview = "CameraPreview";
inline constexpr std::string_view kShineLogo = "ShineLogo";
inline constexpr std::string_view kBanner = "VQBanner";
inline constexpr std::string_view kBannerPl = "VQBanner_PL";
inline constexpr std::string_view kCameraToggle = "Camera_ON_OFF";
// Shown while head tracking is on but no webcam could be opened.
inline constexpr std::string_view kNoCameraNote = "NoCamera";
// The button that leaves a screen for the one it came from.
inline constexpr std::string_view kBack = "Back";
}  // namespace shared_element

// Shows or hides an element a layout may lack.
inline void Show(UI::UIElement* element, bool shown) {
  if (element != nullptr) element->visible = shown;
}

class StateWindowView : public UI::UIWindowView {
 public:
  // Fade level, action code and fade direction all start at 0. context: the run's services, which
  // outlive the screen.
  explicit StateWindowView(VeltraQuorn::RunContext& context);

  // Posts the event of the pending action and resets the action code; screens that leave by
  // action code override it. An action it does not know posts nothing.
  virtual void OnFadedOut() {}
  // Drawn after the view in every frame.
  virtual void DrawOverlay() {}
  // The application's "exit" command while this screen is current.
  virtual void OnExitingApp() {}
  // Input the game object hands over as the window delivers it, between frames: a key let go and
  // the mouse pressed, let go or moved (the position normalised to the client area). The
  // in-game screen passes it to its game; the others read their input in their update.
  virtual void OnKeyUp(int /*key_code*/) {}
  virtual void OnPointerDown(const MouseEvent& /*event*/) {}
  virtual void OnPointerUp(const MouseEvent& /*event*/) {}
  virtual void OnPointerMove(const MouseEvent& /*event*/) {}
  // Whether the screen covers the whole display with opaque pictures of its own, so that the 3D
  // scene behind it need not be drawn.
  virtual bool HidesScene() const { return false; }
  // Whether drawing the screen now would give exactly the picture it drew last time, so that a
  // frame need not be drawn again. Only a screen that hides the scene is asked.
  virtual bool ShowsSameFrame() { return false; }
  virtual ScreenId Id() const = 0;
  // Appends the event to the machine's queue through this screen's state; it is delivered when
  // the queue is next processed, never inside this call.
  virtual void PostEvent(const boost::statechart::event_base& event) = 0;

  // Once per draw: moves the fade level by the UI frame step, completes a leave (OnFadedOut)
  // when the level has run out, shows or hides the no-webcam note, then Draw and DrawOverlay.
  void FadeStep();
  // Starts leaving with the action; it completes at a later draw with a positive frame step.
  void Leave(int32_t action) {
    actionCode = action;
    fadeDirection = -1;
  }

  // Loads the named layout from the "ui" resource folder (the missing-service box when the context
  // has no resource folders); a layout that cannot be read whole is logged with its reason,
  // handed to the context's required-file failure (the game's ends the run: a screen without its
  // layout has no way out), and leaves the view without elements. A font the layout draws texts
  // with that does not load is handed over the same way, as its file or its page picture and why.
  void LoadScreenLayout(std::string_view file_name);
  // Called at every update of a screen with the layout of the screen the player most likely
  // opens next: once this screen has been up for kPrepareAfterUpdates updates (its own first
  // frames are past), that layout's textures are loaded ahead on the pool and its fonts readied
  // in this screen's next draw (UIWindowView::PrepareLayout).
  void PrepareNextScreen(std::string_view file_name);
  static constexpr int32_t kPrepareAfterUpdates = 60;

  // Walks the elements once and applies the shared elements' effects. Services that are
  // missing skip their rows.
  void BindSharedElements();

  // The banner elements' release callback; context: the screen.
  static void OpenBannerLink(void* context, UI::UIElement& element);
  // The release callback of "Camera_ON_OFF" (context: the screen): switches the head tracker's
  // camera when there is a head tracker, otherwise nothing.
  static void ToggleHeadTrackingButton(void* context, UI::UIElement& element);

  // Switches the head tracker's camera on or off; nothing while there is no head tracker.
  void ToggleHeadTracking();
  // The link the banner elements open; empty while there is no banner.
  std::string BannerLink() const;
  // Writes the player profile, when there is one. A failed save is logged by the profile; the
  // choices hold for this run either way.
  void SaveProfile();

  // What the screens play through the context's sound-event player; nothing without one.
  // A menu sound (71..92) at the group's gain, whether or not it already plays.
  void PlayScreenSound(int32_t code);
  // A voice-over code in the profile's voice.
  void PlayScreenVoice(int32_t code);
  // The menu music, unless it already plays.
  void RestartScreenMenuMusic();
  // An effect file (below the sounds folder) at the group's gain.
  void PlayScreenSoundFile(const std::string& name);
  // The file of a menu sound (71..92) from the definitions, as PlayScreenSoundFile; nothing
  // without the definitions or the sound loaders, or for an empty name.
  void PlayScreenMenuSoundFile(int32_t code);
  // Stops the music while there is a sound-event player and a sound device.
  void StopScreenMusic();
  // The way back by Escape: on its release in this frame, once (leaving guards it), the back
  // sound and the leave with the action. True when it started the leave.
  bool LeaveOnEscape(bool& leaving, int32_t action);

  // 0 = none; other values belong to the screen's OnFadedOut.
  int32_t actionCode = 0;
  // -1 leaving, +1 fading in, 0 idle.
  int32_t fadeDirection = 0;
  // Set by the game before each draw of a screen that hides the scene: the frame under the
  // screen is opaque black, the scene not drawn.
  bool drawnOverBlack = false;

  VeltraQuorn::RunContext& Context() const { return context_; }

 private:
  VeltraQuorn::RunContext& context_;
  // A banner picture that arrived after the screen was built goes onto its banner element.
  void TakeLateBanner();
  // The camera switch may change in any frame, by a click or by the webcam going away.
  void ShowNoCameraNotes();
  std::vector<UI::UIElement*> noCameraNotes_;
  uint32_t bannerRevision_ = 0;
  int32_t updatesBeforePrepare_ = kPrepareAfterUpdates;
};

// Test hook: told when a screen is built (before its layout) and when it is destroyed (after
// its own destructor, before its view and elements go). Null to stop.
using ScreenLifeObserver = void (*)(void* user, ScreenId screen, bool built);
void SetScreenLifeObserver(ScreenLifeObserver observer, void* user);
void NotifyScreenLife(ScreenId screen, bool built);
// Test hook: told of every event a screen posts, before it joins the machine's queue (so also
// of events no reaction takes). Null to stop.
using ScreenEventObserver = void (*)(void* user, const boost::statechart::event_base& event);
void SetScreenEventObserver(ScreenEventObserver observer, void* user);
void NotifyScreenEvent(const boost::statechart::event_base& event);

// Released in this frame: down in the previous frame's key copy, up in the current one.
bool KeyReleased(int key);

// What the screens ask of the sound-event player.
enum class ScreenSoundKind { kUiSound, kVoice, kMenuMusic, kSoundFile };
// Test hook: told of every screen request that reached a sound-event player (code 0 for the
// music and the files). Null to stop.
using ScreenSoundObserver = void (*)(void* user, ScreenSoundKind kind, int32_t code);
void SetScreenSoundObserver(ScreenSoundObserver observer, void* user);

// Opens a link from the menus in the player's browser. Empty links are ignored, and anything
// but an http or https link is refused, since the text may come from a download. True when the
// browser was started.
[[nodiscard]] bool OpenScreenLink(std::string_view link);
