#pragma once
// One run of the face tracking: the cascade, the half-size images and the state carried from
// one pass to the next. Each pass takes one camera frame (24 bits, B, G, R, bottom row first)
// and finds the face: Haar detection until a face has been found in two passes in a row, then
// CamShift on the face's hue histogram until the track is lost, then detection again. CamShift
// follows a colour, not a face, so every few passes the cascade looks for a face around the
// tracked box; a track it has not confirmed for about a second is dropped. The tracking thread
// runs one per thread start; tests and benchmarks run passes directly.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A face in full capture pixels, top-down (row 0 is the top of the picture), right and bottom
// exclusive.
struct FaceRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  bool operator==(const FaceRect&) const = default;
};

// The half-size colour image: rows h - 1 - 2r and h - 2 - 2r, columns 2c and 2c + 1 of the frame
// averaged (truncating), turned upright and from B, G, R into R, G, B. out holds (w/2) * (h/2) * 3
// bytes.
void DownsampleSwap(const uint8_t* frame, int32_t w, int32_t h, uint8_t* out, int32_t out_w);
// grey = (76 R + 153 G + 25 B) >> 8.
void RgbToGrey(const uint8_t* rgb, size_t pixels, uint8_t* grey);
// Hue, saturation and value bytes, the hue on 0..255 for 0..360 degrees.
void RgbToHsv(const uint8_t* rgb, size_t pixels, uint8_t* hsv);

// What the tracking thread runs: passes over camera frames that find the face. FaceTrackingRun
// is the one kind; it and OpenCV live in a module that the game loads when the player turns the
// webcam on.
class FaceFinder {
 public:
  // What one pass found.
  enum class Step { kDetected, kTracked, kLost };
  struct PassResult {
    FaceRect rect;  // all zero when no face
    bool found = false;
    Step step = Step::kDetected;
    // A tracked box after CamShift has had kSettlingPasses to fit its window to the face: boxes
    // of one kind, which sit the same way on the same face.
    bool settled = false;
  };

  // CamShift starts from the detector's box and needs a few passes to settle on the face.
  static constexpr int32_t kSettlingPasses = 4;

  virtual ~FaceFinder() = default;
  // Parses the cascade from the bytes the file system gave (name only labels it). False when
  // they hold no cascade.
  [[nodiscard]] virtual bool LoadCascade(const std::string& name, const uint8_t* bytes,
                                         size_t size) = 0;
  // One pass over a frame of w x h (at most the finder's size) pixels.
  virtual PassResult Pass(const uint8_t* frame, int32_t w, int32_t h) = 0;
};

// The module holding FaceTrackingRun and OpenCV, beside the program, and its entry point:
//   FaceFinder* zanthelo_make_face_finder(int32_t width, int32_t height)
// which answers a new finder for a camera of width x height (the caller owns it).
inline constexpr const char* kFaceTrackingModule = "zanthelo-face-tracking.so";
inline constexpr const char* kFaceTrackingModuleEntry = "zanthelo_make_face_finder";
using MakeFaceFinderFunction = FaceFinder* (*)(int32_t width, int32_t height);

// Whether finders can be made: the module loads (its failure is logged once, the reason in
// *error) or one is linked in. Any thread.
bool FaceFinderAvailable(std::string* error = nullptr);
// A finder for a camera of width x height, no cascade yet; null when none is available.
std::unique_ptr<FaceFinder> MakeFaceFinder(int32_t width, int32_t height);
// Programs that link OpenCV in (tests, benchmarks): finders are made by make instead of the
// module's entry; null goes back to the module. Set while no tracking thread runs.
void UseLinkedFaceFinder(MakeFaceFinderFunction make);
// A FaceTrackingRun as the module makes it, for linking in (library zanthelo_face_tracking).
FaceFinder* MakeFaceTrackingRun(int32_t width, int32_t height);

class FaceTrackingRun final : public FaceFinder {
 public:
  // Images for a camera of width x height (each rounded up to even); no cascade yet.
  FaceTrackingRun(int32_t width, int32_t height);
  ~FaceTrackingRun() override;
  FaceTrackingRun(FaceTrackingRun&&) noexcept;
  FaceTrackingRun& operator=(FaceTrackingRun&&) noexcept;

  [[nodiscard]] bool LoadCascade(const std::string& name, const uint8_t* bytes,
                                 size_t size) override;
  PassResult Pass(const uint8_t* frame, int32_t w, int32_t h) override;

  // Tracking passes between two looks of the cascade around the tracked box, and the tracking
  // passes without a face found there after which the track is dropped: about a second at the
  // tracking thread's pace (a pass, then a 10 ms pause).
  static constexpr int32_t kConfirmEvery = 8;
  static constexpr int32_t kUnconfirmedLimit = 80;

  // Consecutive detection passes that found a face.
  int32_t DetectionStreak() const { return detection_streak_; }
  // CamShift passes since the last detection.
  int32_t TrackingCount() const { return tracking_count_; }
  // Tracking passes since the cascade last saw a face around the tracked box.
  int32_t UnconfirmedPasses() const { return unconfirmed_passes_; }
  // The faces of the last detection, or the one rectangle of the last CamShift pass.
  const std::vector<FaceRect>& Rectangles() const { return rectangles_; }

 private:
  struct Images;
  void Track(int32_t w, int32_t h, PassResult& result);
  void Detect(PassResult& result);
  // Whether the cascade finds a face in a box twice the size of rect around its centre.
  bool FaceAround(const FaceRect& rect);
  void DropTrack(PassResult& result);

  std::unique_ptr<Images> images_;
  int32_t detection_streak_ = 0;
  int32_t tracking_count_ = 0;
  int32_t unconfirmed_passes_ = 0;
  std::vector<FaceRect> rectangles_;
};
