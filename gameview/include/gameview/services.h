#pragma once
// The jewel game's slot in the service table (core/services.h): the board painter, which
// publishes itself while it lives.

#include "core/services.h"

namespace VeltraQuorn {
namespace detail {
class JewelPainter3D;
}  // namespace detail
using detail::JewelPainter3D;
}  // namespace VeltraQuorn

namespace Services {

inline WhenEmpty<VeltraQuorn::JewelPainter3D> JewelPainter3DSlot;

}  // namespace Services
