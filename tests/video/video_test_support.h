#pragma once
// What the video tests share: the build's test videos and what their pictures hold, picture
// means, a scratch folder, and a run of a decoder on a hand-driven clock with its sound mixed on
// a loopback device in step, so pictures and sound can be compared on one time line.

#include <gtest/gtest.h>
#include <ogg/ogg.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <algorithm>
#include <cstring>

#include "audio/audio_device.h"
#include "platform/clock.h"
#include "platform/media.h"
#include "video/video_decoder.h"

namespace video_testing {

inline std::string TestVideo(const std::string& name) {
  return std::string(ZANTHELO_BINARY_DIR) + "/test-videos/" + name;
}
inline std::string IntroVideoFile() {
  return std::string(ZANTHELO_BINARY_DIR) + "/content-video/res-pc/videos/intro.ogv";
}

// "key value ..." lines written by the video generator.
using Facts = std::map<std::string, std::vector<double>>;
inline Facts ReadFacts(const std::string& path) {
  Facts facts;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key;
    words >> key;
    double value = 0.0;
    while (words >> value) facts[key].push_back(value);
  }
  return facts;
}
inline Facts FixtureFacts() {
  return ReadFacts(std::string(ZANTHELO_BINARY_DIR) + "/test-videos/facts.txt");
}
inline Facts IntroFacts() {
  return ReadFacts(std::string(ZANTHELO_BINARY_DIR) + "/video-facts/intro.txt");
}

struct Mean {
  double r = 0, g = 0, b = 0;
  double Brightness() const { return (r + g + b) / 3.0; }
};
// The mean of rows [first_row, end_row) of a BGRA frame.
inline Mean MeanOf(const uint8_t* bgra, int width, int first_row, int end_row) {
  Mean mean;
  double count = 0;
  for (int y = first_row; y < end_row; ++y) {
    const uint8_t* row = bgra + static_cast<size_t>(y) * width * 4;
    for (int x = 0; x < width; ++x) {
      mean.b += row[x * 4];
      mean.g += row[x * 4 + 1];
      mean.r += row[x * 4 + 2];
      ++count;
    }
  }
  if (count > 0) {
    mean.r /= count;
    mean.g /= count;
    mean.b /= count;
  }
  return mean;
}
inline void ExpectNear(const Mean& mean, const std::vector<double>& rgb, double tolerance,
                       const char* what) {
  ASSERT_GE(rgb.size(), 3u) << what;
  EXPECT_NEAR(mean.r, rgb[0], tolerance) << what << " red";
  EXPECT_NEAR(mean.g, rgb[1], tolerance) << what << " green";
  EXPECT_NEAR(mean.b, rgb[2], tolerance) << what << " blue";
}

