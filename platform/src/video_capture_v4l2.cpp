/*
 * Finds V4L2 cameras and streams frames from them. OpenV4l2Cameras opens the video nodes of a
 * folder and wraps the ones that can capture and stream in V4l2Camera objects. For each, SetMode
 * has to succeed before Start, which maps the driver's buffers and runs a capture thread; that
 * thread takes a filled buffer, converts it, calls the frame callback and gives the buffer back.
 * Stop joins the thread before it releases what the thread was using.
 */
#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/video_capture.h"

namespace platform::capture {

namespace {

// Enough to keep a camera streaming while one frame is being converted.
constexpr uint32_t kBufferCount = 4;
// How long a capture thread waits for a frame before it looks at its stop flag again.
constexpr int kPollMilliseconds = 200;
// Bounds on what a driver may list, so a broken one cannot keep enumeration going.
constexpr uint32_t kMaxFormats = 64;
// Applied separately to each pixel format.
constexpr uint32_t kMaxFrameSizes = 256;
// Sizes offered for a camera that gives a range instead of a list.
constexpr CaptureMode kRangeSizes[] = {{0, 160, 120}, {0, 320, 240},  {0, 640, 480},
                                       {0, 800, 600}, {0, 1280, 720}, {0, 1920, 1080}};

// Repeats a call that a signal interrupted, so callers see only real results and errors.
int Ioctl(int fd, unsigned long request, void* argument) {
  int result;
  do {
    result = ioctl(fd, request, argument);
  } while (result == -1 && errno == EINTR);
  return result;
}

// The number behind "video" in a device name, or -1 for any other name.
int VideoIndex(const std::string& name) {
  constexpr std::string_view kPrefix = "video";
  // A bare "video" is refused as well, since a number has to follow.
  if (name.size() <= kPrefix.size() || name.compare(0, kPrefix.size(), kPrefix) != 0) return -1;
  int index = 0;
  for (size_t i = kPrefix.size(); i < name.size(); ++i) {
    // The limit is tested before the next digit is added, so the index stays far below the range
    // of int however long the name is.
    if (name[i] < '0' || name[i] > '9' || index > 100000) return -1;
    index = index * 10 + (name[i] - '0');
  }
  return index;
}

// MAP_FAILED marks a slot not mapped yet, which lets UnmapBuffers clean up after MapBuffers
// stopped halfway.
struct MappedBuffer {
  void* start = MAP_FAILED;
  size_t length = 0;
};

// Owns the descriptor and one capture thread. Start, Stop and SetMode take no lock, so they belong
// on one controlling thread. Both callbacks run on the capture thread and must not call Stop,
// which would make that thread join itself.
class V4l2Camera final : public CaptureSource {
 public:
  V4l2Camera(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  ~V4l2Camera() override {
    Stop();
    close(fd_);
  }
  V4l2Camera(const V4l2Camera&) = delete;
  V4l2Camera& operator=(const V4l2Camera&) = delete;

  std::string Name() const override { return name_; }

  std::vector<CaptureMode> Modes() override {
    std::vector<CaptureMode> modes;
    // The driver ends its list by failing the call for the first index past the end.
    for (uint32_t i = 0; i < kMaxFormats; ++i) {
      v4l2_fmtdesc format{};
      format.index = i;
      format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      if (Ioctl(fd_, VIDIOC_ENUM_FMT, &format) != 0) break;
      if (CanConvert(format.pixelformat)) AddSizes(format.pixelformat, modes);
    }
    return modes;
  }

  CaptureMode CurrentMode() override {
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (Ioctl(fd_, VIDIOC_G_FMT, &format) != 0) return {};
    return ModeOf(format);
  }

  bool SetMode(const CaptureMode& wanted, CaptureMode* applied) override {
    // The capture thread reads mode_ and stride_ without a lock, so they may change only while it
    // isn't running.
    if (running_) return false;
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.pixelformat = wanted.fourcc;
    format.fmt.pix.width = static_cast<uint32_t>(std::max(wanted.width, 0));
    format.fmt.pix.height = static_cast<uint32_t>(std::max(wanted.height, 0));
    format.fmt.pix.field = V4L2_FIELD_NONE;
    if (Ioctl(fd_, VIDIOC_S_FMT, &format) != 0) return false;
    // The driver answers with what it will really send; that is what the frames are checked
    // against.
    const CaptureMode mode = ModeOf(format);
    // The same bounds as in ConvertFrame. A driver size too large for int32_t turns negative in
    // ModeOf and is caught here too.
    if (!CanConvert(mode.fourcc) || mode.width <= 0 || mode.height <= 0 ||
        mode.width > kMaxFrameEdge || mode.height > kMaxFrameEdge) {
      return false;
    }
    mode_ = mode;
    stride_ = format.fmt.pix.bytesperline;
    if (applied != nullptr) *applied = mode;
    return true;
  }

  // Needs a mode stored by SetMode and a frame callback; the lost callback may be empty. Buffers
  // are mapped and queued before streaming is switched on, and everything the thread reads is set
  // before the thread is created.
  bool Start(FrameCallback frames, LostCallback lost) override {
    if (running_ || mode_.width <= 0 || !frames) return false;
    if (!MapBuffers()) {
      UnmapBuffers();
      return false;
    }
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (Ioctl(fd_, VIDIOC_STREAMON, &type) != 0) {
      UnmapBuffers();
      return false;
    }
    frames_ = std::move(frames);
    lost_ = std::move(lost);
    // Sized once for the whole run, at 640x480 for instance 921600 bytes, so no frame needs an
    // allocation here.
    converted_.assign(static_cast<size_t>(mode_.width) * static_cast<size_t>(mode_.height) * 3, 0);
    stop_.store(false);
    running_ = true;
    thread_ = std::thread([this] { CaptureLoop(); });
    return true;
  }

  // Also needed after the camera was lost: the thread has ended by then, but running_ stays true
  // and the buffers stay mapped until this is called.
  void Stop() override {
    if (!running_) return;
    stop_.store(true);
    // Must come before the unmapping, as the thread may still be reading a mapped buffer. An idle
    // thread notices the flag when its poll times out, within about 200 ms.
    if (thread_.joinable()) thread_.join();
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    Ioctl(fd_, VIDIOC_STREAMOFF, &type);
    UnmapBuffers();
    frames_ = nullptr;
    lost_ = nullptr;
    running_ = false;
  }

 private:
  static CaptureMode ModeOf(const v4l2_format& format) {
    return {format.fmt.pix.pixelformat, static_cast<int32_t>(format.fmt.pix.width),
            static_cast<int32_t>(format.fmt.pix.height)};
  }

  // Adds the sizes of one format, either one per listed entry or a selection from a range. A range
  // from 320x240 to 1280x720 gives four common sizes and then both ends again; the duplicates do
  // no harm, because ChooseCaptureMode keeps the first of equal modes.
  void AddSizes(uint32_t fourcc, std::vector<CaptureMode>& modes) {
    for (uint32_t i = 0; i < kMaxFrameSizes; ++i) {
      v4l2_frmsizeenum size{};
      size.index = i;
      size.pixel_format = fourcc;
      if (Ioctl(fd_, VIDIOC_ENUM_FRAMESIZES, &size) != 0) return;
      if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
        modes.push_back({fourcc, static_cast<int32_t>(size.discrete.width),
                         static_cast<int32_t>(size.discrete.height)});
        continue;
      }
      // A range: the common sizes inside it, then its two ends.
      const v4l2_frmsize_stepwise& range = size.stepwise;
      for (const CaptureMode& common : kRangeSizes) {
        const auto width = static_cast<uint32_t>(common.width);
        const auto height = static_cast<uint32_t>(common.height);
        if (width >= range.min_width && width <= range.max_width && height >= range.min_height &&
            height <= range.max_height) {
          modes.push_back({fourcc, common.width, common.height});
        }
      }
      modes.push_back(
          {fourcc, static_cast<int32_t>(range.min_width), static_cast<int32_t>(range.min_height)});
      modes.push_back(
          {fourcc, static_cast<int32_t>(range.max_width), static_cast<int32_t>(range.max_height)});
      // A range is described by a single entry, so there is nothing further to ask for.
      return;
    }
  }

