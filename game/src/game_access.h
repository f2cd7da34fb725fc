#pragma once
// Private to the game library: how the jewel game reaches the services it runs on. Each answers
// null (or does nothing) when the service is missing, which every caller tolerates.

#include <cstdint>
#include <memory>
#include <string>

#include "core/math3d.h"

class GameDefinitions;
struct ModeDefinition;
namespace sg {
class Node;
}  // namespace sg

namespace VeltraQuorn {

class JewelGame;
class JewelBoard;
namespace detail {
class JewelPainter3D;
}  // namespace detail

GameDefinitions* Definitions();
detail::JewelPainter3D* Painter();
JewelGame* CurrentGame();
// The running game's board, or null.
JewelBoard* CurrentBoard();
// SelectedMode.
int32_t ModeIndex();
// The record of the selected mode while a game runs, else null.
const ModeDefinition* CurrentModeRecord();

// The file below the "particles" resource folder.
std::string ParticlePath(const std::string& effect_file);
// A new particle-effect node of the file placed at position in the painter's root group; null
// for an empty name or without a painter.
std::shared_ptr<sg::Node> NewEffectNode(const std::string& effect_file, const Math::Vec3& position);
// Adds to / takes out of the painter's root group; nothing without a painter or node.
void AddToScene(const std::shared_ptr<sg::Node>& node);
void RemoveFromScene(const std::shared_ptr<sg::Node>& node);

// Plays the current mode's sound of the code straight on the audio device (group 0, the group's
// gain), skipped while it still plays when asked. Needs the sound-event player, the
// definitions, a running game, the effects loader and the audio device.
void PlayModeSoundDirect(int32_t code, bool skip_while_playing);

}  // namespace VeltraQuorn
