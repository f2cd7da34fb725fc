// Outside bytes as a layout file: the layout reader fills a view from them, every combo box gets
// items, and the view is driven through pointer frames on and around every element, wheel
// notches and draws. Nothing may crash, leak or divide by zero, whatever the layout nests and
// whatever its numbers say.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/clocks.h"
#include "core/content_loader.h"
#include "core/input.h"
#include "core/language.h"
#include "core/services.h"
#include "core/xml.h"
#include "graphics/draw2d.h"
#include "graphics/services.h"
#include "graphics/sprite_font.h"
#include "platform/dialogs.h"
#include "ui/combo_box.h"
#include "ui/ui_state.h"
#include "ui/window_view.h"

namespace {

// Textures stand behind fake records: the layout's images get a size without a GPU.
struct FakeTexture {
  float width = 64.0f;
  float height = 48.0f;
};

class FuzzBackend : public Graphics::Draw2DBackend {
 public:
  Graphics::Vec2 TextureSize(const Graphics::Texture2D& texture) override {
    const auto& fake = *reinterpret_cast<const FakeTexture*>(&texture);
    return {fake.width, fake.height};
  }
  std::shared_ptr<Graphics::Texture2D> LoadUiTexture(Content::ContentLoader<Graphics::Texture2D>*,
                                                     const std::string& name) override {
    if (name.empty() || name[0] == 'x') return nullptr;  // some names fail to load
    auto fake = std::make_shared<FakeTexture>();
    fake->height = static_cast<float>(16 * (1 + name.size() % 64));
    return {fake, reinterpret_cast<Graphics::Texture2D*>(fake.get())};
  }
};

FakeTexture page_record;

// Every printable character 10 units wide, lines 20 high, loaded through a real font loader.
struct Fixture {
  Fixture() {
    platform::SetMessageBoxRecorder([](void*, const std::string&, const std::string&) {}, nullptr);
    std::string pattern =
        (std::filesystem::temp_directory_path() / "zanthelo-layout-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    folder = pattern;
    std::string font =
        "common lineHeight=20 base=16 scaleW=256 scaleH=256 pages=1\npage id=0 file=\"f.png\"\n";
    for (int c = 32; c < 127; ++c) {
      font += "char id=" + std::to_string(c) +
              " x=0 y=0 width=8 height=16 xoffset=0 yoffset=0 xadvance=10 page=0\n";
    }
    // Russian looks fonts up under their variant name.
    std::ofstream(folder / "f.fnt", std::ios::binary) << font;
    std::ofstream(folder / "f_rus.fnt", std::ios::binary) << font;
    Graphics::SetFontPageHooks({
        [](const std::string&) {
          return Graphics::FontPage{
              std::shared_ptr<Graphics::Texture2D>(
                  std::shared_ptr<void>(), reinterpret_cast<Graphics::Texture2D*>(&page_record)),
              256.0f, 256.0f};
        },
        [](Graphics::Texture2D&) { return true; },
        [](Graphics::Texture2D&) { return true; },
        [](Graphics::Texture2D&, int32_t) {},
    });
    fonts = std::make_unique<Content::ContentLoader<Graphics::SpriteFont>>(folder.string() + "/");
    Services::FontLoaderSlot.Register(fonts.get());
    // The backend answers texture loads; the slot only has to be filled.
    Services::UiTextureLoaderSlot.Register(
        reinterpret_cast<Content::ContentLoader<Graphics::Texture2D>*>(&texture_slot));
    Graphics::SetDraw2DBackend(&backend);
  }
  ~Fixture() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  std::filesystem::path folder;
  std::unique_ptr<Content::ContentLoader<Graphics::SpriteFont>> fonts;
  FuzzBackend backend;
  int texture_slot = 0;
};

void Frame(UI::UIWindowView& view, PointerPhase phase, float x, float y) {
  PointerEvent event;
  event.x = x / 1024.0f;
  event.y = y / 768.0f;
  event.phase = phase;
  Input().pointer_events = {event};
  Input().cursor_ui_x = x;
  Input().cursor_ui_y = y;
  view.HandleInput();
  view.Draw();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Fixture fixture;
  ResetInput();
  UI::ResetUIState();
  UI::UIState().NumLockOn = [] { return false; };
  Graphics::Reset2DState();
  FrameClock::Instance().SetDelta(size % 3 == 0 ? 0.0f : 0.016f);
  SetCurrentLanguage(size % 2 == 0 ? 5 : 0);

  std::unique_ptr<XmlReader> reader =
      CreateXmlReaderFromMemory(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!reader) return 0;
  UI::UIWindowView view;
  view.ReadLayout(*reader);

  std::vector<UI::UIComboBox*> combos;
  std::vector<std::pair<float, float>> points = {{0, 0}, {512, 384}, {1023, 767}};
  for (const auto& element : view.elements) {
    if (auto* combo = dynamic_cast<UI::UIComboBox*>(element.get())) combos.push_back(combo);
    points.emplace_back(element->pos.x + element->size.x / 2.0f,
                        element->pos.y + element->size.y / 2.0f);
    if (points.size() > 64) break;
  }
  for (UI::UIComboBox* combo : combos) {
    combo->SetItems({u"one", u"two", u"three", std::u16string(2000, u'w'), u"", u"six"});
    combo->Select(3);
  }

  for (const auto& [x, y] : points) {
    Frame(view, PointerPhase::kBegan, x, y);
    Frame(view, PointerPhase::kMoved, x + 7.0f, y + 31.0f);
    Frame(view, PointerPhase::kMoved, x - 3.0f, y - 200.0f);
    Input().wheel_position += 1.0f;
    Frame(view, PointerPhase::kEnded, x, y + 5.0f);
    Input().wheel_position -= 3.0f;
    view.HandleInput();
    view.Draw();
  }
  for (UI::UIComboBox* combo : combos) combo->SetItems({u"a"});
  view.Draw();
  // A second read replaces the first, combo links and focus included.
  std::unique_ptr<XmlReader> again =
      CreateXmlReaderFromMemory(std::string_view(reinterpret_cast<const char*>(data), size));
  if (again) view.ReadLayout(*again);
  view.Draw();
  return 0;
}
