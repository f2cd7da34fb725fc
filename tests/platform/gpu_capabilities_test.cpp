/*
 * Checks how a graphics adapter's facts are judged and how swap intervals map to presentation
 * intervals. Each refusal case starts from facts that pass, spoils one or two of them, and expects
 * a false result with exactly one message box. That single box also pins the order of the tests,
 * since a later failure must not add a second.
 */
#include <gtest/gtest.h>

#include "platform/gpu.h"
#include "support/recorders.h"

namespace {

using platform::gpu::AdapterFacts;

// The baseline that passes. hardware_vertex_processing keeps its default, which has to be on for
// the cases that expect the vertex shader box.
AdapterFacts Capable() {
  AdapterFacts facts;
  facts.gl_version = 33;
  facts.glsl_version = 330;
  facts.s3tc = true;
  facts.colour_render_target = true;
  facts.max_vertex_attribs = 16;
  facts.max_texture_units = 16;
  return facts;
}

TEST(AdapterCapabilities, EachMissingCapabilityRefusesWithItsBox) {
  struct Case {
    const char* what;
    void (*change)(AdapterFacts&);
    const char* text;
    const char* title;
  };
  const Case cases[] = {
      {"no S3TC", [](AdapterFacts& f) { f.s3tc = false; }, "Texture Compression DXT1 Not Supported",
       "Resource Error"},
      {"no RGBA8 target", [](AdapterFacts& f) { f.colour_render_target = false; },
       "No Color Render Target Supported", "General Error"},
      {"GLSL below 3.30", [](AdapterFacts& f) { f.glsl_version = 150; },
       "Vertex Shader 2.0 version not supported !", "Shader Model Error"},
      {"few vertex inputs", [](AdapterFacts& f) { f.max_vertex_attribs = 8; },
       "Vertex Shader 2.0 version not supported !", "Shader Model Error"},
      {"few samplers", [](AdapterFacts& f) { f.max_texture_units = 8; },
       "Pixel Shader 2.0 version not supported !", "Shader Model Error"},
      {"texture compression is tested first",
       [](AdapterFacts& f) {
         // Both facts would fail, yet the box must be about the texture.
         f.s3tc = false;
         f.glsl_version = 0;
       },
       "Texture Compression DXT1 Not Supported", "Resource Error"},
      {"software vertex processing skips the vertex test",
       [](AdapterFacts& f) {
         // GLSL 150 fails the vertex test and the pixel test alike; with the vertex test skipped,
         // the pixel shader box is the one that appears.
         f.hardware_vertex_processing = false;
         f.glsl_version = 150;
       },
       "Pixel Shader 2.0 version not supported !", "Shader Model Error"},
  };
  for (const Case& c : cases) {
    AdapterFacts facts = Capable();
    c.change(facts);
    // A new recorder for each case, so boxes from earlier cases are not counted.
    testing_support::BoxRecorder boxes;
    EXPECT_FALSE(platform::gpu::CheckAdapterCapabilities(facts)) << c.what;
    // RecordedBox has the title first, the reverse of the table's order.
    EXPECT_EQ(boxes.Boxes(), (std::vector<testing_support::RecordedBox>{{c.title, c.text}}))
        << c.what;
  }
  testing_support::BoxRecorder boxes;
  EXPECT_TRUE(platform::gpu::CheckAdapterCapabilities(Capable()));
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST(AdapterCapabilities, SwapIntervalToPresentationInterval) {
  using platform::gpu::PresentInterval;
  EXPECT_EQ(platform::gpu::IntervalFromSwapInterval(0), PresentInterval::kImmediate);
  EXPECT_EQ(platform::gpu::IntervalFromSwapInterval(1), PresentInterval::kOne);
  EXPECT_EQ(platform::gpu::IntervalFromSwapInterval(3), PresentInterval::kThree);
  // Anything above four is held at four, and a negative interval also gives kFour rather than
  // kImmediate.
  EXPECT_EQ(platform::gpu::IntervalFromSwapInterval(9), PresentInterval::kFour);
  EXPECT_EQ(platform::gpu::IntervalFromSwapInterval(-1), PresentInterval::kFour);
}

}  // namespace
