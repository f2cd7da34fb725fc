#pragma once
// Two process-wide services of the particle drawing. The quality control keeps the number of
// drawn particles near 1,500: each frame turns the previous frame's count into a level 0..9
// (one-step changes need 21 of the last 30 frames to agree), and at level L the drawing skips
// L of every 10 particles, chosen by id so that the same ones stay hidden. The particle lights
// let emitters place up to 32 lights a frame. Main thread only.

#include <cstdint>

#include "particles/particle_math.h"

namespace Particles {

class CParticlesEmitter;
struct CEmitter;
struct CParticle;

inline constexpr int32_t kQualityLevels = 10;
inline constexpr int32_t kQualityHistory = 30;
// The particle count the control aims at.
inline constexpr int32_t kQualityBudget = 1500;
inline constexpr int32_t kMaxParticleLights = 32;

// The particles a frame's drawing passed over.
struct ParticleFrameCounters {
  int32_t visited = 0;       // particles of owned systems, drawn or thinned
  int32_t unownedDrawn = 0;  // particles drawn by systems without an owner
  int32_t lightsPlaced = 0;  // particle lights placed this frame
};
ParticleFrameCounters& FrameCounters();

// Once per frame from BeginParticleFrame: the previous frame's visited count becomes this
// frame's level; both particle counters start again from 0.
void UpdateParticleQuality();
// The level the measured count alone gives (0 below 1,500 particles, 9 from 7,500).
int32_t MeasuredQualityLevel(int32_t visited);
// Whether the drawing draws the particle at the current level.
bool IsParticleDrawn(const CEmitter& emitter, const CParticlesEmitter& system,
                     const CParticle& particle);
// History all 0, level 0, counters 0.
void ResetParticleQuality();
int32_t GetParticleQualityLevel();
// Tests and benchmarks: hold the level at a value (the history follows).
void SetParticleQualityLevel(int32_t level);

// Places the next light of the frame at the matrix; nothing once 32 are placed this frame.
void AddParticleLight(const Matrix4& matrix);
// The lights placed this frame, each at its matrix (world space). Nothing in the scene draws
// them; they are there for whatever lighting takes them up.
int32_t ParticleLightCount();
// Deletes the light entities (the layer's reset).
void ReleaseParticleLights();

}  // namespace Particles
