#pragma once
// The online banner: a picture shown on the menus and the link a click on it opens.

#include <memory>
#include <string>

namespace Graphics {
class Texture2D;
}

struct Banner {
  std::u16string imagePath;
  std::string link;
  std::shared_ptr<Graphics::Texture2D> texture;

  // The downloaded link, else the default link of the interface language (the Polish one for
  // language 6); the stored (empty) link when there are no game definitions.
  std::string GetLink() const;
  const std::shared_ptr<Graphics::Texture2D>& GetTexture() const { return texture; }
  // Forgets the downloaded link so the default of a newly chosen language applies.
  void ClearLink() { link.clear(); }
  // Drops the texture and empties BannerSlot when it points here.
  void Release();
};

// Publishes the banner in BannerSlot when the slot is empty and fetches its link and picture.
// The fetch comes with the online services; until then the banner keeps its default link and no
// picture, as it does on a machine without network.
void DownloadBanner(Banner& banner);
