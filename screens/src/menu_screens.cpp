#include "screens/menu_screens.h"

#include "core/input.h"
#include "core/language.h"
#include "core/resource_paths.h"
#include "core/services.h"
#include "definitions/game_definitions.h"

bool OpenIntroVideo(const std::string& /*path*/, IntroVideo& /*video*/,
                    Graphics::Renderer* /*renderer*/) {
  return false;
}

bool IntroVideoFinished() {
  return true;
}

IntroVideoRect IntroVideoPlacement(int32_t width, int32_t height) {
  if (width < 0) width = 1024;
  if (height < 0) height = 768;
  const auto video_height = static_cast<int32_t>(static_cast<double>(width) * 0.5625246);
  return {0, (height - video_height) / 2, width, video_height};
}

void StartWindow::BindLayout() {
  LoadScreenLayout(kLayout);
  posted_ = false;
}

void StartWindow::Update() {
  UIWindowView::Update();
  if (posted_) return;
  PostEvent(EvNextPressed());
  posted_ = true;
}

IntroWindow::IntroWindow() {
  Build();
  video_ = std::make_unique<IntroVideo>();
  Services::IntroVideoSlot.Register(video_.get());
}

IntroWindow::~IntroWindow() {
  // The getter form: a missing record here means someone else cleared it.
  if (IntroVideo* published = Services::GetIntroVideo()) Services::IntroVideoSlot.Clear(published);
}

void IntroWindow::BindLayout() {
  introIndex_ = -2;
  LoadScreenLayout(kLayout);
  for (const auto& element : elements) {
    if (element->name == "Video") element->OnPress = Bind<&IntroWindow::Skip>();
  }
}

void IntroWindow::Skip(UI::UIElement& /*element*/) {
  Finish();
}

void IntroWindow::Finish() {
  introIndex_ = -1;
  PostEvent(EvBackPressed());
}

void IntroWindow::Update() {
  UIWindowView::Update();
  const GameDefinitions* definitions = Services::GameDefinitionsSlot.Get();
  if (definitions == nullptr) return;
  if (introIndex_ == -2) {
    PlayIntro(0);
    return;
  }
  if (introIndex_ < 0) return;
  const auto& keys = Input().key_state;
  const auto& previous = Input().previous_key_state;
  bool ended = false;
  for (int key : {kKeySpace, kKeyEscape, kKeyReturn}) {
    if (previous[key] != 0 && keys[key] == 0) {
      ended = true;
      break;
    }
  }
  if (!ended && !IntroVideoFinished()) return;
  const auto count = static_cast<int32_t>(definitions->defines.IntroFiles.size());
  if (introIndex_ < count - 1) {
    PlayIntro(introIndex_ + 1);
  } else {
    Finish();
  }
}

void IntroWindow::PlayIntro(int32_t index) {
  const GameDefinitions* definitions = Services::GameDefinitionsSlot.Get();
  if (definitions == nullptr) return;
  const auto& files = definitions->defines.IntroFiles;
  if (index < 0 || index >= static_cast<int32_t>(files.size())) {
    Finish();
    return;
  }
  std::string path;
  if (const ResourcePaths* paths = Services::GetResourcePaths())
    path = (*paths)[ResourceFolder::Videos];
  path += files[static_cast<size_t>(index)];
  Graphics::Renderer* renderer = Services::GetRenderer();
  // A video that cannot be opened ends the whole intro; later entries are not tried.
  if (video_ == nullptr || !OpenIntroVideo(path, *video_, renderer)) {
    Finish();
    return;
  }
  introIndex_ = index;
}

InitWindow::InitWindow() {
  Build();
  SelectArrowCursor();
}

void InitWindow::BindLayout() {
  LoadScreenLayout(kLayout);
  posted_ = false;
}

void InitWindow::Update() {
  UIWindowView::Update();
  if (posted_) return;
  if (CurrentLanguage() == kLanguageNotChosen) {
    PostEvent(EvNextPressed());
  } else {
    LoadLanguage(CurrentLanguage());
    PostEvent(EvPlayPressed());
  }
  posted_ = true;
}