// A folder under TMPDIR, removed with its files.
class ScratchFolder {
 public:
  ScratchFolder() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = std::filesystem::temp_directory_path() /
            ("zanthelo_video_" + std::string(test->name()) + "_" +
             std::to_string(reinterpret_cast<uintptr_t>(this)));
    std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// One whole page of an Ogg file, as offsets into it.
struct OggPageAt {
  size_t at = 0;            // where its header starts
  size_t header_bytes = 0;  // the fixed header and its segment table
  size_t body_bytes = 0;
  size_t End() const { return at + header_bytes + body_bytes; }
};

// The Ogg pages the bytes start with, up to the first that is no page or is cut short.
inline std::vector<OggPageAt> OggPages(const std::vector<uint8_t>& ogg) {
  constexpr size_t kFixedHeaderBytes = 27;
  std::vector<OggPageAt> pages;
  size_t at = 0;
  while (at + kFixedHeaderBytes <= ogg.size() && std::memcmp(&ogg[at], "OggS", 4) == 0) {
    const size_t segments = ogg[at + kFixedHeaderBytes - 1];
    if (at + kFixedHeaderBytes + segments > ogg.size()) break;
    OggPageAt page{at, kFixedHeaderBytes + segments, 0};
    for (size_t i = 0; i < segments; ++i) page.body_bytes += ogg[at + kFixedHeaderBytes + i];
    if (page.End() > ogg.size()) break;
    pages.push_back(page);
    at = page.End();
  }
  return pages;
}

// A copy of an Ogg file in which the page holding the file's middle fails its checksum (one byte
// of its body flipped); empty when the bytes are no Ogg pages.
inline std::vector<uint8_t> WithADamagedMiddlePage(const std::vector<uint8_t>& ogg) {
  for (const OggPageAt& page : OggPages(ogg)) {
    if (page.End() > ogg.size() / 2 && page.body_bytes > 0) {
      std::vector<uint8_t> damaged = ogg;
      damaged[page.at + page.header_bytes + page.body_bytes / 2] ^= 0x40;
      return damaged;
    }
  }
  return {};
}

// A copy of an Ogg video whose first Theora picture packet reads as a header packet, which the
// decoder refuses; the page's checksum is set again so the page itself is taken. Empty when no
// such packet starts a page.
inline std::vector<uint8_t> WithTheFirstPictureDamaged(const std::vector<uint8_t>& ogg) {
  std::vector<uint8_t> damaged = ogg;
  bool found_serial = false;
  uint32_t serial = 0;
  for (const OggPageAt& page : OggPages(damaged)) {
    uint8_t* body = &damaged[page.at + page.header_bytes];
    uint32_t page_serial = 0;
    std::memcpy(&page_serial, &damaged[page.at + 14], sizeof page_serial);
    const bool continued = (damaged[page.at + 5] & 1) != 0;
    if (!found_serial && page.body_bytes >= 7 && std::memcmp(body, "\x80theora", 7) == 0) {
      found_serial = true;
      serial = page_serial;
    } else if (found_serial && page_serial == serial && !continued && page.body_bytes > 0 &&
               (body[0] & 0x80) == 0) {
      body[0] |= 0x80;
      ogg_page header_and_body{&damaged[page.at], static_cast<long>(page.header_bytes), body,
                               static_cast<long>(page.body_bytes)};
      ogg_page_checksum_set(&header_and_body);
      return damaged;
    }
  }
  return {};
}

// A copy of an Ogg video whose Theora header claims pictures of width x height (multiples of 16)
// over the data coded at the real size; the page's checksum is set again, so the header is taken.
// Empty when no Theora header starts a page.
inline std::vector<uint8_t> WithTheTheoraHeaderClaiming(const std::vector<uint8_t>& ogg,
                                                        uint32_t width, uint32_t height) {
  std::vector<uint8_t> damaged = ogg;
  for (const OggPageAt& page : OggPages(damaged)) {
    uint8_t* body = &damaged[page.at + page.header_bytes];
    if (page.body_bytes < 22 || std::memcmp(body, "\x80theora", 7) != 0) continue;
    // Frame size in macroblocks (16 bits each), then the picture size (24 bits each) and its
    // offset (8 bits each), all big-endian.
    const uint32_t fields[] = {width / 16, height / 16};
    for (int i = 0; i < 2; ++i) {
      body[10 + 2 * i] = static_cast<uint8_t>(fields[i] >> 8);
      body[11 + 2 * i] = static_cast<uint8_t>(fields[i]);
    }
    for (int i = 0; i < 3; ++i) {
      body[14 + i] = static_cast<uint8_t>(width >> (16 - 8 * i));
      body[17 + i] = static_cast<uint8_t>(height >> (16 - 8 * i));
    }
    body[20] = body[21] = 0;
    ogg_page header_and_body{&damaged[page.at], static_cast<long>(page.header_bytes), body,
                             static_cast<long>(page.body_bytes)};
    ogg_page_checksum_set(&header_and_body);
    return damaged;
  }
  return {};
}

// Every picture a decoder hands on: its mean colour, the mean of its top rows, the clock when
// it came, and the first and last picture whole.
class PictureLog {
 public:
  explicit PictureLog(int width = 0, int band_rows = 0) : width_(width), band_rows_(band_rows) {}
  void SetSize(int width, int height) {
    std::lock_guard guard(mutex_);
    width_ = width;
    height_ = height;
  }
  static void OnFrame(void* self, const VideoPicture& picture) {
    static_cast<PictureLog*>(self)->Add(picture);
  }

