#include "headtracking/face_tracking.h"

#include <algorithm>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>
#include <opencv2/video/tracking.hpp>

namespace {

// Detection: every scale 1.25 times the last, three neighbours to confirm a face, faces of at
// least 16 x 16 half-size pixels.
constexpr double kScaleFactor = 1.25;
constexpr int kMinNeighbours = 3;
constexpr int kDetectFlags = cv::CASCADE_DO_CANNY_PRUNING | cv::CASCADE_SCALE_IMAGE;
constexpr int kMinFaceSize = 16;
// A face found in this many passes in a row is tracked instead of detected.
constexpr int32_t kStreakToTrack = 2;
// The skin mask: hue, saturation and value bytes (hue on 0..255) that count as a face's colour.
const cv::Scalar kMaskLow(0, 55, 65);
const cv::Scalar kMaskHigh(180, 256, 256);
// The face's hue histogram: 30 bins over hue bytes 0..128.
constexpr int kHistogramBins = 30;
constexpr float kHueRange[] = {0.0f, 128.0f};
constexpr int kCamShiftIterations = 10;
constexpr double kCamShiftEpsilon = 1.0;
// A track narrower or lower than this, in capture pixels, is lost.
constexpr int32_t kMinTrackedSize = 16;
// The look for the face around a tracked box needs fewer neighbours than finding a face anew:
// the box already says where it is, and a cut-out shifts the detector's grid enough that a face
// found in the whole picture can miss the full count there.
constexpr int kConfirmNeighbours = 1;

int32_t EvenUp(int32_t value) {
  return (value + 1) & ~1;
}

FaceRect FullSize(const cv::Rect& half) {
  return {2 * half.x, 2 * half.y, 2 * (half.x + half.width), 2 * (half.y + half.height)};
}

}  // namespace

void DownsampleSwap(const uint8_t* frame, int32_t w, int32_t h, uint8_t* out, int32_t out_w) {
  const size_t row = static_cast<size_t>(w) * 3;
  for (int32_t r = 0; r < h / 2; ++r) {
    // The frame's first row is the picture's bottom: read it backwards to stand it upright.
    const uint8_t* upper = frame + row * static_cast<size_t>(h - 1 - 2 * r);
    const uint8_t* lower = frame + row * static_cast<size_t>(h - 2 - 2 * r);
    uint8_t* target = out + static_cast<size_t>(r) * static_cast<size_t>(out_w) * 3;
    for (int32_t c = 0; c < w / 2; ++c) {
      const size_t a = static_cast<size_t>(2 * c) * 3;
      const size_t b = a + 3;
      for (int channel = 0; channel < 3; ++channel) {
        const int sum =
            upper[a + channel] + upper[b + channel] + lower[a + channel] + lower[b + channel];
        target[static_cast<size_t>(c) * 3 + 2 - channel] = static_cast<uint8_t>(sum >> 2);
      }
    }
  }
}

void RgbToGrey(const uint8_t* rgb, size_t pixels, uint8_t* grey) {
  for (size_t i = 0; i < pixels; ++i, rgb += 3) {
    grey[i] = static_cast<uint8_t>((76 * rgb[0] + 153 * rgb[1] + 25 * rgb[2]) >> 8);
  }
}

void RgbToHsv(const uint8_t* rgb, size_t pixels, uint8_t* hsv) {
  const auto to_byte = [](float value) {
    return static_cast<uint8_t>(std::clamp(static_cast<int32_t>(value), 0, 255));
  };
  for (size_t i = 0; i < pixels; ++i, rgb += 3, hsv += 3) {
    const int32_t r = rgb[0];
    const int32_t g = rgb[1];
    const int32_t b = rgb[2];
    const int32_t max = std::max({r, g, b});
    const int32_t min = std::min({r, g, b});
    const auto delta = static_cast<float>(max - min);
    float hue = 0.0f;
    if (max != min) {
      if (r == max) {
        hue = 60.0f * static_cast<float>(g - b) / delta;
      } else if (g == max) {
        hue = 120.0f + 60.0f * static_cast<float>(b - r) / delta;
      } else {
        hue = 240.0f + 60.0f * static_cast<float>(r - g) / delta;
      }
      if (hue < 0.0f) hue += 360.0f;
    }
    const float saturation = max == 0 ? 0.0f : delta * 100.0f / static_cast<float>(max);
    const float value = static_cast<float>(max) * 100.0f / 255.0f;
    hsv[0] = to_byte(hue / 360.0f * 255.0f);
    hsv[1] = to_byte(saturation * 0.01f * 255.0f);
    hsv[2] = to_byte(value * 0.01f * 255.0f);
  }
}

