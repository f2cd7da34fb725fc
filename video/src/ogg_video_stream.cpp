#include "video/ogg_video_stream.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/diagnostics.h"

namespace {

// Theora's pixel formats and colour spaces as the legacy interface numbers them.
constexpr int kPixelFormat420 = 0;
constexpr int kPixelFormat422 = 2;
constexpr int kPixelFormat444 = 3;
constexpr int kColourSpaceUndefined = 0;
constexpr int kColourSpaceRec470M = 1;
constexpr int kColourSpaceRec470BG = 2;

// Rounded to the nearest, ties to even, and clamped to 0..255: adding 1.5 x 2^23 leaves the
// rounded value in the low bits of the float (the default rounding mode does the rounding). Any
// sum of a luma and chroma terms is far inside the range where that holds.
uint8_t ToByte(float value) {
  constexpr float kMagic = 12582912.0f;
  constexpr int32_t kMagicBits = 0x4B400000;
  int32_t rounded = static_cast<int32_t>(std::bit_cast<uint32_t>(value + kMagic)) - kMagicBits;
  rounded = rounded < 0 ? 0 : rounded;
  rounded = rounded > 255 ? 255 : rounded;
  return static_cast<uint8_t>(rounded);
}

// Chroma terms per pixel from those per sample ((count + 1) / 2 + 1 of them): pixel 2j takes
// sample j, pixel 2j+1 the average of samples j and j+1.
[[gnu::target_clones("avx2", "default")]] void SpreadChroma(const float* __restrict samples,
                                                            float* __restrict pixels,
                                                            int32_t count) {
  const int32_t pairs = count / 2;
  for (int32_t j = 0; j < pairs; ++j) {
    pixels[2 * j] = samples[j];
    pixels[2 * j + 1] = (samples[j] + samples[j + 1]) * 0.5f;
  }
  if ((count & 1) != 0) pixels[count - 1] = samples[pairs];
}

// What count chroma samples add to red, green and blue; below weighs the next chroma row in.
// Plain arithmetic on contiguous samples, so the compiler widens it as it does ConvertRow.
[[gnu::target_clones("avx2", "default")]] void ChromaTerms(
    const uint8_t* __restrict u0, const uint8_t* __restrict v0, const uint8_t* __restrict u1,
    const uint8_t* __restrict v1, float below, float* __restrict add_r, float* __restrict add_g,
    float* __restrict add_b, int32_t count) {
  for (int32_t j = 0; j < count; ++j) {
    const float cu = u0[j] + (u1[j] - u0[j]) * below - 128.0f;
    const float cv = v0[j] + (v1[j] - v0[j]) * below - 128.0f;
    add_r[j] = 1.403f * cv;
    add_g[j] = -0.344f * cu - 0.714f * cv;
    add_b[j] = 1.77f * cu;
  }
}

// One row of pixels: luma plus each pixel's chroma terms. Nothing here aliases, which lets the
// compiler work on several pixels at once. Here and in SpreadChroma a processor with AVX2 takes
// eight floats at a time: the same additions and halvings (no fused multiply-add), so the same
// bytes. A pixel is stored as one 32-bit word where the byte order allows, which the compiler
// widens far better than four interleaved byte stores.
[[gnu::target_clones("avx2", "default")]] void ConvertRow(const uint8_t* __restrict luma,
                                                          const float* __restrict add_r,
                                                          const float* __restrict add_g,
                                                          const float* __restrict add_b,
                                                          uint8_t* __restrict out, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    const float l = luma[i];
    const uint8_t b = ToByte(l + add_b[i]);
    const uint8_t g = ToByte(l + add_g[i]);
    const uint8_t r = ToByte(l + add_r[i]);
    if constexpr (std::endian::native == std::endian::little) {
      const uint32_t pixel = uint32_t{b} | uint32_t{g} << 8 | uint32_t{r} << 16 | 0xFF000000u;
      std::memcpy(out + static_cast<ptrdiff_t>(i) * 4, &pixel, sizeof(pixel));
    } else {
      out[i * 4] = b;
      out[i * 4 + 1] = g;
      out[i * 4 + 2] = r;
      out[i * 4 + 3] = 255;
    }
  }
}

}  // namespace

OggVideoStream::OggVideoStream() = default;

