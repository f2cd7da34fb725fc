#include "headtracking/video_capture_device.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/debug_output.h"
#include "platform/process_state.h"

namespace {

using platform::capture::CaptureMode;
using platform::capture::CaptureSource;

// The size of one capability record in the log line: the device checks it and so do we.
constexpr int32_t kConfigRecordSize = 128;
// Codes of the "Failed at" line: which step refused.
constexpr uint32_t kRefusedMode = 0x80004005u;
constexpr uint32_t kNoUsableMode = 0x80040217u;

struct Installed {
  CameraOpener opener;
};

CameraOpener& InstalledOpener() {
  return platform::ProcessState<Installed>().opener;
}

void LogFailure(int line, uint32_t code) {
  CaptureLog("Failed at [%s:%i] with code: 0x%08X (%i)", __FILE__, line, code,
             static_cast<int32_t>(code));
}

}  // namespace

void CaptureLog(const char* format, ...) {
  if (format == nullptr) return;
  // One buffer for every call, as the capture code has always had; the lock makes it safe from
  // the capture threads too.
  static std::mutex mutex;
  static char buffer[65536];
  std::lock_guard lock(mutex);
  va_list arguments;
  va_start(arguments, format);
  const int written = std::vsnprintf(buffer, sizeof buffer, format, arguments);
  va_end(arguments);
  if (written < 0) return;
  platform::DebugOutput(buffer);
  platform::DebugOutput("\n");
}

void SetCameraOpener(CameraOpener opener) {
  InstalledOpener() = std::move(opener);
}

void CaptureDeviceRecord::Clear() {
  if (source) source->Stop();
  source.reset();
  number = -1;
  width = 0;
  height = 0;
  std::memset(name, 0, sizeof name);
}

void CaptureDeviceRecord::DeliverFrame(const uint8_t* bgr, size_t length, int32_t frame_width,
                                       int32_t frame_height) {
  CaptureFrameCallback callback = frame_callback.load();
  if (callback == nullptr || bgr == nullptr) return;
  callback(bgr, static_cast<int32_t>(length), frame_width, frame_height, 24, frame_width * 3, this);
}

void CaptureDeviceRecord::DeliverLoss() {
  if (CaptureLostCallback callback = lost_callback.load()) callback(this);
}

CSVideoDevice::CSVideoDevice() {
  const CameraOpener& opener = InstalledOpener();
  std::vector<platform::capture::CameraOpenFailure> refused;
  std::vector<std::unique_ptr<CaptureSource>> cameras =
      opener ? opener() : platform::capture::OpenV4l2Cameras("/dev", &refused);
  // Otherwise a camera the player cannot use looks exactly like no camera at all.
  for (const platform::capture::CameraOpenFailure& failure : refused)
    CaptureLog("%s", platform::capture::DescribeCameraOpenFailure(failure).c_str());
  if (cameras.empty()) {
    CaptureLog(refused.empty()
                   ? "No webcam found: no /dev/video* device captures video."
                   : "No webcam found: no /dev/video* device could be opened (reasons above).");
    return;
  }
  for (std::unique_ptr<CaptureSource>& camera : cameras) {
    // Eight records; further cameras are left alone.
    if (count == kMaxCameras) break;
    if (!camera) continue;
    CaptureDeviceRecord& record = records[count];
    ++count;
    if (!SetUp(record, std::move(camera), count - 1)) {
      record.Clear();
      --count;
    }
  }
}

CSVideoDevice::~CSVideoDevice() {
  for (CaptureDeviceRecord& record : records) record.Clear();
}

bool CSVideoDevice::SetUp(CaptureDeviceRecord& record, std::unique_ptr<CaptureSource> camera,
                          int32_t position) {
  const std::string name = camera->Name();
  if (name.empty()) {
    CaptureLog("Failed to read device friendly name !");
    return false;
  }
  std::memset(record.name, 0, sizeof record.name);
  std::memcpy(record.name, name.data(), std::min(name.size(), sizeof record.name - 1));
  CaptureLog("Enumerated camera device: #%i = [%s]", position, record.name);
  record.source = std::move(camera);

  const std::vector<CaptureMode> modes = record.source->Modes();
  CaptureLog("Config size = %i (sizeof = %i) Number of configs = %i", kConfigRecordSize,
             kConfigRecordSize, static_cast<int32_t>(modes.size()));
  const int chosen = platform::capture::ChooseCaptureMode(modes, wanted_width, wanted_height);
  CaptureMode wanted;
  if (chosen >= 0) {
    wanted = modes[static_cast<size_t>(chosen)];
  } else {
    // The camera lists nothing we convert: take whatever it is set to, if we can read that.
    CaptureLog("Cannot obtain valid config data - assuming default one !");
    wanted = record.source->CurrentMode();
    if (!platform::capture::CanConvert(wanted.fourcc)) {
      LogFailure(__LINE__, kNoUsableMode);
      return false;
    }
  }
  CaptureMode applied;
  if (!record.source->SetMode(wanted, &applied)) {
    LogFailure(__LINE__, kRefusedMode);
    return false;
  }
  // The frames come at the size the camera settled on, which the face tracker's buffers take.
  record.width = applied.width;
  record.height = applied.height;
  CaptureLog("Device [#%i] => OutMin: [%i x %i] OutMax: [%i x %i]", position, applied.width,
             applied.height, applied.width, applied.height);
  record.number = position + 1;
  return true;
}

bool CSVideoDevice::RunCamera(CaptureDeviceRecord& record) {
  if (!record.source || record.number < 1) return false;
  CaptureDeviceRecord* target = &record;
  return record.source->Start(
      [target](const uint8_t* bgr, size_t length, int32_t width, int32_t height) {
        target->DeliverFrame(bgr, length, width, height);
      },
      [target] { target->DeliverLoss(); });
}

void CSVideoDevice::StopCamera(CaptureDeviceRecord& record) {
  if (record.source) record.source->Stop();
}