  bool MapBuffers() {
    v4l2_requestbuffers request{};
    request.count = kBufferCount;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (Ioctl(fd_, VIDIOC_REQBUFS, &request) != 0 || request.count == 0) return false;
    // The driver may grant a different number than was asked for, so the count it wrote back is
    // used.
    buffers_.resize(request.count);
    for (uint32_t i = 0; i < request.count; ++i) {
      v4l2_buffer buffer{};
      buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      buffer.memory = V4L2_MEMORY_MMAP;
      buffer.index = i;
      if (Ioctl(fd_, VIDIOC_QUERYBUF, &buffer) != 0) return false;
      buffers_[i].start =
          mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, buffer.m.offset);
      if (buffers_[i].start == MAP_FAILED) return false;
      buffers_[i].length = buffer.length;
      // Each buffer is queued empty so that the driver has somewhere to write once streaming
      // starts. On failure the buffers mapped so far are left for Start to release.
      if (Ioctl(fd_, VIDIOC_QBUF, &buffer) != 0) return false;
    }
    return true;
  }

  void UnmapBuffers() {
    for (MappedBuffer& buffer : buffers_) {
      if (buffer.start != MAP_FAILED) munmap(buffer.start, buffer.length);
    }
    buffers_.clear();
    v4l2_requestbuffers release{};
    release.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    release.memory = V4L2_MEMORY_MMAP;
    // A request for zero buffers makes the driver free its own; the mappings have to be gone
    // first.
    Ioctl(fd_, VIDIOC_REQBUFS, &release);
  }