OggVideoStream::~OggVideoStream() {
  ClearDecoders();
}

void OggVideoStream::ClearDecoders() {
  if (vorbis_started_) {
    vorbis_block_clear(&vorbis_block_);
    vorbis_dsp_clear(&vorbis_dsp_);
  }
  if (vorbis_headers_ > 0) ogg_stream_clear(&vorbis_stream_);
  if (theora_started_) theora_clear(&theora_state_);
  if (theora_headers_ > 0) ogg_stream_clear(&theora_stream_);
  // Each init below has its clear here, whether or not a stream was found.
  vorbis_comment_clear(&vorbis_comment_);
  vorbis_info_clear(&vorbis_info_);
  theora_comment_clear(&theora_comment_);
  theora_info_clear(&theora_info_);
  ogg_sync_clear(&sync_);
  vorbis_started_ = theora_started_ = false;
  vorbis_headers_ = theora_headers_ = 0;
  has_video_ = has_audio_ = false;
  picture_decoded_ = false;
  at_end_ = false;
  width_ = height_ = 0;
}

void OggVideoStream::Fail(const char* message) {
  ErrorAt(__FILE__, __LINE__, "%s", message);
}

bool OggVideoStream::Open(platform::media::ByteSource& source) {
  ClearDecoders();
  ogg_sync_init(&sync_);
  vorbis_info_init(&vorbis_info_);
  vorbis_comment_init(&vorbis_comment_);
  theora_info_init(&theora_info_);
  theora_comment_init(&theora_comment_);
  if (!FindStreams(source)) return false;
  if (!ReadHeaders(source)) return false;
  StartDecoders();
  // The data pages read along with the headers go to the streams now: a file that was read
  // whole during the open would otherwise look finished before its first picture.
  QueuePages();
  return theora_headers_ == 0 || has_video_;
}

bool OggVideoStream::Reopen(platform::media::ByteSource& source) {
  if (!source.Seek(0)) {
    Fail("Cannot read the video file from its start again.");
    ClearDecoders();
    return false;
  }
  return Open(source);
}

size_t OggVideoStream::Feed(platform::media::ByteSource& source) {
  char* buffer = ogg_sync_buffer(&sync_, static_cast<long>(kFeedBytes));
  if (buffer == nullptr) {
    at_end_ = true;
    return 0;
  }
  const size_t count = source.Read(buffer, kFeedBytes);
  ogg_sync_wrote(&sync_, static_cast<long>(count));
  if (count < kFeedBytes) at_end_ = true;
  return count;
}

void OggVideoStream::QueuePages() {
  // A damaged page (its checksum fails) is skipped as garbage and the pages after it still
  // play; the streams report the gap as a hole in their packets.
  for (int got; (got = ogg_sync_pageout(&sync_, &page_)) != 0;) {
    if (got < 0) continue;
    // A page of another stream is refused by its serial number.
    if (theora_headers_ > 0) ogg_stream_pagein(&theora_stream_, &page_);
    if (vorbis_headers_ > 0) ogg_stream_pagein(&vorbis_stream_, &page_);
  }
}

int OggVideoStream::NextPacket(ogg_stream_state& stream, ogg_packet* packet) {
  // A hole (packets lost with a damaged page) is passed over: decoding goes on after it.
  int got = 0;
  while ((got = ogg_stream_packetout(&stream, packet)) < 0) {
  }
  return got;
}

