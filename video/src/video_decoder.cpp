#include "video/video_decoder.h"

#include <cctype>
#include <cstring>

#include "video/video_decoder_media.h"
#include "video/video_decoder_ogg.h"
#include "video/video_player.h"

CSVideoDecoder::~CSVideoDecoder() = default;

bool MatchExtension(const char* text, std::string_view suffix) {
  if (text == nullptr || suffix.empty()) return false;
  const size_t length = std::strlen(text);
  if (length == 0 || length < suffix.size()) return false;
  const char* end = text + (length - suffix.size());
  for (size_t i = 0; i < suffix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(end[i])) !=
        std::tolower(static_cast<unsigned char>(suffix[i]))) {
      return false;
    }
  }
  return true;
}

std::unique_ptr<CSVideoDecoder> CreateVideoDecoder(void* user, const std::string& file_name) {
  return CreateVideoDecoder(user, file_name, &VideoPlayer::OnFrame);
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
