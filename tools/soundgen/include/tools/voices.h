// Voice-overs: the lines of voiceovers.xml spoken by espeak-ng in a male and a female voice,
// cleaned up and levelled for the game. Build time only; any thread.
#pragma once

#include <string>
#include <vector>

#include "tools/sound_files.h"
#include "tools/synth.h"

namespace tools::sound {

// How one of the game's two voices is spoken.
struct VoiceSettings {
  const char* attribute;  // the voiceovers.xml attribute listing this voice's files
  const char* folder;     // folder below the pack's "sounds" folder
  const char* espeak_voice;
  int words_per_minute;
  int pitch;  // espeak-ng's 0..99
};
const std::vector<VoiceSettings>& Voices();

// One file to speak: the voice's index in Voices(), its file name and the line it speaks.
struct VoiceLine {
  size_t voice;
  std::string file;
  std::string text;
};

// Every alternative file of every entry and voice with its line (the entry's "say" list, in
// the same order). Fails on a list longer than its lines, an empty line, or a file name that
// is not a plain lower-case ".ogg" or ".wav" name (it becomes a path in the output folder).
bool ReadVoiceLines(const std::string& voiceovers_xml, std::vector<VoiceLine>& out,
                    std::string& error);

// espeak-ng's output made game-ready: rumble filtered, silence trimmed to short margins,
// levelled, a touch of room, short fades. Mono at the input's rate.
Signal FinishVoice(const PcmData& speech);

}  // namespace tools::sound