bool OggVideoStream::FindStreams(platform::media::ByteSource& source) {
  bool searching = true;
  while (searching && Feed(source) > 0) {
    for (int got; (got = ogg_sync_pageout(&sync_, &page_)) != 0;) {
      if (got < 0) continue;  // bytes that are no page, such as a damaged one
      if (ogg_page_bos(&page_) == 0) {
        // The first page past the stream starts belongs to the streams found so far.
        if (theora_headers_ > 0) ogg_stream_pagein(&theora_stream_, &page_);
        if (vorbis_headers_ > 0) ogg_stream_pagein(&vorbis_stream_, &page_);
        searching = false;
        break;
      }
      ogg_stream_state test;
      ogg_stream_init(&test, ogg_page_serialno(&page_));
      ogg_stream_pagein(&test, &page_);
      ogg_packet packet;
      const bool has_packet = ogg_stream_packetout(&test, &packet) == 1;
      if (has_packet && theora_headers_ == 0 &&
          theora_decode_header(&theora_info_, &theora_comment_, &packet) >= 0) {
        std::memcpy(&theora_stream_, &test, sizeof(test));
        theora_headers_ = 1;
      } else if (vorbis_headers_ != 0) {
        ogg_stream_clear(&test);  // only the first sound stream plays
      } else if (has_packet &&
                 vorbis_synthesis_headerin(&vorbis_info_, &vorbis_comment_, &packet) >= 0) {
        std::memcpy(&vorbis_stream_, &test, sizeof(test));
        vorbis_headers_ = 1;
      } else {
        ogg_stream_clear(&test);
      }
    }
  }
  if (theora_headers_ == 0 && vorbis_headers_ == 0) {
    Fail("No Theora or Vorbis stream found.");
    return false;
  }
  return true;
}

bool OggVideoStream::ReadHeaders(platform::media::ByteSource& source) {
  auto needs = [](int headers) { return headers > 0 && headers < 3; };
  ogg_packet packet;
  while (needs(theora_headers_) || needs(vorbis_headers_)) {
    while (needs(theora_headers_)) {
      const int got = ogg_stream_packetout(&theora_stream_, &packet);
      if (got == 0) break;
      if (got < 0 || theora_decode_header(&theora_info_, &theora_comment_, &packet) != 0) {
        Fail("Error parsing Theora stream headers; corrupt stream ?");
        return false;
      }
      ++theora_headers_;
    }
    while (needs(vorbis_headers_)) {
      const int got = ogg_stream_packetout(&vorbis_stream_, &packet);
      if (got == 0) break;
      if (got < 0 || vorbis_synthesis_headerin(&vorbis_info_, &vorbis_comment_, &packet) != 0) {
        Fail("Error parsing Vorbis stream headers; corrupt stream ?");
        return false;
      }
      ++vorbis_headers_;
    }
    if (!needs(theora_headers_) && !needs(vorbis_headers_)) break;
    const int got = ogg_sync_pageout(&sync_, &page_);
    if (got > 0) {
      if (theora_headers_ > 0) ogg_stream_pagein(&theora_stream_, &page_);
      if (vorbis_headers_ > 0) ogg_stream_pagein(&vorbis_stream_, &page_);
    } else if (got == 0 && Feed(source) == 0) {
      Fail("End of file while searching for codec headers.");
      return false;
    }
  }
  return true;
}

void OggVideoStream::StartDecoders() {
  if (theora_headers_ > 0) {
    const theora_info& info = theora_info_;
    const bool size_ok = info.width > 0 && info.height > 0 && info.width <= kMaxOggPictureSide &&
                         info.height <= kMaxOggPictureSide && info.frame_width > 0 &&
                         info.frame_height > 0 && info.offset_x + info.frame_width <= info.width &&
                         info.offset_y + info.frame_height <= info.height;
    if (!size_ok || theora_decode_init(&theora_state_, &theora_info_) != 0) {
      Fail("Error parsing Theora stream headers; corrupt stream ?");
      return;
    }
    theora_started_ = true;
    LogAt(__FILE__, __LINE__, "Ogg logical stream %x is Theora %dx%d %.02f fps",
          static_cast<unsigned>(theora_stream_.serialno), static_cast<int>(info.width),
          static_cast<int>(info.height), FramesPerSecond());
    switch (info.pixelformat) {
      case kPixelFormat420:
        LogAt(__FILE__, __LINE__, "VideoFormat: 4:2:0 video");
        break;
      case kPixelFormat422:
        LogAt(__FILE__, __LINE__, "VideoFormat: 4:2:2 video");
        break;
      case kPixelFormat444:
        LogAt(__FILE__, __LINE__, "VideoFormat: 4:4:4 video");
        break;
      default:
        LogAt(__FILE__, __LINE__, "VideoFormat: UNKNOWN - Chroma sampling !");
        break;
    }
    width_ = static_cast<int32_t>(info.frame_width);
    height_ = static_cast<int32_t>(info.frame_height);
    if (info.width != info.frame_width || info.height != info.frame_height) {
      LogAt(__FILE__, __LINE__, "Frame content is %dx%d with offset (%d,%d).", width_, height_,
            static_cast<int>(info.offset_x), static_cast<int>(info.offset_y));
    }
    switch (info.colorspace) {
      case kColourSpaceUndefined:
        LogAt(__FILE__, __LINE__, "Color space is: UNDEFINED !");
        break;
      case kColourSpaceRec470M:
        LogAt(__FILE__, __LINE__, "Color space is: ITU Rec 470M (NTSC) color.");
        break;
      case kColourSpaceRec470BG:
        LogAt(__FILE__, __LINE__, "Color space is: ITU Rec 470BG (PAL) color.");
        break;
      default:
        LogAt(__FILE__, __LINE__, "Color space is: UNKNOWN (%d)",
              static_cast<int>(info.colorspace));
        break;
    }
    has_video_ = true;
  }
  if (vorbis_headers_ > 0) {
    if (vorbis_synthesis_init(&vorbis_dsp_, &vorbis_info_) != 0) {
      Fail("Error parsing Vorbis stream headers; corrupt stream ?");
      return;
    }
    vorbis_block_init(&vorbis_dsp_, &vorbis_block_);
    vorbis_started_ = true;
    LogAt(__FILE__, __LINE__, "Ogg logical stream %x is Vorbis %d channel %d Hz audio.",
          static_cast<unsigned>(vorbis_stream_.serialno), vorbis_info_.channels,
          static_cast<int>(vorbis_info_.rate));
    has_audio_ = true;
  }
}