struct FaceTrackingRun::Images {
  cv::Mat rgb;
  cv::Mat grey;
  cv::Mat hsv;
  cv::Mat hue;
  cv::Mat mask;
  cv::Mat histogram;
  cv::Mat back_projection;
  cv::Rect track_window;
  cv::CascadeClassifier classifier;
};

FaceTrackingRun::FaceTrackingRun(int32_t width, int32_t height) : images_(new Images) {
  // The passes stay on the tracking thread: OpenCV would otherwise spread each detection over
  // every core, which the renderer needs on a machine without a GPU. Only the tracker uses OpenCV.
  cv::setNumThreads(1);
  const int32_t half_w = EvenUp(std::max(width, 0)) / 2;
  const int32_t half_h = EvenUp(std::max(height, 0)) / 2;
  images_->rgb = cv::Mat::zeros(half_h, half_w, CV_8UC3);
  images_->grey = cv::Mat::zeros(half_h, half_w, CV_8UC1);
  images_->hsv = cv::Mat::zeros(half_h, half_w, CV_8UC3);
}

FaceTrackingRun::~FaceTrackingRun() = default;
FaceTrackingRun::FaceTrackingRun(FaceTrackingRun&&) noexcept = default;
FaceTrackingRun& FaceTrackingRun::operator=(FaceTrackingRun&&) noexcept = default;

bool FaceTrackingRun::LoadCascade(const std::string& name, const uint8_t* bytes, size_t size) {
  if (bytes == nullptr || size == 0) return false;
  try {
    // OpenCV's storage reads the text from memory; the name is only the label OpenCV logs.
    (void)name;
    cv::FileStorage storage(std::string(reinterpret_cast<const char*>(bytes), size),
                            cv::FileStorage::READ | cv::FileStorage::MEMORY);
    if (!storage.isOpened()) return false;
    return images_->classifier.read(storage.getFirstTopLevelNode()) && !images_->classifier.empty();
  } catch (const cv::Exception&) {
    // Broken cascade text: no cascade, like a file that could not be read.
    return false;
  }
}

FaceTrackingRun::PassResult FaceTrackingRun::Pass(const uint8_t* frame, int32_t w, int32_t h) {
  PassResult result;
  Images& images = *images_;
  // A frame larger than the images (never from the camera this run was made for) is refused.
  if (frame == nullptr || w / 2 > images.rgb.cols || h / 2 > images.rgb.rows) return result;
  DownsampleSwap(frame, w, h, images.rgb.data, images.rgb.cols);
  RgbToGrey(images.rgb.data, images.rgb.total(), images.grey.data);

  if (detection_streak_ >= kStreakToTrack) Track(w, h, result);
  if (tracking_count_ == 0) Detect(result);
  return result;
}

