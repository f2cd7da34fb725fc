#pragma once
// The frame arithmetic of an animation clip, shared by the scene's model nodes and the game's
// motion clocks so that both count a clip's frames alike, to the last float step. A clip is the
// frames first .. end - 1; a looping clip wraps after end - 1, a clip played once holds there.
// Any thread.

#include <cstdint>

namespace ClipFrames {

// The frame after moving by frames (0 or more) from frame.
float Advance(float frame, float frames, uint32_t first, uint32_t end, bool loop);
// Whether a step from previous to frame passed event_frame: forward, previous < event <= frame;
// after a wrap, past it before the wrap or reaching it after.
bool Passed(float previous, float frame, uint32_t first, uint32_t end, uint32_t event_frame);

}  // namespace ClipFrames