double OggVideoStream::FramesPerSecond() const {
  if (theora_headers_ == 0 || theora_info_.fps_denominator == 0) return 0.0;
  return static_cast<double>(theora_info_.fps_numerator) / theora_info_.fps_denominator;
}

bool OggVideoStream::DecodeVideoPacket(double* time) {
  if (!has_video_) return false;
  ogg_packet packet;
  if (NextPacket(theora_stream_, &packet) == 0) return false;
  // The decoder counts pictures itself; a packet that carries its own position (the last of each
  // page) puts that count right again after pictures were lost with a damaged page.
  if (packet.granulepos >= 0) {
    theora_control(&theora_state_, TH_DECCTL_SET_GRANPOS, &packet.granulepos,
                   sizeof(packet.granulepos));
  }
  // A damaged packet leaves the last picture; its time still moves on. Until a packet with a
  // picture decodes, the decoder's output planes are not set at all.
  if (theora_decode_packetin(&theora_state_, &packet) == 0 && packet.bytes > 0) {
    picture_decoded_ = true;
  }
  if (time != nullptr) {
    // The granule position's time is when the picture's display ends; it is shown from the
    // start of its frame, or every picture would come one frame after its sound.
    const double fps = FramesPerSecond();
    const ogg_int64_t frame = theora_granule_frame(&theora_state_, theora_state_.granulepos);
    *time = fps > 0.0 ? static_cast<double>(frame) / fps
                      : theora_granule_time(&theora_state_, theora_state_.granulepos);
  }
  return true;
}

bool OggVideoStream::ConvertPicture(uint8_t* frame, const std::atomic<bool>* stop) {
  if (!has_video_ || !picture_decoded_ || frame == nullptr) return true;
  yuv_buffer yuv{};
  if (theora_decode_YUVout(&theora_state_, &yuv) != 0 || yuv.y == nullptr) return true;
  const auto x = static_cast<int32_t>(theora_info_.offset_x);
  const auto y = static_cast<int32_t>(theora_info_.offset_y);
  // A picture no longer wanted is left at the next band: a large one takes long to convert.
  for (int32_t row = 0; row < height_; row += kBandRows) {
    if (stop != nullptr && stop->load(std::memory_order_acquire)) return false;
    ConvertYuv420ToBgra(yuv, x, y + row, width_, std::min(kBandRows, height_ - row),
                        frame + static_cast<size_t>(row) * static_cast<size_t>(width_) * 4);
  }
  return true;
}

int OggVideoStream::PendingPcm(float*** pcm) {
  if (!has_audio_) return 0;
  return vorbis_synthesis_pcmout(&vorbis_dsp_, pcm);
}

