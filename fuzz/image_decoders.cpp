// Feeds arbitrary bytes to every image decoder and checks what a successful decode promises.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/image.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckResult(const platform::ImageResult& result) {
  if (!result.ok()) {
    Check(result.image.empty());
    return;
  }
  const platform::Image& image = result.image;
  Check(image.info.width >= 1 && image.info.width <= platform::kMaxImageDimension);
  Check(image.info.height >= 1 && image.info.height <= platform::kMaxImageDimension);
  Check(image.levels.size() == size_t{image.info.faces} * image.info.mip_levels);
  size_t total = 0;
  for (const platform::ImageLevel& level : image.levels) {
    size_t rows =
        image.format == platform::PixelFormat::Bgra8 ? level.height : (level.height + 3) / 4;
    Check(level.bytes.size() == level.pitch * rows);
    total += level.bytes.size();
  }
  Check(total <= platform::kMaxDecodedBytes);
  // Whole-image passes only on small results, to keep the run fast.
  if (total > (1u << 20)) return;
  platform::Image texels = platform::DecompressToBgra(image);
  Check(texels.levels.size() == image.levels.size());
  platform::ImageResult again = platform::DecodeDds(platform::EncodeDds(image));
  Check(again.ok());
  Check(again.image.levels.size() == image.levels.size());
  Check(again.image.levels.back().bytes == image.levels.back().bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  CheckResult(platform::DecodeImage(bytes));
  // TGA has no signature, so its reader also gets what the sniffing turns away.
  CheckResult(platform::DecodeTga(bytes));
  return 0;
}
