#pragma once
// The video player: the bridge between a decoder, which delivers pictures on its own thread,
// and the GPU, which is used on the main thread only. It owns one decoder, has every delivered
// picture written into a staging buffer under its lock (the Ogg decoder converts into it, so the
// picture is held once on the CPU), and on the main thread sends the newest one from there into
// a lockable texture. One player per process.
//
// IntroVideo is the intro screen's record: the texture of the video's size, opened, filled and
// drawn full screen through the player, and released when the screen goes.
//
// Threads: OnFrame runs on the decoder's thread; everything else on the main thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "video/video_decoder.h"

namespace Graphics {
class GraphicsDevice;
class Texture2D;
}  // namespace Graphics

class VideoPlayer {
 public:
  // The volume the player asks of every decoder: full (the Ogg decoder clamps it to 0, the
  // general one refuses it and keeps its own full volume).
  static constexpr float kOpenVolume = 100.0f;

  VideoPlayer() = default;
  // Closes the video.
  ~VideoPlayer();
  VideoPlayer(const VideoPlayer&) = delete;
  VideoPlayer& operator=(const VideoPlayer&) = delete;

  // Closes any open video, then opens the file (a resource name) stopped. False, and no
  // decoder, when it cannot be played.
  bool Open(const std::string& file_name);
  // Stops the decoder's deliveries (a picture being written into the staging buffer breaks off)
  // and lets the decoder and the buffer go; both are freed on the closer's thread, so this never
  // waits for a picture being decoded (FinishClosingVideos does). Nothing without a decoder.
  void Close();
  // The frame callback of both decoders; player is the player. Decoder thread.
  static void OnFrame(void* player, const VideoPicture& picture);
  // Sends the newest delivered picture into level 0 of the texture, once per picture. Nothing
  // without a device texture, a decoder or a new picture, or when the texture is smaller than
  // the video in either direction.
  void UploadFrame(Graphics::Texture2D* texture);
  // True without a decoder, else whether the decoder reports its end.
  bool IsFinished();
  // Starts playback; false without a decoder.
  bool Play();
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }

  // The open decoder or null (tests).
  CSVideoDecoder* Decoder() const { return decoder_.get(); }
  // A delivered picture waits for its upload (tests).
  bool HasNewFrame();

 private:
  std::unique_ptr<CSVideoDecoder> decoder_;
  std::recursive_mutex lock_;  // guards staging_ and new_frame_
  int32_t width_ = 0;
  int32_t height_ = 0;
  std::unique_ptr<uint8_t[]> staging_;
  size_t staging_bytes_ = 0;
  bool new_frame_ = false;
};

// The process's player, or null while there is none.
VideoPlayer* GetVideoPlayer();
// Makes the player when there is none (false when that fails).
bool CreateVideoPlayer();
// Closes and deletes the player; nothing when there is none.
void DestroyVideoPlayer();
// Waits until what closed videos left is freed: their decoders' threads joined, their files and
// sounds closed. Main thread, before the sound device and the file system go.
void FinishClosingVideos();

struct IntroVideo;

// Makes the intro video's frame texture, lockable, of the video's size on the device, and keeps
// it in the record with that size.
void CreateVideoTexture(Graphics::GraphicsDevice* device, int32_t width, int32_t height,
                        IntroVideo& record);

// The video texture the intro draws and its size; the intro screen shows it to the game object
// while it exists, so that the texture can be unloaded and reloaded around a device reset.
// Each operation does nothing while there is no player (Init makes one).
struct IntroVideo {
  std::shared_ptr<Graphics::Texture2D> texture;
  int32_t width = 0;
  int32_t height = 0;

  // Empties the record and makes the player when there is none.
  static void Init(IntroVideo& record);
  // Opens the file into the player, makes the record's lockable texture of the video's size on
  // the device and starts playback. False when the player cannot open the file.
  static bool Open(const std::string& file_name, IntroVideo& record,
                   Graphics::GraphicsDevice* device);
  // Copies the newest picture into the record's texture.
  static void Upload(IntroVideo& record);
  // Draws the texture's video part into the rectangle of the open 2D pass, opaque.
  static void Draw(float x, float y, float width, float height, const IntroVideo& record);
  // Deletes the player and drops the record's texture.
  static void Release(IntroVideo& record);
};
