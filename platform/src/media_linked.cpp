#include "platform/media.h"

// Linked into programs that carry FFmpeg themselves: their readers open without the module.
namespace {
[[maybe_unused]] const bool kLinked =
    (platform::media::UseLinkedReader(&platform::media::OpenFfmpegReader), true);
}  // namespace
