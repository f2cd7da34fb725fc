/*
 * Demuxes and decodes media bytes with FFmpeg and hands them out one picture or one block of sound
 * at a time. FFmpeg pulls the bytes from a ByteSource through two callbacks. Opening picks at most
 * one video and one audio stream and fixes the output format in MediaInfo. Each call to Next then
 * empties the decoders, converts what they give into buffers held in State, and feeds another
 * packet only when neither has a frame ready. Picture and Sound point into those buffers, so a
 * later call to Next may overwrite what they returned.
 */
#include "platform/media.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

namespace platform::media {
namespace {

constexpr int kIoBufferBytes = 64 * 1024;
// Limits the output, not the file: a stream with 6 channels is mixed down to 2, while mono stays
// at 1.
constexpr int kMaxChannels = 2;
constexpr int kMaxRate = 384000;

// FFmpeg reports every damaged packet; only its errors are worth a line on stderr.
void QuietFfmpeg() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_ERROR); });
}

std::string FfmpegError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof(text));
  return text;
}

// A file may name other files or addresses (playlists, concatenation scripts); the reader
// plays only the bytes it was given, so every such open is refused.
int RefuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
  return AVERROR(EPERM);
}

}  // namespace

// The reader over FFmpeg's demuxer and decoders.
class FfmpegReader final : public MediaReader {
 public:
  struct State;
  FfmpegReader();
  ~FfmpegReader() override;
  FfmpegReader(const FfmpegReader&) = delete;
  FfmpegReader& operator=(const FfmpegReader&) = delete;

  const MediaInfo& Info() const override { return info_; }
  Item Next() override;
  double Time() const override { return time_; }
  const uint8_t* Picture() const override;
  std::span<const int16_t> Sound() const override;
  bool Rewind() override;

  std::unique_ptr<State> state_;
  MediaInfo info_;
  double time_ = 0.0;
};

// Owns every FFmpeg object of one reader. The I/O context keeps this object's address for its
// callbacks, so it must not move, which holding it through a pointer ensures.
struct FfmpegReader::State {
  std::unique_ptr<ByteSource> source;
  // Offset of the next read in source, kept so that a relative seek can be turned into an absolute
  // one.
  uint64_t position = 0;
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  int video_index = -1;
  int audio_index = -1;
  AVPacket* packet = nullptr;
  // True from reading a packet until it is sent or dropped. While it is set, Next must not read
  // another packet over it.
  bool packet_pending = false;
  AVFrame* frame = nullptr;
  SwsContext* scaler = nullptr;
  SwrContext* resampler = nullptr;
  // The resampler's input, so a change part-way makes a new one.
  AVChannelLayout resampler_layout{};
  int resampler_rate = 0;
  int resampler_format = -1;
  // BGRA rows without padding, sized once at opening for the width and height in MediaInfo.
  std::vector<uint8_t> picture;
  std::vector<int16_t> sound;
  size_t sound_samples = 0;  // valid samples in sound (all channels)
  bool input_ended = false;
  // Both start as true so that a stream that is not there counts as finished; opening a decoder
  // clears its flag.
  bool video_drained = true;
  bool audio_drained = true;
  double last_video_time = 0.0;
  double last_audio_time = 0.0;
  double start_time = 0.0;

