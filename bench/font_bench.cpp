// Font descriptions: reading a Latin font and a CJK font the size of a baked Traditional
// Chinese one, and measuring text the way the UI does every frame.

#include <benchmark/benchmark.h>

#include <string>

#include "graphics/sprite_font.h"

namespace {

// A description in the generator's layout with one "char" line per code.
std::string Description(const std::u16string& codes) {
  std::string text =
      "info face=\"Bench\" size=15 bold=0 italic=0 charset=\"\" unicode=1 stretchH=100 smooth=1 "
      "aa=1 padding=0,0,0,0 spacing=2,2\n"
      "common lineHeight=18 base=14 scaleW=1024 scaleH=1024 pages=1 packed=0\n"
      "page id=0 file=\"bench_0.png\"\n";
  // The count has to match the number of "char" lines that follow, so both come from codes.
  text += "chars count=" + std::to_string(codes.size()) + "\n";
  int i = 0;
  for (char16_t code : codes) {
    // Glyphs are spread over the page by index, not by code. The division is whole and comes
    // first, so y moves by 20 after every 70 glyphs: glyph 150 gets x = 1950 % 1000 = 950 and y =
    // 150 / 70 * 20 = 40.
    text += "char id=" + std::to_string(code) + " x=" + std::to_string(i * 13 % 1000) +
            " y=" + std::to_string(i / 70 * 20) +
            " width=11 height=16 xoffset=1 yoffset=2 xadvance=13 page=0 chnl=15\n";
    ++i;
  }
  return text;
}

// Three half-open ranges in ascending order: 95 codes from 0x20, 224 from 0xA0 and 96 from 0x400,
// 415 in all. The gap from 0x7F to 0x9F is left out.
std::u16string LatinCodes() {
  std::u16string codes;
  for (char16_t c = 0x20; c < 0x7F; ++c) codes += c;
  for (char16_t c = 0xA0; c < 0x180; ++c) codes += c;
  for (char16_t c = 0x400; c < 0x460; ++c) codes += c;
  return codes;
}

std::u16string CjkCodes() {
  std::u16string codes = LatinCodes();
  // Adds 0x4E00 to 0x6317 after the 415 Latin codes, 5815 glyphs in all.
  for (char16_t c = 0x4E00; c < 0x4E00 + 5400; ++c) codes += c;
  return codes;
}

// The description is built before the loop, so string building is not timed and the byte rate
// covers the parse alone.
void BM_ReadLatinFont(benchmark::State& state) {
  const std::string text = Description(LatinCodes());
  for (auto _ : state) benchmark::DoNotOptimize(Graphics::SpriteFont::ReadBmFont(text, "b.fnt"));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadLatinFont)->Unit(benchmark::kMicrosecond);

void BM_ReadCjkFont(benchmark::State& state) {
  const std::string text = Description(CjkCodes());
  for (auto _ : state) benchmark::DoNotOptimize(Graphics::SpriteFont::ReadBmFont(text, "b.fnt"));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadCjkFont)->Unit(benchmark::kMillisecond);

// 1000 characters, the most one text draw takes.
void BM_MeasureLatin(benchmark::State& state) {
  auto font = Graphics::SpriteFont::ReadBmFont(Description(LatinCodes()), "b.fnt");
  std::u16string text;
  while (text.size() < 1000) text += u"Zizidi Vazi: Punkte \u00FC\u00E9 \u0416 ";
  // The loop above stops somewhere past 1000 because it appends whole phrases; the cut makes one
  // iteration exactly 1000 items.
  text.resize(1000);
  for (auto _ : state) benchmark::DoNotOptimize(Graphics::SpriteFont::MeasureWidth(font, text));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_MeasureLatin);

void BM_MeasureCjk(benchmark::State& state) {
  auto font = Graphics::SpriteFont::ReadBmFont(Description(CjkCodes()), "b.fnt");
  std::u16string text;
  // 37 shares no factor with 5400, so the 1000 characters are all different and lie within the
  // block CjkCodes adds. The step jumps about the glyph table instead of walking it in order: i =
  // 146 gives 5402 % 5400 = 2, the third character of the block.
  for (int i = 0; text.size() < 1000; ++i) text += static_cast<char16_t>(0x4E00 + i * 37 % 5400);
  for (auto _ : state) benchmark::DoNotOptimize(Graphics::SpriteFont::MeasureWidth(font, text));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_MeasureCjk);

}  // namespace
