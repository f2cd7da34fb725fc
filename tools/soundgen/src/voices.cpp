/*
 * Turns the voice-over list into single lines to speak, and raw speech into finished mono voices.
 * ReadVoiceLines pairs each file name with its text and with an index into Voices(), by which the
 * caller finds the voice's settings again. FinishVoice takes the spoken samples, cuts the silence
 * around them, and then uses a Stereo with an empty right side to shape, reverberate and level
 * them before handing back the left channel.
 */
#include "tools/voices.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/xml.h"
#include "tools/loudness.h"

namespace tools::sound {

namespace {

std::vector<std::string> SplitList(const char* text) {
  std::vector<std::string> items;
  // A missing attribute counts as an empty list.
  if (text == nullptr) return items;
  std::string item;
  for (const char* c = text;; ++c) {
    // The end of the text closes an item just as a semicolon does, so the last one is not lost.
    // Empty items are dropped and later ones move up: "a;;b;" gives a and b. This matters to
    // ReadVoiceLines, which pairs lists by position.
    if (*c == ';' || *c == '\0') {
      if (!item.empty()) items.push_back(item);
      item.clear();
      if (*c == '\0') break;
    } else {
      item.push_back(*c);
    }
  }
  return items;
}

bool EndsWith(const std::string& text, const char* suffix) {
  size_t n = std::strlen(suffix);
  return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

// The name is joined to a folder to make the output path, so slashes are refused and the file
// stays in that folder. "go_1.ogg" passes; "a/b.ogg", "Go.ogg" and ".ogg" do not.
bool PlainFileName(const std::string& name) {
  if (!EndsWith(name, ".ogg") && !EndsWith(name, ".wav")) return false;
  if (name.size() <= 4 || name[0] == '.') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
  });
}

}  // namespace

const std::vector<VoiceSettings>& Voices() {
  // Slower and lower than espeak-ng's defaults: an announcer's clear, confident delivery.
  static const std::vector<VoiceSettings> voices = {
      {"male", "voices/male", "en+m3", 150, 38},
      {"female", "voices/female", "en+f3", 155, 58},
  };
  return voices;
}

// On failure out may still hold the lines read before the bad entry, so it is to be used only
// after true.
bool ReadVoiceLines(const std::string& voiceovers_xml, std::vector<VoiceLine>& out,
                    std::string& error) {
  out.clear();
  std::unique_ptr<XmlReader> reader = CreateXmlReaderFromMemory(voiceovers_xml);
  if (!reader) {
    error = "cannot read the voice-over list";
    return false;
  }
  int entries = 0;
  while (reader->Read()) {
    if (reader->NodeType() != XmlNodeType::Element ||
        std::strcmp(reader->NodeName(), "voiceover") != 0) {
      continue;
    }
    ++entries;
    const char* id = reader->AttributeValue("id");
    std::string where = std::string("voiceover ") + (id ? id : "?");
    std::vector<std::string> lines = SplitList(reader->AttributeValue("say"));
    for (size_t v = 0; v < Voices().size(); ++v) {
      std::vector<std::string> files = SplitList(reader->AttributeValue(Voices()[v].attribute));
      // Fewer files than lines is allowed, and a voice without its attribute adds nothing; a file
      // without a line has nothing to say and stops the reading.
      if (files.size() > lines.size()) {
        error = where + ": " + std::to_string(files.size()) + " " + Voices()[v].attribute +
                " files but " + std::to_string(lines.size()) + " lines to say";
        return false;
      }
      for (size_t i = 0; i < files.size(); ++i) {
        if (!PlainFileName(files[i])) {
          error = where + ": unusable file name \"" + files[i] + "\"";
          return false;
        }
        out.push_back({v, files[i], lines[i]});
      }
    }
  }
  if (entries == 0) {
    error = "no voiceover entries";
    return false;
  }
  return true;
}

Signal FinishVoice(const PcmData& speech) {
  int rate = speech.rate;
  size_t channels = static_cast<size_t>(std::max(speech.channels, 1));
  // The samples are interleaved, and the division drops an incomplete last frame.
  Signal mono(speech.samples.size() / channels, 0.0f);
  for (size_t i = 0; i < mono.size(); ++i) {
    double sum = 0.0;
    for (size_t c = 0; c < channels; ++c) sum += speech.samples[i * channels + c];
    mono[i] = static_cast<float>(sum / channels / 32768.0);
  }
  // Runs before the peak is measured, so that low rumble does not raise the silence threshold.
  HighPass(mono, 90.0, rate);

  double peak = 0.0;
  for (float s : mono) peak = std::max(peak, std::fabs(static_cast<double>(s)));
  if (peak <= 0.0) return mono;
  // Relative to the peak, so quiet and loud speech are cut alike.
  double threshold = peak * 0.02;
  size_t first = 0, last = mono.size();
  while (first < mono.size() && std::fabs(mono[first]) < threshold) ++first;
  while (last > first && std::fabs(mono[last - 1]) < threshold) --last;
  // Some quiet is kept around the speech so that soft first and last sounds survive: at 22,050 Hz
  // the lead is 661 frames.
  size_t lead = static_cast<size_t>(0.03 * rate), trail = static_cast<size_t>(0.08 * rate);
  // Tested before subtracting, because an unsigned difference below zero would wrap to a huge
  // index.
  first = first > lead ? first - lead : 0;
  last = std::min(mono.size(), last + trail);

  Stereo voice(rate);
  voice.Add(Signal(mono.begin() + static_cast<std::ptrdiff_t>(first),
                   mono.begin() + static_cast<std::ptrdiff_t>(last)),
            0.0, 1.0, -1.0);  // all in the left channel: the voice stays mono
  // Firm and even: level, round the loudest syllables, then the plan's loudness under its peak
  // ceiling. Limiting takes some loudness away, so level and limit go round a few times; each
  // round takes less, and the voice settles just under its loudness.
  voice.Normalize(1.0);
  // The peak is at 1 by now, so the curve bends every voice equally: a full peak comes out near
  // 0.58.
  voice.Saturate(1.6);
  Reverb(voice, {0.35, 0.5, 0.07, 1.0, 1.0, 0.25});
  // Only the left channel becomes the file: the reverb's right side must not count in its level.
  std::fill(voice.right.begin(), voice.right.end(), 0.0f);
  constexpr int kLevelRounds = 6;
  // Limiting comes last in each round so that the peak ceiling has the final word. The steps after
  // the loop only cut or fade.
  for (int round = 0; round < kLevelRounds; ++round) {
    NormalizeLoudness(voice, VoiceFileLoudness());
    LimitPeaks(voice, VoiceFilePeak(), 0.002, 0.04, false);
  }
  voice.TrimTail(0.001, 0.02);
  // As long as the pad TrimTail keeps, so the fade falls on the near-silent end and not on speech.
  voice.FadeOut(0.02);
  Signal out = std::move(voice.left);
  size_t fade_in = std::min(out.size(), static_cast<size_t>(0.005 * rate));
  for (size_t i = 0; i < fade_in; ++i) out[i] = static_cast<float>(out[i] * (i + 1.0) / fade_in);
  return out;
}

}  // namespace tools::sound