  struct Entry {
    uint64_t clock_ms = 0;
    Mean mean;
    Mean band;
  };
  std::vector<Entry> Entries() {
    std::lock_guard guard(mutex_);
    return entries_;
  }
  size_t Count() {
    std::lock_guard guard(mutex_);
    return entries_.size();
  }
  std::vector<uint8_t> First() {
    std::lock_guard guard(mutex_);
    return first_;
  }
  std::vector<uint8_t> Last() {
    std::lock_guard guard(mutex_);
    return last_;
  }

 private:
  void Add(const VideoPicture& picture) {
    std::lock_guard guard(mutex_);
    const size_t bytes = static_cast<size_t>(width_) * height_ * 4;
    std::vector<uint8_t> pixels(std::max(bytes, picture.Bytes()));
    picture.WriteTo(pixels.data());
    const uint8_t* frame = pixels.data();
    Entry entry;
    entry.clock_ms = platform::MonotonicMilliseconds();
    entry.mean = MeanOf(frame, width_, 0, height_);
    entry.band = MeanOf(frame, width_, 0, band_rows_);
    entries_.push_back(entry);
    if (first_.empty()) first_.assign(frame, frame + bytes);
    last_.assign(frame, frame + bytes);
  }

  std::mutex mutex_;
  int width_ = 0;
  int height_ = 0;
  int band_rows_ = 0;
  std::vector<Entry> entries_;
  std::vector<uint8_t> first_, last_;
};

// Plays a decoder on a hand-driven clock: the clock moves on by one step only once the
// decoder's thread has gone back to waiting on it twice (so it has seen the step), and each
// step mixes that much sound on a loopback device. Whatever the machine's speed, the decoder
// sees time pass exactly as a player's machine would show it.
class SteppedPlayback {
 public:
  static constexpr uint64_t kStartMs = 100000;  // the playback clock takes 0 as "not started"
  static constexpr uint64_t kStepMs = 10;
  static constexpr int kRate = Audio::AudioDevice::kFrequency;
  static constexpr int kStepFrames = kRate * static_cast<int>(kStepMs) / 1000;

  SteppedPlayback() : clock_(kStartMs), audio_(Audio::AudioDevice::Output::kLoopback) {}

  bool StartAudio() { return audio_.Initialize(); }
  ~SteppedPlayback() {
    if (audio_.IsInitialized()) audio_.Shutdown();
  }

  // Steps until the decoder reports its end (or max_ms of clock pass). False when the decoder
  // stopped coming back to the clock for a long real while (a hang).
  bool Run(CSVideoDecoder& decoder, uint64_t max_ms) {
    for (uint64_t elapsed = 0; elapsed < max_ms; elapsed += kStepMs) {
      if (decoder.IsFinished() == 1) {
        finished_ = true;
        return true;
      }
      const uint64_t seen = decoder.TimeWaits();
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (decoder.TimeWaits() < seen + 2) {
        if (decoder.IsFinished() == 1) {
          finished_ = true;
          return true;
        }
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      Advance();
    }
    return true;
  }
  // One step of clock and sound.
  void Advance() {
    clock_.Advance(kStepMs);
    std::array<float, kStepFrames * 2> mixed{};
    audio_.RenderLoopback(mixed.data(), kStepFrames);
    for (int i = 0; i < kStepFrames; ++i) left_.push_back(mixed[static_cast<size_t>(i) * 2]);
  }
  void AdvanceWithoutWaiting(uint64_t ms) {
    for (uint64_t done = 0; done < ms; done += kStepMs) Advance();
  }

  bool Finished() const { return finished_; }
  // The clock time (ms since the start) at which the mixed sound first exceeds level at or
  // after from_ms; -1 when it never does.
  double SoundOnsetMs(double from_ms, float level) const {
    const auto first = static_cast<size_t>(std::max(0.0, from_ms) * kRate / 1000.0);
    for (size_t i = first; i < left_.size(); ++i) {
      if (std::abs(left_[i]) > level) return static_cast<double>(i) * 1000.0 / kRate;
    }
    return -1.0;
  }
  const std::vector<float>& Sound() const { return left_; }

 private:
  platform::ManualClock clock_;
  Audio::AudioDevice audio_;
  std::vector<float> left_;
  bool finished_ = false;
};

}  // namespace video_testing
