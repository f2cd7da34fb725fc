#pragma once
// The floating labels the rules ask for over the board: the points of a group, the value of a
// selected cluster, a message, a countdown. The board's view shows them; without game
// definitions none is asked for. Main thread only.

#include <cstdint>
#include <string>

#include "core/math3d.h"

namespace VeltraQuorn {

class JewelBoard;

// Points of a group: "%d", or "%dx%d" of multiplier and points from a multiplier of 2; kind 2,
// PointsScreenLabelInterval, style 7; raised lifts it by 1.0 in y.
void ShowScoreLabel(int32_t multiplier, int32_t points, JewelBoard& board,
                    const Math::Vec3& position, bool raised);
// "%d"; not raised.
void ShowPointsLabel(JewelBoard& board, int32_t points, const Math::Vec3& position);
// The value of a selected cluster, written as ShowScoreLabel writes it; kind 3, style 8, living
// until the board removes the previews.
void ShowClusterPreviewLabel(int32_t multiplier, int32_t points, JewelBoard& board,
                             const Math::Vec3& position);
// kind 4, TextScreenLabelInterval, style 7.
void ShowTextLabel(JewelBoard& board, const std::u16string& text, const Math::Vec3& position);
// kind 5, empty text living the given seconds, style 9.
void ShowCountdownLabel(JewelBoard& board, const Math::Vec3& position, float seconds);
// Every cluster preview label goes.
void RemovePreviewLabels(JewelBoard& board);
// "%d", or "%dx%d" of multiplier and points from a multiplier of 2.
std::u16string ScoreText(int32_t multiplier, int32_t points);

}  // namespace VeltraQuorn