  // The format context goes before the I/O context it reads through. With custom I/O, closing the
  // format leaves that context alone, so it is freed here. The buffer is freed through io because
  // FFmpeg may have replaced the one first handed over.
  ~State() {
    sws_freeContext(scaler);
    swr_free(&resampler);
    av_channel_layout_uninit(&resampler_layout);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    avformat_close_input(&format);
    if (io != nullptr) {
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
  }

  static int ReadPacket(void* opaque, uint8_t* buffer, int size) {
    auto* self = static_cast<State*>(opaque);
    if (size <= 0) return 0;
    const size_t count = self->source->Read(buffer, static_cast<size_t>(size));
    // FFmpeg expects its own end code here; a plain 0 does not mean the end of the data.
    if (count == 0) return AVERROR_EOF;
    self->position += count;
    return static_cast<int>(count);
  }

  static int64_t SeekPacket(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<State*>(opaque);
    const auto size = static_cast<int64_t>(self->source->Size());
    // This request asks for the length and must not move the position; -1 says that the length is
    // not known.
    if ((whence & AVSEEK_SIZE) != 0) return size > 0 ? size : -1;
    int64_t target = offset;
    // The force flag only modifies the request, so it is masked off before the origin is compared.
    // From the end, offset -128 in a source of 1000 bytes gives 872.
    switch (whence & ~AVSEEK_FORCE) {
      case SEEK_SET:
        break;
      case SEEK_CUR:
        target = static_cast<int64_t>(self->position) + offset;
        break;
      case SEEK_END:
        if (size <= 0) return -1;
        target = size + offset;
        break;
      default:
        return -1;
    }
    // The sign is checked before the cast, which would turn a negative target into a huge offset.
    // position changes only once the source has accepted the seek.
    if (target < 0 || !self->source->Seek(static_cast<uint64_t>(target))) return -1;
    self->position = static_cast<uint64_t>(target);
    return target;
  }

  // Sets up the decoder of a stream; null when FFmpeg has none for it or it will not open.
  static AVCodecContext* OpenDecoder(const AVStream* stream) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (codec == nullptr) return nullptr;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (context == nullptr) return nullptr;
    if (avcodec_parameters_to_context(context, stream->codecpar) < 0 ||
        avcodec_open2(context, codec, nullptr) < 0) {
      avcodec_free_context(&context);
      return nullptr;
    }
    return context;
  }

  // Gives seconds from the start of the file. A stamp of 90000 in units of 1/90000 with start_time
  // 0.4 gives 0.6. Without a stamp the time is estimated from the previous item: at 25 frames per
  // second, 1.0 is followed by 1.04.
  double TimeOf(const AVFrame* decoded, int index, double previous, double step) const {
    const int64_t stamp = decoded->best_effort_timestamp;
    if (stamp == AV_NOPTS_VALUE) return previous + step;
    return static_cast<double>(stamp) * av_q2d(format->streams[index]->time_base) - start_time;
  }

  bool ConvertPicture(const MediaInfo& info) {
    if (frame->width <= 0 || frame->height <= 0 || frame->format < 0) return false;
    const auto pixel_format = static_cast<AVPixelFormat>(frame->format);
    // The call returns the same scaler while the input stays the same, and otherwise frees it and
    // makes another, so the old pointer must always be replaced by the result. The output size is
    // fixed, so a stream that changes its frame size part-way is scaled to fit the same buffer.
    scaler =
        sws_getCachedContext(scaler, frame->width, frame->height, pixel_format, info.width,
                             info.height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (scaler == nullptr) return false;
    uint8_t* planes[4] = {picture.data(), nullptr, nullptr, nullptr};
    int pitches[4] = {info.width * 4, 0, 0, 0};
    if (sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, pitches) <= 0) {
      return false;
    }
    // Frames are opaque whatever the file's pictures carry.
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(pixel_format);
    if (descriptor != nullptr && (descriptor->flags & AV_PIX_FMT_FLAG_ALPHA) != 0) {
      // Alpha is the fourth byte of each BGRA pixel, hence the start at 3 and the step of 4.
      for (size_t i = 3; i < picture.size(); i += 4) picture[i] = 255;
    }
    return true;
  }

