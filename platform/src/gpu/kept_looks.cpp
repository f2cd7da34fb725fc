/*
 * Copies the colour of a box of a kept layer into a small target of its own, and back onto the
 * layer later. The looks share a fixed set of places: a place is free while its target has no
 * framebuffer, and a rising use count picks the one to replace. A separate frame count drops them
 * all together after long disuse.
 */
#include "kept_looks.h"

#include <epoxy/gl.h>

#include <algorithm>

#include "platform/window.h"

namespace platform::gpu {

bool KeptLooks::Keep(uint64_t key, const Place& from) {
  const std::array<int32_t, 4> own = OwnBox(from);
  const auto width = static_cast<uint32_t>(own[2]);
  const auto height = static_cast<uint32_t>(own[3]);
  // On a layer of 200 by 100, a box of 100 by 100 is exactly half and is kept; 101 by 100 is
  // refused.
  if (width == 0 || height == 0 || size_t{width} * height * 2 > size_t{from.width} * from.height) {
    return false;
  }
  window_.MakeCurrent();
  Look& look = PlaceFor(key);
  const bool fits = look.target.framebuffer != 0 && look.target.width == width &&
                    look.target.height == height && look.target.like_window == from.like_window;
  if (!fits) {
    Drop(look);
    if (!targets_.MakePlain(look.target, width, height, from.like_window, false)) {
      return false;
    }
  }
  // Both laid out alike and neither turned over: the driver copies plain memory.
  if (!targets_.Blit(from.framebuffer, look.target.framebuffer, from.box, own,
                     GL_COLOR_BUFFER_BIT)) {
    // The target may hold an older look or part of a copy, so the place is freed rather than left
    // to be found.
    Drop(look);
    return false;
  }
  look.key = key;
  look.place = from;
  // Turn copies to the framebuffer its caller gives, so the old name is not held on to.
  look.place.framebuffer = 0;
  look.used = ++uses_;
  last_used_ = frames_;
  return true;
}

bool KeptLooks::Holds(uint64_t key, const Place& place) const {
  return Find(key, place) != nullptr;
}

bool KeptLooks::Turn(uint64_t key, const Place& to) {
  const Look* found = Find(key, to);
  if (found == nullptr) return false;
  Look& look = looks_[static_cast<size_t>(found - looks_.data())];
  window_.MakeCurrent();
  // The whole kept box goes back, even when the box asked for is smaller.
  if (!targets_.Blit(look.target.framebuffer, to.framebuffer, OwnBox(look.place), look.place.box,
                     GL_COLOR_BUFFER_BIT)) {
    return false;
  }
  look.used = ++uses_;
  last_used_ = frames_;
  return true;
}

KeptLooks::Look& KeptLooks::PlaceFor(uint64_t key) {
  Look* place = &looks_[0];
  for (Look& look : looks_) {
    if (look.target.framebuffer != 0 && look.key == key) return look;
    // A free place has been found, but the loop goes on, as a later one may hold the key.
    if (place->target.framebuffer == 0) continue;
    if (look.target.framebuffer == 0 || look.used < place->used) place = &look;
  }
  return *place;
}

const KeptLooks::Look* KeptLooks::Find(uint64_t key, const Place& place) const {
  for (const Look& look : looks_) {
    const std::array<int32_t, 4>& box = look.place.box;
    // The kept box must contain the one asked for: (10, 20, 110, 70) serves (20, 30, 60, 60).
    if (look.target.framebuffer != 0 && look.key == key && look.place.width == place.width &&
        look.place.height == place.height && look.place.like_window == place.like_window &&
        box[0] <= place.box[0] && box[1] <= place.box[1] && box[2] >= place.box[2] &&
        box[3] >= place.box[3]) {
      return &look;
    }
  }
  return nullptr;
}

std::array<int32_t, 4> KeptLooks::OwnBox(const Place& place) {
  // The box (10, 20, 110, 70) becomes (0, 0, 100, 50); a reversed one gets size 0, which Keep
  // refuses.
  return {0, 0, std::max(0, place.box[2] - place.box[0]), std::max(0, place.box[3] - place.box[1])};
}

size_t KeptLooks::Bytes() const {
  size_t bytes = 0;
  for (const Look& look : looks_) {
    if (look.target.colour != 0) bytes += size_t{look.target.width} * look.target.height * 4;
  }
  return bytes;
}

void KeptLooks::DropAll() {
  for (Look& look : looks_) Drop(look);
}

void KeptLooks::EndFrame() {
  ++frames_;
  // One look in use keeps them all, as the last use is shared.
  if (frames_ - last_used_ > Device::kFramesUnused) DropAll();
}

void KeptLooks::Drop(Look& look) {
  if (look.target.framebuffer != 0 || look.target.colour != 0) {
    window_.MakeCurrent();
    RenderTargets::DeletePlain(look.target);
  }
  // Also clears the key and use count, leaving the place free.
  look = Look{};
}

}  // namespace platform::gpu
