#pragma once
// The process-wide caches of the particle layer: effect definitions by file path, bitmap point
// lists and named images. Users count their references; an entry nobody uses is kept for 512
// purges (one purge a frame) so that an effect started again soon after does not read its file
// again, then deleted. Also the particle textures and their name rules. Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "core/cs_string.h"
#include "particles/effect_definition.h"
#include "particles/effect_records.h"
#include "particles/entity.h"
#include "particles/particle_math.h"

namespace Particles {

// Purges an unused entry survives before it is deleted.
inline constexpr int32_t kCacheIdleFrames = 512;

// The definition of the effect file at path, with one count taken for the caller. A path seen
// for the first time is read (a file that cannot be read gives an empty definition, which is
// cached like any other); the lookup is case-sensitive.
[[nodiscard]] CParticlesMesh* AcquireParticleMesh(const char* path);
// Drops the caller's count (null is ignored); the cache keeps the definition.
void ReleaseParticleMesh(CParticlesMesh* definition);
// Reads the file into the definition, then attaches its image and resolves its resources.
[[nodiscard]] bool LoadParticleMeshFile(const char* path, CParticlesMesh& definition);

// One purge of each cache: entries still counted are skipped; an uncounted entry is deleted
// when force is set or it has been idle for kCacheIdleFrames purges, else it ages by one. Once a
// frame with force false; with force true when the layer is reset.
void PurgeParticleMeshCache(bool force);
void PurgeBitmapPointListCache(bool force);
void PurgeNamedImageCache(bool force);

// The point list of the bitmap with one count taken, or null for a null name. Lists are kept
// per name, black-key flag and colours flag; a list with colours also serves a request without.
BitmapPointList* AcquireBitmapPointList(const char* name, bool black_key, bool colours);
// The points of a bitmap of width x height 32-bit pixels, rows top to bottom: with black_key the
// pixels whose colour bits are all 0, else those whose colour bits are not; colours per point
// when asked for (opaque white for black-key lists; none when every selected pixel is white).
void BuildBitmapPointList(BitmapPointList& list, const uint32_t* pixels, int32_t width,
                          int32_t height, bool black_key, bool colours);
// Always null: nothing in the system provides named images.
NamedImage* AcquireNamedImage(const char* name);

// Number of entries in each cache.
size_t ParticleMeshCacheSize();
size_t BitmapPointListCacheSize();

// The texture of name from the texture loader (a leading "textures/" or "textures\", in any
// letter case, is cut first); null when there is no loader or it cannot load.
std::unique_ptr<CSTexture> LoadParticleTexture(const char* name);
// The name the texture loader is asked for.
std::string ParticleTextureName(const char* name);
// The texture of a particle record that names none.
inline constexpr const char* kDefaultParticleTexture = "XXXDefault.bmp";

// The parts of a model name before and after its last '?' (the whole name and "" without one).
std::pair<std::string, std::string> SplitModelName(const char* name);
// The mesh entity of a mesh particle record; the model is not loaded.
std::unique_ptr<CSEntityObject> CreateParticleMeshEntity(const char* model_name);

}  // namespace Particles