  bool ConvertSound(const MediaInfo& info) {
    if (frame->nb_samples <= 0 || frame->sample_rate <= 0 || frame->ch_layout.nb_channels <= 0) {
      return false;
    }
    // A resampler is bound to one input rate, format and layout. When one of them changes, a new
    // one is built for the same output, so callers see the rate and channels of MediaInfo
    // throughout.
    if (resampler == nullptr || frame->sample_rate != resampler_rate ||
        frame->format != resampler_format ||
        av_channel_layout_compare(&frame->ch_layout, &resampler_layout) != 0) {
      swr_free(&resampler);
      av_channel_layout_uninit(&resampler_layout);
      AVChannelLayout out_layout{};
      av_channel_layout_default(&out_layout, info.channels);
      const int code = swr_alloc_set_opts2(
          &resampler, &out_layout, AV_SAMPLE_FMT_S16, info.rate, &frame->ch_layout,
          static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
      av_channel_layout_uninit(&out_layout);
      if (code < 0 || resampler == nullptr || swr_init(resampler) < 0) {
        swr_free(&resampler);
        return false;
      }
      // The layout is copied because the frame is released after the conversion, while this value
      // is compared with later frames.
      if (av_channel_layout_copy(&resampler_layout, &frame->ch_layout) < 0) {
        swr_free(&resampler);
        return false;
      }
      resampler_rate = frame->sample_rate;
      resampler_format = frame->format;
    }
    // An upper bound per channel that includes samples the resampler still holds, so the buffer
    // may end up larger than its content. If 1024 samples per channel come out in stereo,
    // sound_samples is 2048 whatever the capacity was.
    const int capacity = swr_get_out_samples(resampler, frame->nb_samples);
    if (capacity <= 0) return false;
    sound.resize(static_cast<size_t>(capacity) * static_cast<size_t>(info.channels));
    auto* out = reinterpret_cast<uint8_t*>(sound.data());
    const int converted =
        swr_convert(resampler, &out, capacity, const_cast<const uint8_t**>(frame->extended_data),
                    frame->nb_samples);
    // The resampler may keep all of a short input as delay. That yields no item, and Next goes on
    // to the following frame.
    if (converted <= 0) return false;
    sound_samples = static_cast<size_t>(converted) * static_cast<size_t>(info.channels);
    return true;
  }
};

FfmpegReader::FfmpegReader() : state_(std::make_unique<State>()) {}

FfmpegReader::~FfmpegReader() = default;

// Takes ownership of given_source at once, so every failing path releases it. Later failures also
// destroy the half-built reader, whose State frees whatever has been created by then. On success
// the caller owns the result.
MediaReader* OpenFfmpegReader(ByteSource* given_source, std::string* error) {
  using State = FfmpegReader::State;
  std::unique_ptr<ByteSource> source(given_source);
  QuietFfmpeg();
  auto fail = [error](std::string text) -> MediaReader* {
    if (error != nullptr) *error = std::move(text);
    return nullptr;
  };
  if (source == nullptr) return fail("no file");
  std::unique_ptr<FfmpegReader> reader(new FfmpegReader());
  State& s = *reader->state_;
  // The source must be in place before the format is opened, since opening already reads through
  // the callbacks.
  s.source = std::move(source);

  auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferBytes));
  if (buffer == nullptr) return fail("out of memory");
  s.io = avio_alloc_context(buffer, kIoBufferBytes, 0, &s, &State::ReadPacket, nullptr,
                            &State::SeekPacket);
  // Until the I/O context exists nothing else owns the buffer, so it is freed by hand; afterwards
  // the State destructor does it.
  if (s.io == nullptr) {
    av_free(buffer);
    return fail("out of memory");
  }
  s.format = avformat_alloc_context();
  if (s.format == nullptr) return fail("out of memory");
  // Set before opening, so FFmpeg reads through these callbacks and needs no file name.
  s.format->pb = s.io;
  s.format->flags |= AVFMT_FLAG_CUSTOM_IO;
  s.format->io_open = &RefuseNestedOpen;
  int code = avformat_open_input(&s.format, nullptr, nullptr, nullptr);
  if (code < 0) return fail(FfmpegError(code));  // the context is freed on failure
  code = avformat_find_stream_info(s.format, nullptr);
  if (code < 0) return fail(FfmpegError(code));
  // The format's start is in units of AV_TIME_BASE, a millionth of a second: 1400000 becomes 1.4.
  // It is later subtracted from each stamp so that playback begins near zero.
  if (s.format->start_time != AV_NOPTS_VALUE && s.format->start_time > 0) {
    s.start_time = static_cast<double>(s.format->start_time) / AV_TIME_BASE;
  }

  MediaInfo& info = reader->info_;
  const int video_index = av_find_best_stream(s.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (video_index >= 0) {
    const AVStream* stream = s.format->streams[video_index];
    const AVCodecParameters* parameters = stream->codecpar;
    // Checked before the picture buffer is allocated, because these sizes come from the file and
    // decide how much memory is taken.
    const bool size_ok = parameters->width > 0 && parameters->height > 0 &&
                         parameters->width <= kMaxPictureSide &&
                         parameters->height <= kMaxPictureSide;
    // A cover picture is one still image, not a video.
    const bool still = (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
    if (size_ok && !still) s.video = State::OpenDecoder(stream);
    if (s.video != nullptr) {
      s.video_index = video_index;
      info.has_video = true;
      info.width = parameters->width;
      info.height = parameters->height;
      const AVRational rate =
          av_guess_frame_rate(s.format, s.format->streams[video_index], nullptr);
      // An unknown rate is stored as 0.0. Next then uses a step of 0, so a picture without a stamp
      // repeats the time of the one before.
      info.frames_per_second = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0.0;
      s.picture.assign(static_cast<size_t>(info.width) * static_cast<size_t>(info.height) * 4, 0);
      s.video_drained = false;
    }
  }
  const int audio_index = av_find_best_stream(s.format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (audio_index >= 0) {
    const AVCodecParameters* parameters = s.format->streams[audio_index]->codecpar;
    if (parameters->sample_rate > 0 && parameters->sample_rate <= kMaxRate &&
        parameters->ch_layout.nb_channels > 0) {
      s.audio = State::OpenDecoder(s.format->streams[audio_index]);
    }
    if (s.audio != nullptr) {
      s.audio_index = audio_index;
      info.has_audio = true;
      info.channels = std::min(parameters->ch_layout.nb_channels, kMaxChannels);
      info.rate = parameters->sample_rate;
      s.audio_drained = false;
    }
  }
  // One usable stream is enough: a video whose sound cannot be decoded still opens, and so does
  // the reverse.
  if (!info.has_video && !info.has_audio) return fail("no picture or sound FFmpeg can decode");
  s.packet = av_packet_alloc();
  s.frame = av_frame_alloc();
  if (s.packet == nullptr || s.frame == nullptr) return fail("out of memory");
  return reader.release();
}

// Loops until a picture or a block of sound is converted or everything has run out. A frame that
// cannot be converted is skipped, and a read error ends in kEnd like the normal end of the file.
// Video is asked first, so the times of pictures and sound may interleave out of order.
MediaReader::Item FfmpegReader::Next() {
  State& s = *state_;
  const double frame_step = info_.frames_per_second > 0.0 ? 1.0 / info_.frames_per_second : 0.0;
  for (;;) {
    // Whatever the decoders hold comes out before more of the file goes in.
    if (s.video != nullptr && !s.video_drained) {
      const int code = avcodec_receive_frame(s.video, s.frame);
      if (code == 0) {
        const double time = s.TimeOf(s.frame, s.video_index, s.last_video_time, frame_step);
        const bool converted = s.ConvertPicture(info_);
        av_frame_unref(s.frame);
        if (converted) {
          s.last_video_time = time;
          time_ = time;
          return Item::kPicture;
        }
        continue;
      }
      // "Again" means the decoder wants more input. Every other code, the end or a failure,
      // retires this stream until Rewind.
      if (code != AVERROR(EAGAIN)) s.video_drained = true;
    }
    if (s.audio != nullptr && !s.audio_drained) {
      const int code = avcodec_receive_frame(s.audio, s.frame);
      if (code == 0) {
        const double length = s.frame->sample_rate > 0
                                  ? static_cast<double>(s.frame->nb_samples) / s.frame->sample_rate
                                  : 0.0;
        const double time = s.TimeOf(s.frame, s.audio_index, s.last_audio_time, length);
        const bool converted = s.ConvertSound(info_);
        av_frame_unref(s.frame);
        if (converted) {
          s.last_audio_time = time;
          time_ = time;
          return Item::kSound;
        }
        continue;
      }
      if (code != AVERROR(EAGAIN)) s.audio_drained = true;
    }
    if (s.input_ended) {
      if (s.video_drained && s.audio_drained) return Item::kEnd;
      // A decoder that keeps answering "again" after its flush has nothing more.
      s.video_drained = true;
      s.audio_drained = true;
      continue;
    }

    if (!s.packet_pending) {
      if (av_read_frame(s.format, s.packet) < 0) {
        // The end, or a file that cannot be read further: the decoders give what they hold.
        s.input_ended = true;
        // A null packet starts the flush: the decoder gives up the frames it was holding back and
        // then reports its end.
        if (s.video != nullptr) avcodec_send_packet(s.video, nullptr);
        if (s.audio != nullptr) avcodec_send_packet(s.audio, nullptr);
        continue;
      }
      s.packet_pending = true;
    }
    AVCodecContext* target = nullptr;
    // An index of -1 matches no packet, so packets of streams that were not chosen leave target
    // null and are dropped below.
    if (s.packet->stream_index == s.video_index) target = s.video;
    if (s.packet->stream_index == s.audio_index) target = s.audio;
    if (target != nullptr && avcodec_send_packet(target, s.packet) == AVERROR(EAGAIN)) {
      continue;  // the decoder is full: take its output first, then send again
    }
    // Sent, refused as damaged, or a stream nobody plays: the packet is done with.
    av_packet_unref(s.packet);
    s.packet_pending = false;
  }
}

const uint8_t* FfmpegReader::Picture() const {
  return state_->picture.empty() ? nullptr : state_->picture.data();
}

std::span<const int16_t> FfmpegReader::Sound() const {
  // The length is the count of valid samples, not the size of the vector, which may have spare
  // room at its end.
  return {state_->sound.data(), state_->sound_samples};
}

// Goes back to the start so that Next can run again, even after kEnd. If both seeks fail it
// returns false, and the decoders and times are left as they were.
bool FfmpegReader::Rewind() {
  State& s = *state_;
  // A packet still waiting belongs to the old position and would otherwise be sent first after the
  // seek.
  if (s.packet_pending) {
    av_packet_unref(s.packet);
    s.packet_pending = false;
  }
  // A seek by time is tried first, then one to byte 0 for formats that cannot seek by time.
  if (avformat_seek_file(s.format, -1, INT64_MIN, 0, 0, AVSEEK_FLAG_BACKWARD) < 0 &&
      av_seek_frame(s.format, -1, 0, AVSEEK_FLAG_BYTE | AVSEEK_FLAG_BACKWARD) < 0) {
    return false;
  }
  if (s.video != nullptr) {
    // After the null packet at the end a decoder accepts no more input until it is flushed.
    // Flushing also drops frames from before the seek.
    avcodec_flush_buffers(s.video);
    s.video_drained = false;
  }
  if (s.audio != nullptr) {
    avcodec_flush_buffers(s.audio);
    s.audio_drained = false;
  }
  // The resampler's delay belongs to the sound before the seek.
  swr_free(&s.resampler);
  s.input_ended = false;
  s.last_video_time = 0.0;
  s.last_audio_time = 0.0;
  // Sound is empty until the next block is converted, while Picture keeps showing the last
  // picture.
  s.sound_samples = 0;
  time_ = 0.0;
  return true;
}

}  // namespace platform::media

// The media module's entry point (see platform/media.h).
extern "C" __attribute__((visibility("default"))) platform::media::MediaReader*
zanthelo_open_media_reader(platform::media::ByteSource* source, std::string* error) {
  return platform::media::OpenFfmpegReader(source, error);
}
