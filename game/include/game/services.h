#pragma once
// The jewel game's slots in the service table (core/services.h), for the screens and the game
// object above it: the board window, the board painter, the achievements, the sound-event player
// and the camera transition.

#include "core/services.h"

class SoundEvents;
namespace VeltraQuorn {
class JewelGameWindow;
class CameraTransition;
class Achievements;
namespace detail {
class JewelPainter3D;
}  // namespace detail
using detail::JewelPainter3D;
}  // namespace VeltraQuorn

namespace Services {

inline WhenEmpty<VeltraQuorn::JewelGameWindow> JewelGameWindowSlot;
inline WhenEmpty<VeltraQuorn::JewelPainter3D> JewelPainter3DSlot;
inline Warned<VeltraQuorn::Achievements> AchievementsSlot;
inline Warned<SoundEvents> SoundEventsSlot;
inline WhenEmpty<VeltraQuorn::CameraTransition> CameraTransitionSlot;

// Getter forms: the missing-service box when the slot is empty, then null.
inline VeltraQuorn::Achievements* GetAchievements() {
  return AchievementsSlot.GetOrWarn();
}
inline VeltraQuorn::JewelPainter3D* GetJewelPainter3D() {
  return JewelPainter3DSlot.GetOrWarn();
}

}  // namespace Services
