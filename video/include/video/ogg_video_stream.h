#pragma once
// The reading side of the Ogg decoder: an Ogg file with a Theora video stream and an optional
// Vorbis sound stream, read in 512 KB chunks through libogg and decoded with libtheora (its
// legacy interface) and libvorbis. It knows nothing of clocks or threads: the decoder paces it
// (video_decoder_ogg.h).
//
// Threads: one thread at a time.

#include <ogg/ogg.h>
#include <theora/theora.h>
#include <vorbis/codec.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/media.h"

// The largest coded picture side accepted: larger headers are treated as corrupt, so a damaged
// file cannot ask for gigabytes of frame memory.
inline constexpr uint32_t kMaxOggPictureSide = 4096;

class OggVideoStream {
 public:
  // Bytes the sync layer is given per read of the file.
  static constexpr size_t kFeedBytes = 0x80000;
  // Rows converted between two looks at the stop flag: even, so that every band starts on a
  // chroma row.
  static constexpr int32_t kBandRows = 32;

  OggVideoStream();
  ~OggVideoStream();
  OggVideoStream(const OggVideoStream&) = delete;
  OggVideoStream& operator=(const OggVideoStream&) = delete;

  // Finds the Theora and Vorbis streams from the source's start and reads their three headers
  // each, logging what it found. False, logged, when the headers are corrupt, end early, or the
  // file holds neither stream.
  [[nodiscard]] bool Open(platform::media::ByteSource& source);
  // Back to the start of the source and Open again with fresh decoder states.
  [[nodiscard]] bool Reopen(platform::media::ByteSource& source);

  bool HasVideo() const { return has_video_; }
  bool HasAudio() const { return has_audio_; }
  // The picture size; 0 without video.
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  double FramesPerSecond() const;
  int32_t Channels() const { return has_audio_ ? vorbis_info_.channels : 0; }
  int32_t Rate() const { return has_audio_ ? static_cast<int32_t>(vorbis_info_.rate) : 0; }

  // Reads the next chunk of the file into the sync layer: bytes read, 0 at the end.
  size_t Feed(platform::media::ByteSource& source);
  // True once a read of the file came back short (the end, or a file that cannot be read).
  bool AtEnd() const { return at_end_; }
  // Hands every complete page waiting in the sync layer to the streams that exist; damaged
  // pages are skipped.
  void QueuePages();

  // Video: decodes the next waiting Theora packet and gives the time its picture is shown from
  // (seconds; negative when the stream does not tell). False when no packet waits.
  bool DecodeVideoPacket(double* time);
  // Converts the decoder's current picture into frame (Width x Height x 4 bytes, BGRA), a band of
  // rows at a time; false when stop was set part-way (the frame then holds part of it). The frame
  // stays as it was while no picture has decoded yet (the first ones damaged or empty).
  bool ConvertPicture(uint8_t* frame, const std::atomic<bool>* stop = nullptr);

  // Sound: the decoded frames waiting (planar floats), or 0.
  int PendingPcm(float*** pcm);
  // Marks count frames of PendingPcm as taken.
  void ConsumePcm(int count);
  // Decodes the next waiting Vorbis packet into PCM. False when no packet waits.
  bool DecodeAudioPacket();

 private:
  void ClearDecoders();
  [[nodiscard]] bool FindStreams(platform::media::ByteSource& source);
  [[nodiscard]] bool ReadHeaders(platform::media::ByteSource& source);
  void StartDecoders();
  void Fail(const char* message);
  // The stream's next packet past any hole: 1 with one, 0 when none waits.
  static int NextPacket(ogg_stream_state& stream, ogg_packet* packet);

  ogg_sync_state sync_{};
  ogg_page page_{};
  ogg_stream_state theora_stream_{};
  ogg_stream_state vorbis_stream_{};
  theora_info theora_info_{};
  theora_comment theora_comment_{};
  theora_state theora_state_{};
  vorbis_info vorbis_info_{};
  vorbis_comment vorbis_comment_{};
  vorbis_dsp_state vorbis_dsp_{};
  vorbis_block vorbis_block_{};
  int theora_headers_ = 0;  // 0 no such stream, 3 complete
  int vorbis_headers_ = 0;
  bool theora_started_ = false;
  bool vorbis_started_ = false;
  bool has_video_ = false;
  bool has_audio_ = false;
  bool picture_decoded_ = false;
  bool at_end_ = false;
  int32_t width_ = 0;
  int32_t height_ = 0;
};

// Converts a 4:2:0 picture to BGRA: the region (x, y, width, height) of the luma plane and the
// matching half-size region of the chroma planes; each pixel between two chroma samples takes
// their average, and R = Y + 1.403 V, G = Y - 0.344 U - 0.714 V, B = Y + 1.77 U with U and V
// less 128, rounded to the nearest and clamped. Chroma beyond the plane repeats its edge.
void ConvertYuv420ToBgra(const yuv_buffer& yuv, int32_t x, int32_t y, int32_t width, int32_t height,
                         uint8_t* frame);
