/*
 * Shares effect definitions, bitmap point lists and images between effects through three
 * reference-counted maps. Acquiring a definition reads its file on a miss, then attaches its image
 * and resolves point lists, textures and mesh entities, which in turn uses the other two maps.
 * Releasing only gives a count back; entries leave the maps in a purge, once unheld and either
 * idle long enough or forced out. The maps own the objects, so the pointers handed out stay valid
 * while a count is held.
 */
#include "particles/effect_cache.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/content_loader.h"
#include "core/services.h"
#include "graphics/services.h"
#include "graphics/texture.h"
#include "particles/effect_archive.h"
#include "particles/entity.h"
#include "platform/process_state.h"

namespace Particles {

namespace {

// Keys compare byte by byte, so two spellings of one path that differ in case are two entries. The
// objects sit behind unique_ptr and do not move when the map changes.
template <class T>
using CacheMap = std::map<CSString, std::unique_ptr<T>, CSStringOrder>;

// Removes entries nobody holds. Without force an entry's idle count must first reach
// kCacheIdleFrames, and a pass that finds it lower adds one. Each restart follows a removal, so
// the loop ends.
template <class T>
void Purge(CacheMap<T>& cache, bool force) {
  // After a removal the walk starts again from the front, so the entries before the removed one
  // age once more in the same purge.
  for (auto it = cache.begin(); it != cache.end();) {
    T& entry = *it->second;
    if (entry.refCount != 0) {
      ++it;
    } else if (force || entry.idleFrames >= kCacheIdleFrames) {
      cache.erase(it);
      it = cache.begin();
    } else {
      ++entry.idleFrames;
      ++it;
    }
  }
}

struct Caches {
  CacheMap<CParticlesMesh> meshes;
  CacheMap<BitmapPointList> point_lists;
  CacheMap<NamedImage> images;