  // False once the camera is gone.
  bool TakeFrame() {
    pollfd waiting{fd_, POLLIN, 0};
    const int ready = poll(&waiting, 1, kPollMilliseconds);
    if (ready < 0) return errno == EINTR;
    // A timeout is no failure: returning true lets CaptureLoop look at the stop flag.
    if (ready == 0) return true;
    if ((waiting.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return false;

    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    // The descriptor is non-blocking, so EAGAIN only means that no buffer was ready after all.
    if (Ioctl(fd_, VIDIOC_DQBUF, &buffer) != 0) return errno == EAGAIN;
    if (buffer.index < buffers_.size() && (buffer.flags & V4L2_BUF_FLAG_ERROR) == 0) {
      const MappedBuffer& mapped = buffers_[buffer.index];
      // The length reported by the driver is capped, so a wrong one cannot lead to reading past
      // the mapping.
      const size_t used = std::min<size_t>(buffer.bytesused, mapped.length);
      const std::span<const uint8_t> bytes(static_cast<const uint8_t*>(mapped.start), used);
      // A short or broken frame is dropped; the next one may be whole.
      if (ConvertFrame(mode_, bytes, stride_, converted_.data())) {
        // The pixels are good only during the callback, since the next frame overwrites the same
        // memory.
        frames_(converted_.data(), converted_.size(), mode_.width, mode_.height);
      }
    }
    // Damaged and unconvertible frames give their buffer back as well; otherwise the driver would
    // run out of buffers.
    return Ioctl(fd_, VIDIOC_QBUF, &buffer) == 0;
  }

  void CaptureLoop() {
    while (!stop_.load()) {
      if (!TakeFrame()) {
        // Reports the loss once and ends the thread. A normal Stop leaves the loop without this
        // call.
        if (lost_) lost_();
        return;
      }
    }
  }

  int fd_;
  std::string name_;
  CaptureMode mode_;
  // Bytes from one input row to the next as the driver gave them, padding included.
  uint32_t stride_ = 0;
  std::vector<MappedBuffer> buffers_;
  std::vector<uint8_t> converted_;
  FrameCallback frames_;
  LostCallback lost_;
  std::thread thread_;
  // Atomic because the controlling thread sets it while the capture thread reads it; running_ is
  // used by the controlling side alone.
  std::atomic<bool> stop_{false};
  bool running_ = false;
};

}  // namespace

std::string DescribeCameraOpenFailure(const CameraOpenFailure& failure) {
  std::string line =
      "Camera " + failure.path + " cannot be opened: " + std::strerror(failure.error);
  if (failure.error == EACCES || failure.error == EPERM)
    line += " (the user is probably not in the \"video\" group)";
  return line;
}

std::vector<std::unique_ptr<CaptureSource>> OpenV4l2Cameras(
    const std::string& folder, std::vector<CameraOpenFailure>* failures) {
  std::vector<std::pair<int, std::string>> found;
  std::error_code error;
  // With the error code passed in, a folder that cannot be opened gives an empty list instead of
  // an exception.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const int index = VideoIndex(entry.path().filename().string());
    if (index >= 0) found.emplace_back(index, entry.path().string());
  }
  // Sorts by number, so video2 comes before video10, which sorting by name would reverse.
  std::sort(found.begin(), found.end());

  std::vector<std::unique_ptr<CaptureSource>> cameras;
  for (const auto& [index, path] : found) {
    const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      // A node that vanished meanwhile is no camera; any other refusal hides one from the player.
      const int error = errno;
      if (failures != nullptr && error != ENOENT && error != ENODEV && error != ENXIO)
        failures->push_back({path, error});
      continue;
    }
    v4l2_capability capability{};
    uint32_t caps = 0;
    if (Ioctl(fd, VIDIOC_QUERYCAP, &capability) == 0) {
      // device_caps describes this one node, while capabilities covers the whole device with all
      // its nodes. If the query failed, caps stays 0 and the node is skipped.
      caps = (capability.capabilities & V4L2_CAP_DEVICE_CAPS) != 0 ? capability.device_caps
                                                                   : capability.capabilities;
    }
    // Metadata nodes and output devices sit beside the cameras under the same names.
    if ((caps & V4L2_CAP_VIDEO_CAPTURE) == 0 || (caps & V4L2_CAP_STREAMING) == 0) {
      close(fd);
      continue;
    }
    const auto* card = reinterpret_cast<const char*>(capability.card);
    // The length is bounded by the field, so a card name without a terminator is still read
    // correctly.
    std::string name(card, strnlen(card, sizeof capability.card));
    // The camera object now owns the descriptor and closes it in its destructor.
    cameras.push_back(std::make_unique<V4l2Camera>(fd, std::move(name)));
  }
  return cameras;
}

}  // namespace platform::capture
