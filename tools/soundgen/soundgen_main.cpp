// zanthelo_soundgen: synthesises the game's sound effects (WAV) and music (Ogg Vorbis).
//   zanthelo_soundgen --output DIR [--jobs N]
// DIR becomes the pack's "sounds" folder (effects in menu/, game/, special/, music in music/);
// the tool owns it and removes files it no longer makes.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tools/loudness.h"
#include "tools/music.h"
#include "tools/sound_effects.h"
#include "tools/sound_files.h"

namespace {

using namespace tools::sound;

// Music at VBR quality 0.2 (about 80 kbit/s): clean for synthesised pads and bells, and quick
// to encode.
constexpr float kMusicQuality = 0.2f;

bool MakeEffect(const EffectRecipe& recipe, const std::string& output, std::string& error) {
  Stereo sound = RenderEffect(recipe);
  std::string bytes = WavBytes(ToPcm16(sound, 2), 2, sound.rate());
  return WriteFileAtomically(output + "/" + recipe.name, bytes, error);
}

bool MakeMusic(const TrackSpec& track, const std::string& output, std::string& error) {
  Stereo sound = RenderMusic(track);
  std::string bytes;
  std::vector<const float*> channels = {sound.left.data(), sound.right.data()};
  if (!EncodeVorbis(channels, sound.frames(), sound.rate(), kMusicQuality, SerialFor(track.name),
                    track.name, LoopSizeMilliseconds(sound.frames(), sound.rate()), bytes, error)) {
    error = std::string(track.name) + ": " + error;
    return false;
  }
  return WriteFileAtomically(output + "/" + track.name, bytes, error);
}

}  // namespace

int main(int argc, char** argv) {
  std::string output;
  unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string option = argv[i];
    if (option == "--output") {
      output = argv[i + 1];
    } else if (option == "--jobs") {
      jobs = static_cast<unsigned>(std::max(1, std::atoi(argv[i + 1])));
    } else {
      std::fprintf(stderr, "zanthelo_soundgen: unknown option %s\n", option.c_str());
      return 2;
    }
  }
  if (argc % 2 == 0 || output.empty()) {
    std::fprintf(stderr, "usage: zanthelo_soundgen --output DIR [--jobs N]\n");
    return 2;
  }
  std::string error;
  if (!ClaimOutputFolder(output, error)) {
    std::fprintf(stderr, "zanthelo_soundgen: %s\n", error.c_str());
    return 1;
  }

  auto start = std::chrono::steady_clock::now();
  const std::vector<TrackSpec>& tracks = MusicTracks();
  const std::vector<EffectRecipe>& effects = EffectRecipes();
  // The long music jobs first, so that the short effects fill the gaps at the end.
  size_t count = tracks.size() + effects.size();
  std::vector<std::string> errors;
  bool ok = RunJobs(
      count, jobs,
      [&](size_t i, std::string& job_error) {
        return i < tracks.size() ? MakeMusic(tracks[i], output, job_error)
                                 : MakeEffect(effects[i - tracks.size()], output, job_error);
      },
      errors);
  for (const std::string& message : errors) {
    std::fprintf(stderr, "zanthelo_soundgen: %s\n", message.c_str());
  }
  if (!ok) return 1;

  std::set<std::string> made;
  for (const TrackSpec& track : tracks) made.insert(track.name);
  for (const EffectRecipe& effect : effects) made.insert(effect.name);
  RemoveStaleFiles(output, made);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("zanthelo_soundgen: %zu effects and %zu music tracks in %.1f s (%u threads)\n",
              effects.size(), tracks.size(), seconds, jobs);
  return 0;
}
