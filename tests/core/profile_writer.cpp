// Writes a sealed game.abc through the profile code and its file store (OUT_DIR/Zanthelo/game.abc),
// and beside it what it holds, for the independent decoder (decode_profile.py) to check from
// outside.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "core/files.h"
#include "core/language.h"
#include "core/machine_id.h"
#include "core/player_profile.h"
#include "core/profile_links.h"

namespace {

std::string Hex(const std::string& bytes) {
  std::string text;
  char pair[3];
  for (unsigned char c : bytes) {
    std::snprintf(pair, sizeof pair, "%02x", c);
    text += pair;
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: profile_writer OUT_DIR [MACHINE_ID]\n");
    return 2;
  }
  const std::string folder = argv[1];
  // Machine id 0 makes a profile whose pending uploads load on any machine (the end-to-end run).
  const uint64_t machine = argc == 3 ? std::strtoull(argv[2], nullptr, 0) : 0x0123456789ABCDEFull;
  SetMachineId(machine);
  SetCurrentLanguage(8);

  const PlayTimes played{95.5f, 80.25f};
  GetProfileLinks().wall_clock = [] { return int64_t{1700000123}; };

  // The game's own store: OUT_DIR stands in for the user-data folder.
  SetFileBasePath(FileLocation::UserData, folder);
  PlayerProfile profile;
  // A first run: nothing stored yet (false), the profile takes this machine's id.
  static_cast<void>(profile.Load());
  profile.SetEffectsVolume(0.5f);
  profile.SetMusicVolume(0.25f);
  profile.SetVoiceVolume(0.75f);
  profile.SetSoundtrack(0);
  profile.SetVoiceSet(1);
  profile.SetScreenshots(1);
  const std::string name = "Zo\xC3\xAB \xE2\x98\x83";
  profile.SetSubmitName(name);
  profile.SetSubmitEmail("zoe@example.org");
  profile.SetHeadTrackingAccelerometer();
  profile.SetCascadeIndex(3);
  profile.SetScore(1, 4321, played);
  profile.SetScore(5, 987654, played);
  profile.SetScore(3, 55);  // stored without an upload
  AchievementProgress progress;
  progress.unlocked = {1411402, 1411772};
  progress.played = {1, 0, 0, 1, 0, 1};
  progress.total_seconds = 5400.5f;
  profile.SetAchievementProgress(progress);
  if (!profile.Save()) return 1;

  std::ofstream expected(folder + "/expected.json");
  expected << "{\n"
           << "  \"salt_hex\": \"" << Hex(std::string(kProfileSealSalt)) << "\",\n"
           << "  \"version\": " << kProfileVersion << ",\n"
           << "  \"machine_id\": " << machine << ",\n"
           << "  \"language\": 8,\n"
           << "  \"volumes\": [0.5, 0.25, 0.75],\n"
           << "  \"soundtrack\": 0, \"voice_set\": 1, \"screenshots\": 1,\n"
           << "  \"submit_name_hex\": \"" << Hex(name) << "\",\n"
           << "  \"submit_email\": \"zoe@example.org\",\n"
           << "  \"head_tracking_mode\": 2, \"cascade_index\": 3,\n"
           << "  \"scores\": [0, 4321, 0, 55, 0, 987654],\n"
           << "  \"pending_modes\": [1, 5],\n"
           << "  \"game_ms\": 95500, \"active_ms\": 80250, \"time\": 1700000123,\n"
           << "  \"achievements\": {\"unlocked\": [1411402, 1411772], \"played\": [1, 0, 0, 1, 0, "
              "1], \"total_seconds\": 5400.5}\n"
           << "}\n";
  return expected ? 0 : 1;
}
