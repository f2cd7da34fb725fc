/*
 * Picks a decoder by file extension and hands its pictures to the caller's callback. Deliveries
 * run under a lock that StopDelivering also takes, and a picture is copied in bands so that a stop
 * can break in between them.
 */
#include "video/video_decoder.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "video/video_decoder_media.h"
#include "video/video_decoder_ogg.h"

// On false the frame is left partly written, with the bands before the stop already copied.
bool VideoPictureBytes::WriteTo(uint8_t* frame) const {
  for (size_t done = 0; done < bytes_; done += kBandBytes) {
    if (stop_ != nullptr && stop_->load(std::memory_order_acquire)) return false;
    std::memcpy(frame + done, pixels_ + done, std::min(kBandBytes, bytes_ - done));
  }
  return true;
}

CSVideoDecoder::~CSVideoDecoder() = default;

void CSVideoDecoder::StopDelivering() {
  // Set before the lock is taken; the other way round, this would wait for the whole picture under
  // way.
  deliveries_stopped_.store(true, std::memory_order_release);
  // A delivery under way holds the lock until its picture has broken off.
  std::lock_guard wait_for_delivery(delivery_lock_);
}

void CSVideoDecoder::Deliver(const VideoPicture& picture) {
  std::lock_guard guard(delivery_lock_);
  // Checked under the lock, so no callback starts once StopDelivering has returned.
  if (callback_ != nullptr && !DeliveriesStopped()) callback_(user_, picture);
}

bool MatchExtension(const char* text, std::string_view suffix) {
  if (text == nullptr || suffix.empty()) return false;
  const size_t length = std::strlen(text);
  if (length == 0 || length < suffix.size()) return false;
  // For "clip.OGV" and ".ogv" this is 8 - 4, pointing at ".OGV".
  const char* end = text + (length - suffix.size());
  for (size_t i = 0; i < suffix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(end[i])) !=
        std::tolower(static_cast<unsigned char>(suffix[i]))) {
      return false;
    }
  }
  return true;
}

std::unique_ptr<CSVideoDecoder> CreateVideoDecoder(void* user, const std::string& file_name,
                                                   VideoFrameCallback callback) {
  std::unique_ptr<CSVideoDecoder> decoder;
  if (MatchExtension(file_name.c_str(), ".ogg") || MatchExtension(file_name.c_str(), ".ogv")) {
    decoder = std::make_unique<CSVideoDecoderOGG>(file_name, user, callback);
  } else {
    decoder = std::make_unique<CSVideoDecoderMedia>(file_name, user, callback);
  }
  // The Ogg decoder's IsReady waits for its thread to read the headers.
  if (!decoder->IsReady()) return nullptr;
  return decoder;
}
