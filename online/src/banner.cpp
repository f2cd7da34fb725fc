#include "online/banner.h"

#include "core/language.h"
#include "core/services.h"
#include "definitions/game_definitions.h"

namespace {
constexpr int32_t kPolishLanguage = 6;
}

std::string Banner::GetLink() const {
  if (!link.empty()) return link;
  const GameDefinitions* definitions = Services::GameDefinitionsSlot.Get();
  if (definitions == nullptr) return link;
  return CurrentLanguage() == kPolishLanguage ? definitions->defines.DefaultBannerPlLink
                                              : definitions->defines.DefaultBannerLink;
}

void Banner::Release() {
  texture.reset();
  Services::BannerSlot.Clear(this);
}

void DownloadBanner(Banner& banner) {
  Services::BannerSlot.Register(&banner);
}
