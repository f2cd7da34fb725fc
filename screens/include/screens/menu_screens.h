#pragma once
// The screens of the way from start to the main menu. These are the states and their
// transitions; each screen's own behaviour is built on them.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "screens/base_state_window.h"
#include "screens/game_machine.h"

namespace Graphics {
class Renderer;
class Texture2D;
}  // namespace Graphics

class StartWindow;
class IntroWindow;
class InitWindow;
class LanguageWindow;
class PlayWindow;

template <class Screen>
class StartWindowController {};
template <class Screen>
class IntroWindowController {};
template <class Screen>
class InitWindowController {};
template <class Screen>
class LanguageWindowController {};
template <class Screen>
class PlayWindowController {};

// The video texture the intro draws and its size; published in IntroVideoSlot while the intro
// screen exists so the game object can unload and reload the texture around a device reset.
struct IntroVideo {
  std::shared_ptr<Graphics::Texture2D> texture;
  int32_t width = 0;
  int32_t height = 0;
};

// Opens a video into the intro player, makes the record's texture and starts playback. There is
// no video player yet, so nothing opens and the intro goes straight on.
bool OpenIntroVideo(const std::string& path, IntroVideo& video, Graphics::Renderer* renderer);
// True when the playing video is over (always, while there is no player).
bool IntroVideoFinished();

// Where the intro video goes on a display of width x height: the full width at 16:9, centred
// vertically. Negative sizes stand for 1024 x 768.
struct IntroVideoRect {
  int32_t left, top, width, height;
};
IntroVideoRect IntroVideoPlacement(int32_t width, int32_t height);

// Posts EvNextPressed on its first update.
class StartWindow : public BaseStateWindow<StartWindow, StartWindowController> {
 public:
  static constexpr ScreenId kId = ScreenId::kStart;
  static constexpr std::string_view kLayout = "StartWindow.xml";
  using reactions = ScreenReactions<boost::statechart::transition<EvNextPressed, IntroWindow>>;

  StartWindow() { Build(); }
  void BindLayout();
  void Update() override;

 private:
  bool posted_ = false;
};

// Posts EvBackPressed when the intro videos are over.
class IntroWindow : public BaseStateWindow<IntroWindow, IntroWindowController> {
 public:
  static constexpr ScreenId kId = ScreenId::kIntro;
  static constexpr std::string_view kLayout = "IntroWindow.xml";
  using reactions = ScreenReactions<boost::statechart::transition<EvBackPressed, InitWindow>>;

  IntroWindow();
  ~IntroWindow() override;
  void BindLayout();
  void Update() override;
  // The "Video" element's press: ends the whole intro at once.
  void Skip(UI::UIElement& element);

  // -2 before the first update, the playing entry of IntroFiles, -1 once the intro is over.
  int32_t IntroIndex() const { return introIndex_; }

 private:
  void PlayIntro(int32_t index);
  void Finish();

  int32_t introIndex_ = -2;
  std::unique_ptr<IntroVideo> video_;
};

// Goes to the language screen while no language is chosen, otherwise to the main menu.
class InitWindow : public BaseStateWindow<InitWindow, InitWindowController> {
 public:
  static constexpr ScreenId kId = ScreenId::kInit;
  static constexpr std::string_view kLayout = "InitWindow.xml";
  using reactions = ScreenReactions<boost::statechart::transition<EvNextPressed, LanguageWindow>,
                                    boost::statechart::transition<EvPlayPressed, PlayWindow>>;

  InitWindow();
  void BindLayout();
  void Update() override;

 private:
  bool posted_ = false;
};

// The choice of the interface language.
class LanguageWindow : public BaseStateWindow<LanguageWindow, LanguageWindowController> {
 public:
  static constexpr ScreenId kId = ScreenId::kLanguage;
  static constexpr std::string_view kLayout = "LanguageWindow.xml";
  using reactions = ScreenReactions<boost::statechart::transition<EvLangPressed, PlayWindow>>;

  LanguageWindow() { Build(); }
  void BindLayout() {}
};

// The main menu.
class PlayWindow : public BaseStateWindow<PlayWindow, PlayWindowController> {
 public:
  static constexpr ScreenId kId = ScreenId::kPlay;
  static constexpr std::string_view kLayout = "PlayWindow.xml";
  using reactions = ScreenReactions<>;

  PlayWindow() { Build(); }
  void BindLayout() {}
};
