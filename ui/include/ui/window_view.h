#pragma once
// The window view: owns one screen's widgets, turns the frame's pointer, wheel and keyboard input
// into calls on them, moves the keyboard focus between text fields, decides when tooltips appear,
// and draws the widgets and their tooltips, flat over the screen or on the 3D UI planes. Every
// screen is one. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/game_interface.h"
#include "core/input.h"
#include "ui/element.h"

class XmlReader;

namespace Graphics {
class SpriteFont;
}  // namespace Graphics

namespace UI {

class UIButton;
class UILabel;

// The tooltip plane value meaning "wherever the elements were drawn".
inline constexpr int32_t kToolTipSamePlane = -1;

// How a view's tooltips look and when they appear (the layout's "ToolTip" element).
struct ToolTipStyle {
  Color backgroundColor{0, 0, 0, 0};
  Color borderColor{0, 0, 0, 0};
  std::shared_ptr<Graphics::SpriteFont> font;
  Color fontColor{0, 0, 0, 255};
  uint32_t borderWidth = 1;
  // Milliseconds the pointer rests before tooltips show.
  uint32_t waitTime = 50;
  // UI plane 0..2 of the tooltips, or kToolTipSamePlane.
  int32_t depthPlane = kToolTipSamePlane;

  // False when the reader is null or not on a "ToolTip" node; otherwise every attribute present
  // replaces its field (a font that cannot be loaded leaves the style without one).
  bool Read(const XmlReader* reader);
};

// Draws the element's tooltip for the cursor (x, y) in UI space when the input pass marked it
// shown, then clears that mark. The box opens to the left in the right half of the UI.
void DrawToolTip(const ToolTipStyle& style, UIElement& element, int32_t x, int32_t y);

class UIWindowView : public Game::GameDrawableComponentInterface {
 public:
  // Registers the view's key-down listener (Initialize).
  UIWindowView();
  // Shutdown, then the tooltip font is released.
  ~UIWindowView() override;
  UIWindowView(const UIWindowView&) = delete;
  UIWindowView& operator=(const UIWindowView&) = delete;

  // Adds the view's own key-down listener; a second call adds nothing.
  void Initialize() override;
  // Forgets the default element and the focus list, removes exactly the view's own key-down
  // listener and deletes every element (each label removes its own character listener).
  void Shutdown() override;
  // The input pass while enabled.
  void Update() override;
  // Advances the UI clock, then, while visible, draws every element and the tooltips.
  void Draw() override;
  // Only the clock's part of Draw: the frame's capped step becomes the UI frame step and moves
  // the UI clock. For a frame in which the view's drawing would change nothing.
  void AdvanceUIClock();
  // While visible, draws every element once more as Draw does, without the clock or the tooltips.
  void DrawElementsAgain();

