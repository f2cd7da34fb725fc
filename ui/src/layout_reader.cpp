// The layout reader: a screen's layout document as a flat stream of start and end tags, each
// start tag creating one widget by its exact name. Four independent slots (not a stack) remember
// the open button, slider, text area and combo box, which take the images and parts written
// inside them.
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/content_loader.h"
#include "core/diagnostics.h"
#include "core/language.h"
#include "core/tasks.h"
#include "core/xml.h"
#include "graphics/services.h"
#include "graphics/texture.h"
#include "platform/process_state.h"
#include "ui/button.h"
#include "ui/combo_box.h"
#include "ui/image.h"
#include "ui/label.h"
#include "ui/object3d.h"
#include "ui/slider.h"
#include "ui/table.h"
#include "ui/text_area.h"
#include "ui/ui_state.h"
#include "ui/window_view.h"
#include "ui_support.h"

namespace UI {

namespace {

// The language whose layouts may carry their own background image.
constexpr int32_t kRussianLanguage = 5;
constexpr const char* kBackgroundName = "background";
constexpr const char* kRussianBackgroundName = "backgroundRUS";

// Image "state" inside a button, "type" inside a slider or text area.
constexpr int32_t kPressImageState = 0;
constexpr int32_t kHoverImageState = 1;
constexpr int32_t kTrackImageType = 0;
constexpr int32_t kThumbImageType = 1;
constexpr int32_t kHighlightImageType = 2;

std::string LowerCased(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

bool Is(const char* name, const char* expected) {
  return std::strcmp(name, expected) == 0;
}

using Names = std::span<const std::string_view>;

// The attributes every widget reads (UIElement), and those of each element kind besides.
constexpr std::string_view kCommonAttributes[] = {"name",
                                                  "file",
                                                  "posx",
                                                  "posy",
                                                  "x0",
                                                  "y0",
                                                  "x1",
                                                  "y1",
                                                  "sizex",
                                                  "sizey",
                                                  "cutsizex",
                                                  "cutsizey",
                                                  "visible",
                                                  "centered",
                                                  "halign",
                                                  "tint",
                                                  "fadeSpeed",
                                                  "alphaRange",
                                                  "alphaSpeed",
                                                  "msgbox",
                                                  "ToolTipID",
                                                  "ToolTip",
                                                  "ToolTipForceLeft",
                                                  "drawnsmall"};
constexpr std::string_view kButtonAttributes[] = {"tintPress", "tintOver", "text",   "texttr",
                                                  "font",      "ofsx",     "ofsy",   "textcentered",
                                                  "radioGrp",  "chkBox",   "default"};
constexpr std::string_view kImageAttributes[] = {"state", "type"};
constexpr std::string_view kSliderAttributes[] = {"bcx", "bcy", "xposin", "xsizein"};
constexpr std::string_view kLabelAttributes[] = {"font",    "maxLen",  "passChar", "text",
                                                 "texttr",  "ofsx",    "ofsy",     "editable",
                                                 "focused", "fitwidth"};
constexpr std::string_view kAreaAttributes[] = {"font",   "lineH",  "text",
                                                "texttr", "valign", "usescissor"};
constexpr std::string_view kTableAttributes[] = {"font",       "ofsx",      "ofsy",    "rowHeight",
                                                 "colBorderR", "rectClrHl", "textClr", "textClrHl",
                                                 "columnsx",   "colAligns"};
constexpr std::string_view kObjectAttributes[] = {"useCoords", "trx",  "try", "trz", "rotx",
                                                  "roty",      "rotz", "sx",  "sy",  "sz"};
constexpr std::string_view kWindowAttributes[] = {"usescissor"};
constexpr std::string_view kToolTipAttributes[] = {
    "BackgroundColor", "BorderColor",  "FontColor", "BorderWidth",
    "WaitTime",        "DepthPlaneID", "Font"};

struct ElementVocabulary {
  std::string_view element;
  bool common;  // reads the common attributes too
  Names own;
};

constexpr ElementVocabulary kVocabulary[] = {
    {"ToolTip", false, kToolTipAttributes},   {"window", false, kWindowAttributes},
    {"image", true, kImageAttributes},        {"button", true, kButtonAttributes},
    {"combobutton", true, kButtonAttributes}, {"slider", true, kSliderAttributes},
    {"progress", true, kSliderAttributes},    {"area", true, kAreaAttributes},
    {"combolist", true, kAreaAttributes},     {"text", true, kLabelAttributes},
    {"combobox", true, kLabelAttributes},     {"table", true, kTableAttributes},
    {"object3d", true, kObjectAttributes},
};

bool Contains(Names names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

const ElementVocabulary* FindVocabulary(std::string_view element) {
  for (const ElementVocabulary& entry : kVocabulary) {
    if (entry.element == element) return &entry;
  }
  return nullptr;
}

// Names a layout uses that the reader does not know, each with the lines it stands on; a typo
// in a layout otherwise loses its widgets without a word.
class UnknownNames {
 public:
  void Check(const XmlReader& reader, bool root) {
    const std::string_view element = reader.NodeName();
    const ElementVocabulary* vocabulary = FindVocabulary(element);
    // The document's own root may have any name.
    if (vocabulary == nullptr) {
      if (!root) Note("element <" + std::string(element) + ">", reader.Line());
      return;
    }
    for (int i = 0; i < reader.AttributeCount(); ++i) {
      const char* attribute = reader.AttributeName(i);
      if (attribute == nullptr) continue;
      if (Contains(vocabulary->own, attribute)) continue;
      if (vocabulary->common && Contains(kCommonAttributes, attribute)) continue;
      Note("attribute " + std::string(attribute) + " of <" + std::string(element) + ">",
           reader.Line());
    }
  }

  // One log line for each unknown name, naming the file and every line it is on.
  void Report(const std::string& file) const {
    for (const auto& [what, lines] : found_) {
      std::string where;
      for (int line : lines) where += (where.empty() ? "" : ", ") + std::to_string(line);
      LOG_HERE("Layout %s: unknown %s at line%s %s is ignored", file.c_str(), what.c_str(),
               lines.size() > 1 ? "s" : "", where.c_str());
    }
  }

 private:
  void Note(const std::string& what, int line) {
    auto found = std::find_if(found_.begin(), found_.end(),
                              [&](const auto& entry) { return entry.first == what; });
    if (found == found_.end()) found = found_.insert(found_.end(), {what, {}});
    found->second.push_back(line);
  }

  std::vector<std::pair<std::string, std::vector<int>>> found_;  // in the order first seen
};

// A layout is loaded each time its screen opens; its unknown names are told once a run.
bool FirstReportOf(const std::string& file) {
  struct Reported {
    std::mutex mutex;
    std::set<std::string> files;
  };
  Reported& reported = platform::ProcessState<Reported>();
  std::lock_guard lock(reported.mutex);
  return reported.files.insert(file).second;
}

class LayoutReader {
 public:
  LayoutReader(UIWindowView& view, XmlReader& reader) : view_(view), reader_(reader) {}

  void Run(const std::string& file) {
    UnknownNames unknown;
    bool root = true;
    while (reader_.Read()) {
      if (reader_.NodeType() == XmlNodeType::Element) {
        unknown.Check(reader_, root);
        root = false;
        Start(reader_.NodeName());
      } else if (reader_.NodeType() == XmlNodeType::ElementEnd) {
        End(reader_.NodeName());
      }
    }
    if (file.empty() || FirstReportOf(file)) unknown.Report(file.empty() ? "(in memory)" : file);
  }

 private:
  // A container opens only when its element is not written empty.
  bool Opens() const { return !reader_.IsEmptyElement(); }

  void Start(const char* name) {
    if (Is(name, "ToolTip")) {
      view_.toolTipStyle.Read(&reader_);
    } else if (Is(name, "window")) {
      if (reader_.AttributeValue("usescissor") != nullptr) {
        view_.useScissor = reader_.AttributeAsInt("usescissor") == 1;
      }
    } else if (Is(name, "image")) {
      ReadImage();
    } else if (Is(name, "button")) {
      auto* button = view_.AddElement(std::make_unique<UIButton>());
      button->ReadButtonAttributes(reader_, &view_);
      OfferDefault(button);
      button_ = Opens() ? button : nullptr;
    } else if (Is(name, "combobutton")) {
      auto* button = view_.AddElement(std::make_unique<UIComboBoxButton>(combo_));
      button->ReadButtonAttributes(reader_, &view_);
      OfferDefault(button);
      if (combo_ != nullptr) combo_->button = button;
      button_ = Opens() ? button : nullptr;
    } else if (Is(name, "slider") || Is(name, "progress")) {
      auto* slider = view_.AddElement(std::make_unique<UISlider>(Is(name, "progress")));
      slider->ReadAttributes(reader_);
      slider_ = Opens() ? slider : nullptr;
    } else if (Is(name, "area")) {
      auto* area = view_.AddElement(std::make_unique<UIScrollableTextArea>());
      area->ReadAttributes(reader_);
      area_ = Opens() ? area : nullptr;
    } else if (Is(name, "combolist")) {
      auto* list = view_.AddElement(std::make_unique<UIComboBoxList>(combo_));
      list->ReadAttributes(reader_);
      if (combo_ != nullptr) combo_->AttachList(list);
      area_ = Opens() ? list : nullptr;
    } else if (Is(name, "text")) {
      auto* label = view_.AddElement(std::make_unique<UILabel>(&view_));
      label->ReadAttributes(reader_);
      OfferFocus(label);
    } else if (Is(name, "combobox")) {
      auto* combo = view_.AddElement(std::make_unique<UIComboBox>(&view_));
      combo->ReadAttributes(reader_);
      OfferFocus(combo);
      combo_ = Opens() ? combo : nullptr;
    } else if (Is(name, "table")) {
      view_.AddElement(std::make_unique<UITable>())->ReadAttributes(reader_);
    } else if (Is(name, "object3d")) {
      view_.AddElement(std::make_unique<UIObject3D>())->ReadAttributes(reader_);
    }
  }

  void End(const char* name) {
    if (Is(name, "button") || Is(name, "combobutton")) {
      button_ = nullptr;
    } else if (Is(name, "slider") || Is(name, "progress")) {
      if (slider_ != nullptr) slider_->ResolveDefaults();
      slider_ = nullptr;
    } else if (Is(name, "area") || Is(name, "combolist")) {
      area_ = nullptr;
    } else if (Is(name, "combobox")) {
      combo_ = nullptr;
    }
  }

  void OfferDefault(UIButton* button) {
    if (reader_.AttributeAsInt("default") == 1) view_.defaultElement = button;
  }

  void OfferFocus(UILabel* label) {
    if (!label->editable) return;
    view_.focusList.push_back(label);
    if (reader_.AttributeAsInt("focused") == 1) UIState().FocusedLabel = label;
  }

  // Russian layouts may hold both backgrounds; the Russian one, once seen, keeps the other out.
  // Other languages never show the Russian one.
  bool PassesLanguageRule(const char* name) {
    const bool russian_background = name != nullptr && Is(name, kRussianBackgroundName);
    if (CurrentLanguage() != kRussianLanguage) return !russian_background;
    if (russian_background) {
      russian_seen_ = true;
      return true;
    }
    return !(name != nullptr && Is(name, kBackgroundName) && russian_seen_);
  }

  // The slot of the open container that takes the image, or null when the image goes into the
  // view's list. *taken is false when an open container has no place for it.
  std::unique_ptr<UIImage>* ContainerSlot(bool* taken) {
    *taken = true;
    if (button_ != nullptr) {
      switch (reader_.AttributeAsInt("state")) {
        case kPressImageState:
          return &button_->pressImage;
        case kHoverImageState:
          return &button_->hoverImage;
        default:
          break;
      }
    } else if (slider_ != nullptr) {
      switch (reader_.AttributeAsInt("type")) {
        case kTrackImageType:
          return &slider_->track;
        case kThumbImageType:
          return &slider_->thumb;
        default:
          break;
      }
    } else if (area_ != nullptr) {
      switch (reader_.AttributeAsInt("type")) {
        case kTrackImageType:
          return &area_->barTrack;
        case kThumbImageType:
          return &area_->barThumb;
        case kHighlightImageType:
          if (combo_ != nullptr && combo_->list != nullptr && combo_->list == area_) {
            return &combo_->list->highlight;
          }
          break;
        default:
          break;
      }
    } else {
      return nullptr;
    }
    *taken = false;
    return nullptr;
  }

  void ReadImage() {
    if (!PassesLanguageRule(reader_.AttributeValue("name"))) return;
    bool taken = false;
    std::unique_ptr<UIImage>* slot = ContainerSlot(&taken);
    // An image that no container takes would never be shown: it is not made at all, so neither
    // its texture is loaded nor its memory held.
    if (!taken) return;
    auto image = std::make_unique<UIImage>();
    image->ReadAttributes(reader_);
    if (slot != nullptr) {
      *slot = std::move(image);
      return;
    }
    UIImage* placed = view_.AddElement(std::move(image));
    if (combo_ != nullptr) combo_->AttachImage(placed);
  }

  UIWindowView& view_;
  XmlReader& reader_;
  UIButton* button_ = nullptr;
  UISlider* slider_ = nullptr;
  UIScrollableTextArea* area_ = nullptr;
  UIComboBox* combo_ = nullptr;
  bool russian_seen_ = false;
};

}  // namespace

void UIWindowView::LoadLayout(const std::string& path) {
  // Resource names are case-insensitive: the pack stores layouts lower-case.
  const std::string file = LowerCased(path);
  const std::unique_ptr<XmlReader> reader = CreateXmlReaderFromFile(file);
  if (!reader) {
    ClearLayout();
    return;
  }
  ReadLayout(*reader, file);
}

std::string UIWindowView::LoadWholeLayout(const std::string& path) {
  const std::string file = LowerCased(path);
  const CheckedXmlFile checked = ReadCheckedXmlFile(file);
  std::string problem = checked.problem;
  unloadedFonts_.clear();
  if (checked.reader) {
    detail::CollectUnloadedFonts(&unloadedFonts_);
    struct StopCollecting {
      ~StopCollecting() { detail::CollectUnloadedFonts(nullptr); }
    } stop_collecting;
    // Read as it is checked: a document found broken at its end takes what was read with it.
    ReadLayout(*checked.reader, file);
    problem = checked.reader->DocumentProblem();
  }
  if (!problem.empty()) ClearLayout();
  return problem;
}

void UIWindowView::ClearLayout() {
  defaultElement = nullptr;
  focusList.clear();
  elements.clear();
}

void UIWindowView::ReadAhead(XmlReader& reader, const std::string& file,
                             std::vector<std::string>* texture_names, UIWindowView* scratch) {
  // Read as the screen will read it, so the language's rules pick the same images.
  detail::CollectTextureNames(texture_names);
  struct LoadAgain {
    ~LoadAgain() { detail::CollectTextureNames(nullptr); }
  } load_again;
  scratch->ReadLayout(reader, file);
}

void UIWindowView::ReadAhead(const std::string& path, std::vector<std::string>* texture_names,
                             UIWindowView* scratch) {
  const std::string file = LowerCased(path);
  const std::unique_ptr<XmlReader> reader = CreateXmlReaderFromFile(file);
  if (reader) ReadAhead(*reader, file, texture_names, scratch);
}

std::vector<std::string> UIWindowView::LayoutTextureNames(const std::string& path) {
  std::vector<std::string> names;
  UIWindowView scratch;
  ReadAhead(path, &names, &scratch);
  return names;
}

namespace {

// Loads the textures into the UI-texture cache on a pool worker; nothing without a pool or a
// loader.
void LoadTexturesOnPool(std::vector<std::string> names) {
  Content::ContentLoader<Graphics::Texture2D>* loader = Services::UiTextureLoaderSlot.Get();
  if (loader == nullptr || Threading::GetThreadPool() == nullptr || names.empty()) return;
  struct Work {
    Content::ContentLoader<Graphics::Texture2D>* loader;
    std::vector<std::string> names;
  };
  auto work = std::make_unique<Work>(Work{loader, std::move(names)});
  Concrt::SpawnDelegateTask(work.release(), [](void* user) {
    const std::unique_ptr<Work> owned(static_cast<Work*>(user));
    // A file that does not load is reported by the loader; the screen reports it again.
    for (const std::string& name : owned->names) static_cast<void>(owned->loader->Load(name));
  });
}

std::vector<std::shared_ptr<Graphics::SpriteFont>> FontsOf(const UIWindowView& view) {
  std::vector<std::shared_ptr<Graphics::SpriteFont>> fonts;
  auto add = [&fonts](const std::shared_ptr<Graphics::SpriteFont>& font) {
    if (font && std::find(fonts.begin(), fonts.end(), font) == fonts.end()) fonts.push_back(font);
  };
  for (const auto& element : view.elements) {
    if (const auto* label = dynamic_cast<const UILabel*>(element.get())) add(label->font);
    if (const auto* button = dynamic_cast<const UIButton*>(element.get());
        button && button->caption)
      add(button->caption->font);
    if (const auto* area = dynamic_cast<const UIScrollableTextArea*>(element.get()))
      add(area->font);
    if (const auto* table = dynamic_cast<const UITable*>(element.get())) add(table->font);
  }
  add(view.toolTipStyle.font);
  return fonts;
}

}  // namespace

std::vector<std::shared_ptr<Graphics::SpriteFont>> UIWindowView::LayoutFonts(
    const std::string& path) {
  std::vector<std::string> names;
  UIWindowView scratch;
  ReadAhead(path, &names, &scratch);
  return FontsOf(scratch);
}

void UIWindowView::PrepareLayout(const std::string& path) {
  const std::string file = LowerCased(path);
  const CheckedXmlFile checked = ReadCheckedXmlFile(file);
  if (!checked.reader) return;
  std::vector<std::string> names;
  UIWindowView scratch;
  ReadAhead(*checked.reader, file, &names, &scratch);
  if (!checked.reader->DocumentProblem().empty()) return;
  for (const std::string& name : names) {
    if (std::find(imagesToPrepare_.begin(), imagesToPrepare_.end(), name) == imagesToPrepare_.end())
      imagesToPrepare_.push_back(name);
  }
  LoadTexturesOnPool(std::move(names));
  for (std::shared_ptr<Graphics::SpriteFont>& font : FontsOf(scratch)) {
    if (std::find(fontsToPrepare_.begin(), fontsToPrepare_.end(), font) == fontsToPrepare_.end())
      fontsToPrepare_.push_back(std::move(font));
  }
}

void UIWindowView::ReadLayout(XmlReader& reader, const std::string& file) {
  // A view shows one layout: reading again replaces the elements instead of doubling them.
  ClearLayout();
  LayoutReader(*this, reader).Run(file);
}

}  // namespace UI