  // Lets go of every entry no effect holds; one still held stays with its holder.
  void Reset() {
    // Definitions hold counts on entries of the other two maps, and a held entry is not removed,
    // so the definitions go first.
    Purge(meshes, true);
    Purge(point_lists, true);
    Purge(images, true);
  }
};

CacheMap<CParticlesMesh>& MeshCache() {
  return platform::ProcessState<Caches>().meshes;
}

CacheMap<BitmapPointList>& PointListCache() {
  return platform::ProcessState<Caches>().point_lists;
}

CacheMap<NamedImage>& ImageCache() {
  return platform::ProcessState<Caches>().images;
}

// The two flags are part of the identity: "leaf" with black_key and without colours becomes
// "leaf:10".
std::string PointListKey(const char* name, bool black_key, bool colours) {
  return std::string(name) + ":" + (black_key ? "1" : "0") + (colours ? "1" : "0");
}

}  // namespace

// Each call must be matched by one ReleaseParticleMesh. Only a hit calls AddRef; a new entry goes
// out with the count it was constructed with.
CParticlesMesh* AcquireParticleMesh(const char* path) {
  const CSString key(path);
  CacheMap<CParticlesMesh>& cache = MeshCache();
  auto found = cache.find(key);
  if (found != cache.end()) {
    found->second->AddRef();
    return found->second.get();
  }
  auto definition = std::make_unique<CParticlesMesh>(path);
  CParticlesMesh* result = definition.get();
  cache.emplace(key, std::move(definition));
  // An effect file that cannot be read leaves the definition empty; it stays cached all the same
  // so that the file is not tried again.
  static_cast<void>(LoadParticleMeshFile(path, *result));
  return result;
}

void ReleaseParticleMesh(CParticlesMesh* definition) {
  if (definition) definition->Release();
}

bool LoadParticleMeshFile(const char* path, CParticlesMesh& definition) {
  CSArchive archive(path ? path : "");
  if (!archive.IsOpen() || !definition.Read(archive)) return false;
  // Attaching the image can remove a particle record, so it comes before resolving, which would
  // otherwise load textures for a record about to go.
  definition.AttachImage();
  definition.ResolveResources();
  return true;
}

void PurgeParticleMeshCache(bool force) {
  Purge(MeshCache(), force);
}

void PurgeBitmapPointListCache(bool force) {
  Purge(PointListCache(), force);
}

void PurgeNamedImageCache(bool force) {
  Purge(ImageCache(), force);
}

size_t ParticleMeshCacheSize() {
  return MeshCache().size();
}

size_t BitmapPointListCacheSize() {
  return PointListCache().size();
}

// The exact key is tried first, then the one with colours: a request for "leaf:10" may return
// "leaf:11", so the caller can get colours it did not ask for. The reverse is not tried, since a
// list without colours cannot supply them.
BitmapPointList* AcquireBitmapPointList(const char* name, bool black_key, bool colours) {
  if (name == nullptr) return nullptr;
  CacheMap<BitmapPointList>& cache = PointListCache();
  const CSString key(PointListKey(name, black_key, colours).c_str());
  auto found = cache.find(key);
  // A list with colours serves a request without them as well.
  if (found == cache.end() && !colours)
    found = cache.find(CSString(PointListKey(name, black_key, true).c_str()));
  if (found != cache.end()) {
    found->second->AddRef();
    return found->second.get();
  }
  auto list = std::make_unique<BitmapPointList>();
  // Nothing in the system provides bitmap pixels, so every list is made from an empty bitmap.
  BuildBitmapPointList(*list, nullptr, 0, 0, black_key, colours);
  list->key = key;
  BitmapPointList* result = list.get();
  cache.emplace(key, std::move(list));
  return result;
}

// Collects the black pixels with black_key, otherwise all others. Size and emptied arrays are set
// even when there are no pixels to scan.
void BuildBitmapPointList(BitmapPointList& list, const uint32_t* pixels, int32_t width,
                          int32_t height, bool black_key, bool colours) {
  list.points.Free();
  list.colours.Free();
  list.width = width;
  list.height = height;
  if (pixels == nullptr || width <= 0 || height <= 0) return;
  constexpr uint32_t kColourBits = 0x00ffffffu;
  // Alpha is masked off first, so 0xff000000 and 0 both count as black.
  auto selected = [black_key](uint32_t pixel) { return ((pixel & kColourBits) == 0) == black_key; };
  bool record_colours = colours;
  if (colours && !black_key) {
    // If every selected pixel is pure white, the colours are not recorded and list.colours stays
    // empty. The scan stops at the first other colour.
    bool all_white = true;
    for (int64_t i = 0; i < int64_t{width} * height && all_white; ++i) {
      if (selected(pixels[i]) && (pixels[i] & kColourBits) != kColourBits) all_white = false;
    }
    if (all_white) record_colours = false;
  }
  for (int32_t row = 0; row < height; ++row) {
    for (int32_t column = 0; column < width; ++column) {
      const uint32_t pixel = pixels[int64_t{row} * width + column];
      if (!selected(pixel)) continue;
      // Row in the upper 16 bits, column in the lower: row 2, column 5 becomes 131077. A column of
      // 65536 or more would run into the row.
      list.points.Append(static_cast<uint32_t>(row) * 65536u + static_cast<uint32_t>(column));
      if (record_colours)
        list.colours.Append(black_key ? 0xffffffffu : ((pixel & kColourBits) | 0xff000000u));
    }
  }
}

// Unlike the other two lookups, a miss creates nothing and gives null.
NamedImage* AcquireNamedImage(const char* name) {
  if (name == nullptr) return nullptr;
  CacheMap<NamedImage>& cache = ImageCache();
  auto found = cache.find(CSString(name));
  if (found == cache.end()) return nullptr;
  found->second->AddRef();
  return found->second.get();
}

// Strips one leading folder name, in either case and with either slash: "Textures\smoke.png"
// becomes "smoke.png". Other names pass unchanged, and null gives an empty text.
std::string ParticleTextureName(const char* name) {
  std::string text = name ? name : "";
  static constexpr char kPrefix[] = "textures/";
  if (text.size() >= 9) {
    bool prefixed = true;
    for (size_t i = 0; i < 8 && prefixed; ++i)
      prefixed = std::tolower(static_cast<unsigned char>(text[i])) == kPrefix[i];
    if (prefixed && (text[8] == '/' || text[8] == '\\')) text.erase(0, 9);
  }
  return text;
}

std::unique_ptr<CSTexture> LoadParticleTexture(const char* name) {
  Content::ContentLoader<Graphics::Texture2D>* loader = Services::TextureLoaderSlot.Get();
  if (loader == nullptr) return nullptr;
  std::shared_ptr<Graphics::Texture2D> texture = loader->Load(ParticleTextureName(name));
  if (!texture) return nullptr;
  return std::make_unique<CSTexture>(std::move(texture));
}

// Splits at the last question mark: "tree?red?2" gives "tree?red" and "2". Without one the second
// part is empty.
std::pair<std::string, std::string> SplitModelName(const char* name) {
  const std::string text = name ? name : "";
  const size_t mark = text.rfind('?');
  if (mark == std::string::npos) return {text, ""};
  return {text.substr(0, mark), text.substr(mark + 1)};
}

std::unique_ptr<CSEntityObject> CreateParticleMeshEntity(const char* model_name) {
  // The model is named but not loaded: mesh particles have no model in this system.
  (void)SplitModelName(model_name);
  return std::make_unique<CSEntityObject>();
}

// --- The steps after reading a definition --------------------------------------------------------

void CParticlesMesh::AttachImage() {
  auto carrier = entries.begin();
  while (carrier != entries.end() && !(*carrier)->imageCarrier) ++carrier;
  if (carrier == entries.end()) return;
  const int32_t h = (*carrier)->particleIndex;
  const int32_t e = (*carrier)->emiterIndex;
  if (h < 0 || h >= static_cast<int32_t>(particleParams.size()) || e < 0 ||
      e >= static_cast<int32_t>(emiterParams.size()))
    return;
  const CParticleParams& particle = *particleParams[static_cast<size_t>(h)];
  if (particle.textureNames.empty()) return;
  if (image) image->Release();
  image = AcquireNamedImage(particle.textureNames.front().CStr());
  entries.erase(carrier);
  for (const std::unique_ptr<CParticleEmitterParams>& entry : entries) {
    // Another entry still uses the particle record, so it has to stay.
    if (entry->particleIndex == h) return;
  }
  particleParams.erase(particleParams.begin() + h);
  for (std::unique_ptr<CParticleEmitterParams>& entry : entries) {
    // Indices behind the erased record move down to keep naming the same records: with h = 1,
    // indices 0, 2, 3 become 0, 1, 2.
    if (entry->particleIndex >= h) --entry->particleIndex;
  }
}

// Can run again on the same definition: lists are swapped, existing mesh entities kept and
// textures rebuilt from empty.
void CParticlesMesh::ResolveResources() {
  for (std::unique_ptr<CEmitterParams>& record : emiterParams) {
    CEmitterParams& r = *record;
    if (r.shape != 2 || r.bitmapName.Length() == 0) continue;
    BitmapPointList* list =
        AcquireBitmapPointList(r.bitmapName.CStr(), r.options[EmitterOption::kBitmapKeyBlack] != 0,
                               r.options[EmitterOption::kBitmapColours] != 0);
    // The new list was acquired before the old one is released, so if both are the same list its
    // count does not drop to 0 in between.
    if (r.pointList) r.pointList->Release();
    r.pointList = list;
  }
  for (std::unique_ptr<CParticleParams>& record : particleParams) {
    CParticleParams& r = *record;
    if (r.Render() == RenderType::kMesh) {
      if (r.meshEntities.empty())
        r.meshEntities.push_back(CreateParticleMeshEntity(r.modelName.CStr()));
    } else {
      r.meshEntities.clear();
    }
    // Records with mesh entities skip the texture step.
    if (!r.meshEntities.empty()) continue;
    r.textures.clear();
    if (r.textureNames.empty()) r.textures.push_back(LoadParticleTexture(kDefaultParticleTexture));
    // A texture that fails to load is still added as null, so positions in textures match those in
    // textureNames.
    for (const CSString& name : r.textureNames)
      r.textures.push_back(LoadParticleTexture(name.CStr()));
  }
}

}  // namespace Particles