  // Once per frame at the start of the screen's update: focus moves, hover, the frame's pointer
  // event, the wheel, radio groups and tooltips.
  void HandleInput();
  // Moves the element to the end of the list (drawn and tested last); nothing when it is not
  // in the list. Safe during the input pass.
  void BringToFront(UIElement* element);
  // Fills the view from a layout file read through the resource files, the path lower-cased
  // first (layouts are stored so). The layout replaces whatever elements the view held; a
  // missing file leaves it without elements, a broken one with those read before the fault.
  // Elements and attributes it does not know are logged with the file and their lines, once a
  // run.
  void LoadLayout(const std::string& path);
  // LoadLayout for a layout the screen cannot go without, its file read once for the check and
  // the load: "" when loaded; otherwise why the file cannot be used whole (missing, empty,
  // damaged, truncated, no XML), the view left without elements.
  std::string LoadWholeLayout(const std::string& path);
  // The fonts (as the layout names them) that the last LoadWholeLayout could not load, each once:
  // the texts drawn with them stay blank.
  const std::vector<std::string>& UnloadedFonts() const { return unloadedFonts_; }
  // The files of the textures LoadLayout(path) would load, in reading order (repeats kept); no
  // texture is loaded. Main thread.
  static std::vector<std::string> LayoutTextureNames(const std::string& path);
  // The fonts the texts of the layout at path draw with (labels, button captions, text areas,
  // tables, tooltips), each once, in reading order. Main thread.
  static std::vector<std::shared_ptr<Graphics::SpriteFont>> LayoutFonts(const std::string& path);
  // Loads the textures of the layout at path ahead and readies its fonts in this view's next
  // draw (Graphics::PrepareText2D, no pixel changed) and its images one a draw once their
  // textures are loaded (Graphics::PrepareImage2D), so that the screen of that layout draws
  // its first frame without decoding those textures or, on a software renderer, building the
  // programs of its fonts and images. The textures are decoded into the UI-texture cache on a pool
  // worker (their GL objects follow on the main thread: the queue it runs, or at the latest their
  // first draw); nothing without a pool or a UI-texture loader, and whoever deletes the loader
  // waits for the pool first. Nothing for a layout LoadWholeLayout refuses. Main thread.
  void PrepareLayout(const std::string& path);
  // The same from a reader standing before the layout document's first node. Elements and
  // attributes the reader does not know are logged with their lines: for a named file once a
  // run, for a layout without a name (file "") at every read.
  void ReadLayout(XmlReader& reader, const std::string& file = {});
  // The key-down listener: Tab asks for the next field, Shift+Tab for the previous one; the move
  // happens in the next input pass.
  static void OnKeyDown(void* context, int keyCode);
  // Applies focusStep to FocusedLabel over focusList, wrapping at both ends; a focus outside the
  // list starts at the first field whatever the direction.
  void CycleFocus();

  // What PrepareLayout left to ready, in the pass open now (the elements' draw does it in their
  // own pass): the fonts, and the first image whose texture is loaded by now.
  void PrepareAheadInPass();

  // Appends an element the view then owns; returns it.
  template <class Element>
  Element* AddElement(std::unique_ptr<Element> element) {
    Element* raw = element.get();
    elements.push_back(std::move(element));
    return raw;
  }

  // Draw order, input order and binding order.
  std::vector<std::unique_ptr<UIElement>> elements;
  // The screen's fade level (0..255), kept for the screen base.
  float fadeLevel = 0.0f;
  // When a radio button becomes the selected one of its group.
  Callback<UIButton> onRadioSelected;
  // Keeps taking input while a message box is open.
  bool modal = false;
  bool useScissor = true;
  // The editable text fields in Tab order.
  std::vector<UILabel*> focusList;
  UIElement* defaultElement = nullptr;
  // The next input pass presses and releases the default element.
  bool activateDefault = false;
  // Pending focus move: +1 next, -1 previous, 0 none.
  int32_t focusStep = 0;
  ToolTipStyle toolTipStyle;

 private:
  // Opens the elements' pass and draws them, leaving the last pass open.
  void DrawElementsInPasses(bool on_planes);
  // The layout of file read from reader into a scratch view without loading its textures; their
  // names are appended to texture_names.
  static void ReadAhead(XmlReader& reader, const std::string& file,
                        std::vector<std::string>* texture_names, UIWindowView* scratch);
  // The same for the layout at path, read unchecked.
  static void ReadAhead(const std::string& path, std::vector<std::string>* texture_names,
                        UIWindowView* scratch);
  void ClearLayout();

  ListenerId keyListener_ = 0;
  std::vector<std::shared_ptr<Graphics::SpriteFont>> fontsToPrepare_;
  // Texture names of images still to ready, each once.
  std::vector<std::string> imagesToPrepare_;
  std::vector<std::string> unloadedFonts_;
};

// A view drawn as a message box, clipped to its box element. Nothing in the game opens one yet;
// while one is open, views that are not modal take no input.
class UIMsgBox : public UIWindowView {
 public:
  struct ResultCallback {
    void* context = nullptr;
    void (*function)(void* context, int result) = nullptr;
  };

  // While visible: the elements in a flat pass (at the display's size when it is wider than the
  // UI space), clipped to the box element when useScissor is set. The UI clock is not advanced.
  void Draw() override;
  // Clears the open flag and the process-wide message-box flag.
  void Close();

  bool open = false;
  // The rectangle that clips the drawing; not owned.
  UIElement* box = nullptr;
  std::u16string message;
  ResultCallback onResult;
};

}  // namespace UI
