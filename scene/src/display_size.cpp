/*
 * Holds one replaceable size callback in a function-local static, created on first use, and asks
 * it afresh on each query.
 */
#include "scene/display_size.h"

#include <utility>

namespace sg {

namespace {
std::function<DisplaySize()>& Source() {
  static std::function<DisplaySize()> source;
  return source;
}
}  // namespace

void SetDisplaySizeSource(std::function<DisplaySize()> source) {
  Source() = std::move(source);
}

DisplaySize CurrentDisplaySize() {
  const auto& source = Source();
  return source ? source() : DisplaySize{};
}

}  // namespace sg