void OggVideoStream::ConsumePcm(int count) {
  if (has_audio_ && count > 0) vorbis_synthesis_read(&vorbis_dsp_, count);
}

bool OggVideoStream::DecodeAudioPacket() {
  if (!has_audio_) return false;
  ogg_packet packet;
  if (NextPacket(vorbis_stream_, &packet) == 0) return false;
  if (vorbis_synthesis(&vorbis_block_, &packet) == 0) {
    vorbis_synthesis_blockin(&vorbis_dsp_, &vorbis_block_);
  }
  return true;
}

void ConvertYuv420ToBgra(const yuv_buffer& yuv, int32_t x, int32_t y, int32_t width, int32_t height,
                         uint8_t* frame) {
  if (frame == nullptr || width <= 0 || height <= 0) return;
  if (yuv.y == nullptr || yuv.u == nullptr || yuv.v == nullptr || yuv.uv_width <= 0 ||
      yuv.uv_height <= 0) {
    return;
  }
  // The region must lie on the luma plane; a frame part outside it stays as it was.
  const int32_t rows = std::min(height, yuv.y_height - y);
  const int32_t columns = std::min(width, yuv.y_width - x);
  if (x < 0 || y < 0 || rows <= 0 || columns <= 0) return;

  auto chroma_row = [&](int32_t k) { return std::clamp(y / 2 + k, 0, yuv.uv_height - 1); };
  // What each chroma sample of the row adds to red, green and blue. The terms are linear, so a
  // pixel between two samples takes the average of theirs.
  const int32_t chroma_count = (columns + 1) / 2 + 1;
  // Samples past the plane's right edge repeat its last column.
  const int32_t first_column = x / 2;
  const int32_t inside = std::clamp(yuv.uv_width - first_column, 0, chroma_count);
  std::vector<float> chroma_r(static_cast<size_t>(chroma_count));
  std::vector<float> chroma_g(static_cast<size_t>(chroma_count));
  std::vector<float> chroma_b(static_cast<size_t>(chroma_count));
  // The same per pixel of the row, so the last loop is plain arithmetic the compiler can widen.
  std::vector<float> add_r(static_cast<size_t>(columns));
  std::vector<float> add_g(static_cast<size_t>(columns));
  std::vector<float> add_b(static_cast<size_t>(columns));

  for (int32_t row = 0; row < rows; ++row) {
    // Row 2k takes chroma row k; row 2k+1 the average of chroma rows k and k+1.
    const int32_t k = row / 2;
    const uint8_t* u0 = yuv.u + static_cast<ptrdiff_t>(chroma_row(k)) * yuv.uv_stride;
    const uint8_t* v0 = yuv.v + static_cast<ptrdiff_t>(chroma_row(k)) * yuv.uv_stride;
    const uint8_t* u1 = yuv.u + static_cast<ptrdiff_t>(chroma_row(k + 1)) * yuv.uv_stride;
    const uint8_t* v1 = yuv.v + static_cast<ptrdiff_t>(chroma_row(k + 1)) * yuv.uv_stride;
    const float below = (row & 1) != 0 ? 0.5f : 0.0f;
    ChromaTerms(u0 + first_column, v0 + first_column, u1 + first_column, v1 + first_column, below,
                chroma_r.data(), chroma_g.data(), chroma_b.data(), inside);
    const int32_t last = yuv.uv_width - 1;
    for (int32_t j = inside; j < chroma_count; ++j) {
      ChromaTerms(u0 + last, v0 + last, u1 + last, v1 + last, below,
                  &chroma_r[static_cast<size_t>(j)], &chroma_g[static_cast<size_t>(j)],
                  &chroma_b[static_cast<size_t>(j)], 1);
    }
    // Pixel 2j takes chroma sample j; pixel 2j+1 the average of samples j and j+1.
    SpreadChroma(chroma_r.data(), add_r.data(), columns);
    SpreadChroma(chroma_g.data(), add_g.data(), columns);
    SpreadChroma(chroma_b.data(), add_b.data(), columns);
    ConvertRow(yuv.y + static_cast<ptrdiff_t>(y + row) * yuv.y_stride + x, add_r.data(),
               add_g.data(), add_b.data(),
               frame + static_cast<size_t>(row) * static_cast<size_t>(width) * 4, columns);
  }
}