void FaceTrackingRun::Track(int32_t w, int32_t h, PassResult& result) {
  Images& images = *images_;
  try {
    RgbToHsv(images.rgb.data, images.rgb.total(), images.hsv.data);
    cv::inRange(images.hsv, kMaskLow, kMaskHigh, images.mask);
    images.hue.create(images.hsv.size(), images.hsv.depth());
    const int from_to[] = {0, 0};
    cv::mixChannels(&images.hsv, 1, &images.hue, 1, from_to, 1);

    const int channels[] = {0};
    const int bins[] = {kHistogramBins};
    const float* ranges[] = {kHueRange};
    if (tracking_count_ == 0) {
      // The first tracking pass takes the histogram inside the first face of the last detection.
      const FaceRect& face = rectangles_.at(0);
      int32_t x = face.left / 2;
      int32_t y = face.top / 2;
      int32_t width = (face.right - face.left) / 2;
      int32_t height = (face.bottom - face.top) / 2;
      x = std::min(x, w / 2) < 0 ? 0 : std::min(x, w / 2);
      y = std::min(y, h / 2) < 0 ? 0 : std::min(y, h / 2);
      width = std::min(width, w / 2 - x);
      height = std::min(height, h / 2 - y);
      images.track_window = cv::Rect(x, y, width, height);
      const cv::Mat hue_window = images.hue(images.track_window);
      const cv::Mat mask_window = images.mask(images.track_window);
      cv::calcHist(&hue_window, 1, channels, mask_window, images.histogram, 1, bins, ranges);
      cv::normalize(images.histogram, images.histogram, 0, 255, cv::NORM_MINMAX);
    }
    cv::calcBackProject(&images.hue, 1, channels, images.histogram, images.back_projection, ranges);
    cv::bitwise_and(images.back_projection, images.mask, images.back_projection);

    const cv::RotatedRect box =
        cv::CamShift(images.back_projection, images.track_window,
                     cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS,
                                      kCamShiftIterations, kCamShiftEpsilon));
    const FaceRect tracked = FullSize(box.boundingRect());
    rectangles_.assign(1, tracked);
    // The detection that started this track saw the face.
    if (tracking_count_ == 0) unconfirmed_passes_ = 0;
    ++tracking_count_;
    ++unconfirmed_passes_;
    result = {tracked, true, Step::kTracked, tracking_count_ > kSettlingPasses};

    const int32_t tracked_w = tracked.right - tracked.left;
    const int32_t tracked_h = tracked.bottom - tracked.top;
    if (tracked_w > 3 * (w / 4) || tracked_h > 3 * (h / 4) || tracked_w < kMinTrackedSize ||
        tracked_h < kMinTrackedSize) {
      DropTrack(result);
      return;
    }
    if (tracking_count_ % kConfirmEvery == 0 && FaceAround(tracked)) unconfirmed_passes_ = 0;
    // Skin-coloured walls and furniture hold CamShift as well as a face does.
    if (unconfirmed_passes_ >= kUnconfirmedLimit) DropTrack(result);
  } catch (const std::exception&) {
    // CamShift refuses an empty window, and a histogram cannot be taken over one: detect again.
    DropTrack(result);
  }
}

void FaceTrackingRun::DropTrack(PassResult& result) {
  rectangles_.clear();
  result = {FaceRect{}, false, Step::kLost, false};
  detection_streak_ = 0;
  tracking_count_ = 0;
  unconfirmed_passes_ = 0;
}

bool FaceTrackingRun::FaceAround(const FaceRect& rect) {
  Images& images = *images_;
  // Half-size pixels; the box grows by half its size on every side.
  const int32_t width = (rect.right - rect.left) / 2;
  const int32_t height = (rect.bottom - rect.top) / 2;
  const int32_t left = std::max(rect.left / 2 - width / 2, 0);
  const int32_t top = std::max(rect.top / 2 - height / 2, 0);
  const int32_t right = std::min(rect.right / 2 + width / 2, images.grey.cols);
  const int32_t bottom = std::min(rect.bottom / 2 + height / 2, images.grey.rows);
  if (right - left < kMinFaceSize || bottom - top < kMinFaceSize) return false;
  std::vector<cv::Rect> faces;
  try {
    images.classifier.detectMultiScale(images.grey(cv::Rect(left, top, right - left, bottom - top)),
                                       faces, kScaleFactor, kConfirmNeighbours, kDetectFlags,
                                       cv::Size(kMinFaceSize, kMinFaceSize), cv::Size());
  } catch (const cv::Exception&) {
    return false;
  }
  return !faces.empty();
}

void FaceTrackingRun::Detect(PassResult& result) {
  Images& images = *images_;
  std::vector<cv::Rect> faces;
  try {
    images.classifier.detectMultiScale(images.grey, faces, kScaleFactor, kMinNeighbours,
                                       kDetectFlags, cv::Size(kMinFaceSize, kMinFaceSize),
                                       cv::Size());
  } catch (const cv::Exception&) {
    faces.clear();
  }
  rectangles_.clear();
  tracking_count_ = 0;
  if (faces.empty()) {
    result = {FaceRect{}, false, Step::kDetected, false};
    detection_streak_ = 0;
    return;
  }
  for (const cv::Rect& face : faces) rectangles_.push_back(FullSize(face));
  result = {rectangles_.front(), true, Step::kDetected, false};
  ++detection_streak_;
}

FaceFinder* MakeFaceTrackingRun(int32_t width, int32_t height) {
  return new FaceTrackingRun(width, height);
}

// The face tracking module's entry point (see headtracking/face_tracking.h).
extern "C" __attribute__((visibility("default"))) FaceFinder* zanthelo_make_face_finder(
    int32_t width, int32_t height) {
  return MakeFaceTrackingRun(width, height);
}
