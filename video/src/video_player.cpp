#include "video/video_player.h"

#include <cstring>
#include <new>

#include "graphics/draw2d.h"
#include "graphics/texture.h"
#include "video_closer.h"

namespace {

// The process's player and the closer of every player's videos. The closer comes first, so it
// goes last: a player deleted at exit still hands its video over.
struct VideoProcess {
  VideoCloser closer;
  std::unique_ptr<VideoPlayer> player;
};

VideoProcess& Process() {
  static VideoProcess process;
  return process;
}

std::unique_ptr<VideoPlayer>& PlayerSlot() {
  return Process().player;
}

}  // namespace

VideoPlayer* GetVideoPlayer() {
  return PlayerSlot().get();
}

bool CreateVideoPlayer() {
  if (PlayerSlot() == nullptr) PlayerSlot().reset(new (std::nothrow) VideoPlayer());
  return PlayerSlot() != nullptr;
}

void DestroyVideoPlayer() {
  PlayerSlot().reset();
}

void FinishClosingVideos() {
  Process().closer.Finish();
}

VideoPlayer::~VideoPlayer() {
  Close();
}

bool VideoPlayer::Open(const std::string& file_name) {
  Close();
  std::lock_guard guard(lock_);
  std::unique_ptr<CSVideoDecoder> decoder =
      CreateVideoDecoder(this, file_name, &VideoPlayer::OnFrame);
  if (decoder == nullptr) return false;
  VideoSize size;
  decoder->GetSize(&size);
  decoder->SetVolume(kOpenVolume);
  width_ = size.width;
  height_ = size.height;
  staging_bytes_ = static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4;
  // Black until a picture comes: a decoder with no picture decoded yet writes nothing.
  if (staging_bytes_ > 0) staging_.reset(new (std::nothrow) uint8_t[staging_bytes_]());
  if (staging_ == nullptr) staging_bytes_ = 0;
  new_frame_ = false;
  decoder_ = std::move(decoder);
  return true;
}

void VideoPlayer::Close() {
  if (decoder_ == nullptr) return;
  // The decoder goes, so it only pauses (a stop would have it rewind first). Its thread may be
  // inside a picture that takes long to decode, which the screen must not wait for: once no
  // picture can come into the staging buffer any more, the closer deletes the decoder, joining
  // its thread, and frees the buffer.
  decoder_->Pause();
  decoder_->StopDelivering();
  ClosedVideo closed{std::move(decoder_), nullptr};
  {
    std::lock_guard guard(lock_);
    closed.pixels = std::move(staging_);
    staging_bytes_ = 0;
    new_frame_ = false;
    width_ = 0;
    height_ = 0;
  }
  Process().closer.Close(std::move(closed));
}

void VideoPlayer::OnFrame(void* player, const VideoPicture& picture) {
  auto* self = static_cast<VideoPlayer*>(player);
  if (self == nullptr) return;
  std::lock_guard guard(self->lock_);
  if (self->staging_ == nullptr || picture.Bytes() != self->staging_bytes_) return;
  // Only the newest picture counts: one not yet uploaded is overwritten. One broken off (the
  // video closing) leaves nothing whole to upload.
  self->new_frame_ = picture.WriteTo(self->staging_.get());
}

void VideoPlayer::UploadFrame(Graphics::Texture2D* texture) {
  if (texture == nullptr || !texture->GetD3DTexture() || decoder_ == nullptr) return;
  if (texture->Width() < static_cast<float>(width_) ||
      texture->Height() < static_cast<float>(height_)) {
    return;
  }
  // The device reads the picture straight from the staging buffer. The lock keeps the decoder's
  // next picture out of it until the device has it whole, so no picture is torn; the decoder
  // waits that long at most.
  std::lock_guard guard(lock_);
  if (!new_frame_ || staging_ == nullptr) return;
  texture->Write(staging_.get(), width_, height_, static_cast<size_t>(width_) * 4);
  new_frame_ = false;
}

bool VideoPlayer::IsFinished() {
  return decoder_ == nullptr || decoder_->IsFinished() == 1;
}

bool VideoPlayer::Play() {
  if (decoder_ == nullptr) return false;
  decoder_->Play();
  return true;
}

bool VideoPlayer::HasNewFrame() {
  std::lock_guard guard(lock_);
  return new_frame_;
}

void CreateVideoTexture(Graphics::GraphicsDevice* device, int32_t width, int32_t height,
                        IntroVideo& record) {
  record.texture = Graphics::Texture2D::CreateLockable(device, width, height);
  record.width = width;
  record.height = height;
}

void IntroVideo::Init(IntroVideo& record) {
  record = IntroVideo();
  CreateVideoPlayer();
}

bool IntroVideo::Open(const std::string& file_name, IntroVideo& record,
                      Graphics::GraphicsDevice* device) {
  VideoPlayer* player = GetVideoPlayer();
  if (player == nullptr) return false;
  player->Close();
  if (!player->Open(file_name)) return false;
  CreateVideoTexture(device, player->Width(), player->Height(), record);
  player->Play();
  return true;
}

void IntroVideo::Upload(IntroVideo& record) {
  if (VideoPlayer* player = GetVideoPlayer()) player->UploadFrame(record.texture.get());
}

void IntroVideo::Draw(float x, float y, float width, float height, const IntroVideo& record) {
  // A video without pictures (sound only) has nothing to show.
  if (GetVideoPlayer() == nullptr || !record.texture || record.width <= 0 || record.height <= 0) {
    return;
  }
  // The source is the video's part of the texture, should the texture be larger. Opaque, so the
  // picture shows its own colours and a new one drawn over the last leaves nothing of it.
  Graphics::DrawOpaqueImage2D(record.texture, x, y, width, height, 0.0f, 0.0f,
                              static_cast<float>(record.width), static_cast<float>(record.height));
}

void IntroVideo::Release(IntroVideo& record) {
  if (GetVideoPlayer() == nullptr) return;
  DestroyVideoPlayer();
  record.texture.reset();
}
