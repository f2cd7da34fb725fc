// Outside bytes as a layout document: every widget reads the attributes of every element, then
// the widgets are drawn, touched and typed into. Nothing may crash, whatever the numbers, colours
// and texts say.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "core/xml.h"
#include "platform/dialogs.h"
#include "ui/button.h"
#include "ui/image.h"
#include "ui/label.h"
#include "ui/object3d.h"
#include "ui/ui_state.h"
#include "ui/window_view.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Missing services show boxes; none may wait for a click here.
  platform::SetMessageBoxRecorder([](void*, const std::string&, const std::string&) {}, nullptr);
  UI::ResetUIState();
  UI::UIState().NumLockOn = [] { return false; };

  std::unique_ptr<XmlReader> reader =
      CreateXmlReaderFromMemory(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!reader) return 0;
  UI::UIWindowView view;
  while (reader->Read()) {
    if (reader->NodeType() != XmlNodeType::Element) continue;
    view.toolTipStyle.Read(reader.get());
    view.AddElement(std::make_unique<UI::UIImage>())->ReadAttributes(*reader);
    view.AddElement(std::make_unique<UI::UIObject3D>())->ReadAttributes(*reader);
    view.AddElement(std::make_unique<UI::UIButton>())->ReadButtonAttributes(*reader, &view);
    UI::UILabel* label = view.AddElement(std::make_unique<UI::UILabel>(&view));
    label->ReadAttributes(*reader);
    label->editable = true;
    UI::UIState().FocusedLabel = label;
    for (int c : {int{'a'}, 0, int{'Z'}}) label->OnChar(label, c, 0);
    for (int key : {kKeyLeft, kKeyInsert, kKeyBackspace, kKeyDelete, kKeyHome}) {
      label->OnChar(label, 0, key);
    }
  }
  view.Update();
  view.Draw();
  platform::SetMessageBoxRecorder(nullptr, nullptr);
  return 0;
}
