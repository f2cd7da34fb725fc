#pragma once
// A horizontal value from 0 to 1 shown as a track filled up to the value and a thumb at the
// value. A slider follows the pointer while pressed and reports changes; a progress bar only
// shows its value. Main thread only.

#include <memory>
#include <optional>

#include "ui/element.h"
#include "ui/image.h"

namespace UI {

// Travel length of a slider whose track has no width.
inline constexpr float kDefaultSliderTravel = 100.0f;

class UISlider : public UIElement {
 public:
  struct ValueCallback {
    void* context = nullptr;
    void (*function)(void* context, float value) = nullptr;

    explicit operator bool() const { return function != nullptr; }
    void operator()(float value) const {
      if (function != nullptr) function(context, value);
    }
  };

  explicit UISlider(bool progress = false);
  ~UISlider() override;

  // Nothing while invisible or without a track: the track filled up to the value, the slider's
  // own image, then the thumb at the value.
  void Draw() override;
  // A press on the slider starts following the pointer until the next release anywhere; the
  // value is clamped to 0..1 and reported when it changed. Returns hit; a progress bar ignores
  // everything and returns false.
  bool HandleTouch(bool hit, float x, float y, const PointerEvent& event) override;
  // The common attributes, "bcx"/"bcy", "xposin", "xsizein".
  void ReadAttributes(XmlReader& reader) override;

  // At the slider's end tag: what the layout left unset comes from the track and thumb images.
  void ResolveDefaults();

  // UI point of the thumb image placed on the value ("bcx", "bcy"; else half its size).
  Vec2 thumbCentre{-1.0f, -1.0f};
  std::unique_ptr<UIImage> track;
  std::unique_ptr<UIImage> thumb;
  // UI x of value 0 and the length to value 1 ("xposin", "xsizein"; else the track's).
  float travelStart = -1.0f;
  float travelLength = -1.0f;
  bool isProgress = false;
  bool dragging = false;
  float value = 1.0f;
  float lastValue = -1.0f;
  // Called when the value changes while dragging.
  ValueCallback OnValueChanged;

 private:
  // The pointer's value before clamping; nothing when the slider has no travel to measure it on.
  std::optional<float> PointerValue(float x, float y) const;
  // The value under the screen point on the slider's 3D plane: the slider's rectangle placed on
  // the plane, the pointer unprojected at its nearest corner's depth. 0 when a corner lies
  // behind the camera; nothing when the plane cannot be used or the slider has no width on it.
  std::optional<float> PlaneValue(int32_t x, int32_t y) const;
};

}  // namespace UI
