// The effect file format: what a good file gives, why a bad one is refused, and the shipped
// files against the names the draw paths look up.

#include "graphics/effect_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "graphics/effect.h"

namespace {

namespace fs = std::filesystem;
using Graphics::ParameterType;
using platform::gpu::RenderState;

// The parts stand in a fixed order because the test below indexes them by position: parameters 0
// to 4, techniques 0 and 1. Spellings such as INT, FALSE and srcblend differ in case on purpose,
// so matching has to ignore case. The comment before the root has to be accepted too, although
// plain text there is refused.
constexpr const char* kGood = R"(<?xml version="1.0"?>
<!-- a comment -->
<effect>
  <parameter name="g_Tint" type="float4" value="0.5, 1 0.25"/>
  <parameter name="g_Bones" type="float4x4" count="3"/>
  <parameter name="g_On" type="bool" value="true"/>
  <parameter name="g_Count" type="INT" value="2.9"/>
  <parameter name="g_Tex" type="texture" address="clamp" addressv="mirror" filter="point"
             mipfilter="none" maxanisotropy="4"></parameter>
  <common>uniform vec4 g_Tint; // a &lt; b</common>
  <technique name="First">
    <pass name="Only">
      <state name="ZEnable" value="FALSE"/>
      <state name="srcblend" value="SrcAlpha"/>
      <state name="DestBlend" value="6"/>
      <state name="CullMode" value="none"/>
      <sampler parameter="g_Tex" addressv="wrap" filter="linear"/>
      <vertex><![CDATA[void main() { if (1 < 2) gl_Position = vec4(0.0); }]]></vertex>
      <geometry>layout(points) in;</geometry>
      <fragment>void main() {}</fragment>
    </pass>
    <pass><vertex>a</vertex><fragment>b</fragment></pass>
  </technique>
  <technique name="Second"><pass><vertex>v</vertex><fragment>f</fragment></pass></technique>
</effect>
)";

TEST(EffectFile, AGoodFileGivesEveryPart) {
  Graphics::EffectDesc desc;
  std::string error;
  // The parse has to succeed before anything is indexed, so this stops the test and prints the
  // parser's reason.
  ASSERT_TRUE(Graphics::ParseEffectFile(kGood, &desc, &error)) << error;

  // A wrong count stops the test here, as the lines below index up to parameters[4].
  ASSERT_EQ(desc.parameters.size(), 5u);
  const auto& tint = desc.parameters[0];
  EXPECT_EQ(tint.name, "g_Tint");
  EXPECT_EQ(tint.type, ParameterType::kFloat4);
  // The text "0.5, 1 0.25" separates its numbers by a comma and by blanks, and gives three of the
  // four components.
  EXPECT_EQ(tint.value, (std::vector<float>{0.5f, 1.0f, 0.25f, 0.0f})) << "missing values are 0";
  EXPECT_EQ(desc.parameters[1].count, 3u);
  // An array parameter gets room for all its elements even without a value attribute: 3 matrices
  // of 16 floats are 48.
  EXPECT_EQ(desc.parameters[1].value.size(), 48u);
  // Values of all types are kept as floats, so true becomes 1.
  EXPECT_EQ(desc.parameters[2].value, std::vector<float>{1.0f});
  EXPECT_EQ(desc.parameters[3].type, ParameterType::kInt);
  // An int is cut toward zero, not rounded: "2.9" gives 2.
  EXPECT_EQ(desc.parameters[3].value, std::vector<float>{2.0f});
  const Graphics::SamplerSettings& sampler = desc.parameters[4].sampler;
  // The address attribute sets all three axes, and addressv then replaces V alone, which leaves
  // clamp for U and W.
  EXPECT_EQ(sampler.address_u, platform::gpu::kAddressClamp);
  EXPECT_EQ(sampler.address_v, platform::gpu::kAddressMirror);
  EXPECT_EQ(sampler.address_w, platform::gpu::kAddressClamp);
  // The filter attribute covers both minifying and magnifying; the mip filter comes from its own
  // attribute.
  EXPECT_EQ(sampler.min_filter, platform::gpu::kFilterPoint);
  EXPECT_EQ(sampler.mag_filter, platform::gpu::kFilterPoint);
  EXPECT_EQ(sampler.mip_filter, platform::gpu::kFilterNone);
  EXPECT_EQ(sampler.max_anisotropy, 4u);

  // The entity &lt; in the file is decoded, so the shader text holds a plain "<".
  EXPECT_EQ(desc.common, "uniform vec4 g_Tint; // a < b");
  ASSERT_EQ(desc.techniques.size(), 2u);
  const Graphics::EffectTechniqueDesc& first = desc.techniques[0];
  EXPECT_EQ(first.name, "First");
  ASSERT_EQ(first.passes.size(), 2u);
  const Graphics::EffectPassDesc& pass = first.passes[0];
  EXPECT_EQ(pass.name, "Only");
  using State = std::pair<RenderState, uint32_t>;
  // The states keep the order of the file. Values may be names or numbers: the 6 given for
  // DestBlend is the same value as kBlendInvSrcAlpha.
  EXPECT_EQ(pass.states,
            (std::vector<State>{{RenderState::kZEnable, 0},
                                {RenderState::kSrcBlend, platform::gpu::kBlendSrcAlpha},
                                {RenderState::kDestBlend, platform::gpu::kBlendInvSrcAlpha},
                                {RenderState::kCullMode, platform::gpu::kCullNone}}));
  // The pass changes two settings of the texture for itself; the others stay the declared ones.
  ASSERT_EQ(pass.samplers.size(), 1u);
  // A pass refers to the texture by the parameter's name and carries a full set of settings beside
  // it.
  EXPECT_EQ(pass.samplers[0].first, "g_Tex");
  // The pass starts from a copy of the declared settings and replaces only what its element names.
  // Here addressv goes from mirror to wrap and filter from point to linear, while U, the mip
  // filter and the anisotropy come from the parameter.
  const Graphics::SamplerSettings& own = pass.samplers[0].second;
  EXPECT_EQ(own.address_u, platform::gpu::kAddressClamp);
  EXPECT_EQ(own.address_v, platform::gpu::kAddressWrap);
  EXPECT_EQ(own.min_filter, platform::gpu::kFilterLinear);
  EXPECT_EQ(own.mip_filter, platform::gpu::kFilterNone);
  EXPECT_EQ(own.max_anisotropy, 4u);
  EXPECT_EQ(sampler.address_v, platform::gpu::kAddressMirror) << "the parameter keeps its own";
  EXPECT_TRUE(first.passes[1].samplers.empty());
  // CDATA keeps the "<" of the shader code as it is, without an entity.
  EXPECT_EQ(pass.vertex, "void main() { if (1 < 2) gl_Position = vec4(0.0); }");
  EXPECT_EQ(pass.geometry, "layout(points) in;");
  EXPECT_EQ(pass.fragment, "void main() {}");
  EXPECT_EQ(first.passes[1].name, "P1") << "an unnamed pass is named by its position";
  EXPECT_EQ(desc.techniques[1].name, "Second");
}

TEST(EffectFile, BadFilesAreRefusedWithTheReason) {
  // Each text is a complete effect around the piece under test.
  auto wrap = [](const std::string& inside) {
    // The piece goes in front of a valid technique T, so a refusal can only come from the piece
    // itself. Pieces that need a technique of their own call it U; the one that reuses T does so
    // to collide with this one.
    return "<effect>" + inside +
           "<technique name=\"T\"><pass><vertex>v</vertex><fragment>f</fragment></pass></technique>"
           "</effect>";
  };
  struct Case {
    std::string text;
    // Part of the message the parser has to give. An empty string is found in any text, so for
    // such a case only the refusal and a non-empty message count.
    const char* reason;
  };
  // The case cut by substr(0, 60) ends inside an attribute: "<effect>" is 8 characters and the
  // parameter 34, so 18 characters of the technique tag remain, up to the T before its closing
  // quote. The number cases take one value too many, one too large for a float, one that is no
  // number, and counts below and above the accepted range.
  const Case kCases[] = {
      {"", "no <effect> element"},
      {"<shader/>", "not <effect>"},
      {"junk <effect/>", "text before <effect>"},
      {"<effect/>", "no technique"},
      {"<effect><technique name=\"T\"><pass><vertex>v</vertex>", "ends inside"},
      // Cut inside a tag: refused, whatever the reader makes of the broken tail.
      {wrap("<parameter name=\"a\" type=\"float\"/>").substr(0, 60), ""},
      {wrap("<parameter name=\"g-x\" type=\"float\"/>"), "valid name"},
      {wrap("<parameter type=\"float\"/>"), "valid name"},
      {wrap("<parameter name=\"a\" type=\"double\"/>"), "unknown type"},
      {wrap("<parameter name=\"a\" type=\"float\"/><parameter name=\"a\" type=\"int\"/>"),
       "declared twice"},
      {wrap("<parameter name=\"a\" type=\"float2\" value=\"1 2 3\"/>"), "bad value"},
      {wrap("<parameter name=\"a\" type=\"float\" value=\"1e99\"/>"), "bad value"},
      {wrap("<parameter name=\"a\" type=\"float\" value=\"x\"/>"), "bad value"},
      {wrap("<parameter name=\"a\" type=\"float\" count=\"0\"/>"), "bad count"},
      {wrap("<parameter name=\"a\" type=\"float\" count=\"100000\"/>"), "bad count"},
      {wrap("<parameter name=\"t\" type=\"texture\" value=\"1\"/>"), "unknown attribute"},
      {wrap("<parameter name=\"t\" type=\"texture\" filter=\"cubic\"/>"), "bad filter"},
      {wrap("<parameter name=\"a\" type=\"float\" filter=\"point\"/>"), "unknown attribute"},
      {wrap("<parameter name=\"a\" type=\"float\"><x/></parameter>"), "inside <parameter>"},
      {wrap("<shader/>"), "unknown element <shader>"},
      {wrap("<technique "
            "name=\"T\"><pass><vertex>v</vertex><fragment>f</fragment></pass></technique>"),
       "declared twice"},
      {wrap("<technique name=\"U\"/>"), "has no pass"},
      {wrap("<technique name=\"U\"><pass><fragment>f</fragment></pass></technique>"),
       "no vertex source"},
      {wrap("<technique name=\"U\"><pass><vertex>v</vertex></pass></technique>"),
       "no fragment source"},
      {wrap("<technique name=\"U\"><pass><vertex>v</vertex><vertex>w</vertex></pass></technique>"),
       "two <vertex>"},
      {wrap("<technique name=\"U\"><pass><vertex>v<b/></vertex></pass></technique>"),
       "inside <vertex>"},
      {wrap("<technique name=\"U\"><pass><state name=\"Fog\" value=\"1\"/></pass></technique>"),
       "unknown state"},
      {wrap("<technique name=\"U\"><pass><state name=\"CullMode\" "
            "value=\"sideways\"/></pass></technique>"),
       "bad value"},
      {wrap("<technique name=\"U\"><pass><state name=\"ZEnable\" value=\"2\"/></pass></technique>"),
       "bad value"},
      // A pass's own sampling: only of a texture declared above, once, with known settings.
      {wrap("<technique name=\"U\"><pass><sampler parameter=\"t\"/></pass></technique>"),
       "unknown texture \"t\""},
      {wrap("<parameter name=\"a\" type=\"float\"/><technique name=\"U\"><pass><sampler "
            "parameter=\"a\"/></pass></technique>"),
       "unknown texture \"a\""},
      {wrap("<technique name=\"U\"><pass><sampler address=\"clamp\"/></pass></technique>"),
       "unknown texture"},
      {wrap("<parameter name=\"t\" type=\"texture\"/><technique name=\"U\"><pass><sampler "
            "parameter=\"t\"/><sampler parameter=\"t\"/></pass></technique>"),
       "samples t twice"},
      {wrap("<parameter name=\"t\" type=\"texture\"/><technique name=\"U\"><pass><sampler "
            "parameter=\"t\" address=\"tiled\"/></pass></technique>"),
       "bad address"},
      {wrap("<parameter name=\"t\" type=\"texture\"/><technique name=\"U\"><pass><sampler "
            "parameter=\"t\" value=\"1\"/></pass></technique>"),
       "unknown sampler attribute"},
  };
  for (const Case& c : kCases) {
    // Both outputs are new for each case, so a message left by one case cannot satisfy the next.
    Graphics::EffectDesc desc;
    std::string error;
    EXPECT_FALSE(Graphics::ParseEffectFile(c.text, &desc, &error)) << c.text;
    EXPECT_FALSE(error.empty()) << c.text;
    // The reason is searched as a substring, which leaves the parser free to add names or context
    // around it.
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << "\ngave: " << error;
  }
}

// The accepted names and numbers depend on the state: "SrcAlpha" is a value for a blend factor but
// is refused for ZEnable.
TEST(EffectFile, StateValuesByNameOrNumber) {
  struct Case {
    RenderState state;
    const char* text;
    bool ok;
    uint32_t value;
  };
  // Blanks around a number are ignored, as " 2 " shows. Numbers outside the state's range are
  // refused: ColorWriteEnable takes 15, with all four channel bits set, but not 16.
  const Case kCases[] = {
      {RenderState::kSrcBlend, "InvSrcAlpha", true, platform::gpu::kBlendInvSrcAlpha},
      {RenderState::kDestBlend, " 2 ", true, platform::gpu::kBlendOne},
      {RenderState::kDestBlend, "12", false, 0},
      {RenderState::kCullMode, "CCW", true, platform::gpu::kCullCCW},
      {RenderState::kZFunc, "lessequal", true, platform::gpu::kCmpLessEqual},
      {RenderState::kFillMode, "Wireframe", true, platform::gpu::kFillWireframe},
      {RenderState::kBlendOp, "RevSubtract", true, platform::gpu::kBlendOpRevSubtract},
      {RenderState::kAlphaBlendEnable, "True", true, 1},
      {RenderState::kColorWriteEnable, "15", true, 15},
      {RenderState::kColorWriteEnable, "16", false, 0},
      {RenderState::kZEnable, "SrcAlpha", false, 0},
      {RenderState::kZEnable, "-1", false, 0},
  };
  for (const Case& c : kCases) {
    uint32_t value = 0;
    EXPECT_EQ(Graphics::ParseRenderStateValue(c.state, c.text, &value), c.ok) << c.text;
    // The value is compared only where the text is accepted; what a refused text leaves in it is
    // not pinned down.
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

// A file that cannot be opened gives an empty string. ParseEffectFile then refuses it with "no
// <effect> element", so the caller still fails with a message.
std::string ReadContent(const std::string& name) {
  std::ifstream in(std::string(ZANTHELO_CONTENT_DIR) + "/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The names the effect classes look up, all of which the uber effect must have.
TEST(ShippedEffects, TheUberEffectHasEveryNameTheDrawPathsLookUp) {
  Graphics::EffectDesc desc;
  std::string error;
  ASSERT_TRUE(Graphics::ParseEffectFile(ReadContent(Graphics::kUberEffectFile), &desc, &error))
      << error;
  // Collecting the names in a set makes the lookups below independent of the file's order, and
  // count is then 0 or 1.
  std::set<std::string> techniques;
  for (const auto& technique : desc.techniques) techniques.insert(technique.name);
  for (const char* name :
       {"RenderSkinned", "RenderStatic", "RenderStaticLM", "RenderSkinnedRefRaf",
        "RenderStaticRefRaf", "Render2D", "Particles", "RenderColor", "RenderBlob"}) {
    // EXPECT rather than ASSERT, so one run lists all the names that are absent.
    EXPECT_EQ(techniques.count(name), 1u) << name;
  }
  std::set<std::string> parameters;
  for (const auto& parameter : desc.parameters) parameters.insert(parameter.name);
  for (const char* name :
       {"g_WVPXf",        "g_WorldXf",         "g_TexDiffuse",      "g_TexNormalMap",
        "g_TexLightMap",  "g_TexRefRaf",       "g_TintColor",       "g_FakeHDR",
        "g_BoneCount",    "g_BoneMatrixArray", "g_LMFactor",        "g_Opacity",
        "g_Selected",     "g_Reflectance",     "g_CubeReflection",  "g_CamPos",
        "g_LightAmbient", "g_LightDiffuse",    "g_LightSpecular",   "g_LightDir",
        "g_ColorOnly",    "g_GUI3D",           "g_GUICameraMatrix", "g_GUIWVP",
        "g_GUITopLeft",   "g_GUIBottomRight",  "g_GUIDepth",        "g_GUIRHWScale"}) {
    EXPECT_EQ(parameters.count(name), 1u) << name;
  }
  // Nothing writes the lights or the lightmap factor, so the file must give them values.
  for (const auto& parameter : desc.parameters) {
    // A parameter that is not in the file would be passed over here, but these four names are also
    // in the list above, which reports them.
    if (parameter.name == "g_LightDiffuse" || parameter.name == "g_LightSpecular" ||
        parameter.name == "g_LightDir" || parameter.name == "g_LMFactor") {
      bool any = false;
      // One component other than zero is enough: a direction or a colour may well have zeros among
      // its values.
      for (float value : parameter.value) any = any || value != 0.0f;
      EXPECT_TRUE(any) << parameter.name;
    }
  }
  // Render2D draws over the scene: no depth, alpha blended.
  for (const auto& technique : desc.techniques) {
    // Without a Render2D technique the loop checks nothing; the technique list above catches that
    // case.
    if (technique.name != "Render2D") continue;
    // The first pass exists, because the parser refuses a technique without one.
    const auto& states = technique.passes[0].states;
    using State = std::pair<RenderState, uint32_t>;
    // State and value are searched as a pair, so their place among the other states does not
    // matter.
    EXPECT_NE(std::find(states.begin(), states.end(), State{RenderState::kZEnable, 0}),
              states.end());
    EXPECT_NE(std::find(states.begin(), states.end(), State{RenderState::kAlphaBlendEnable, 1}),
              states.end());
  }
}

// --- A missing or broken uber effect ends the game -----------------------------------------------

class BrokenUberEffect : public ::testing::Test {
 protected:
  // The shader path is resolved from the working folder, so the test moves into an empty folder of
  // its own. The process id in its name keeps test processes running side by side apart. The
  // Shaders folder is made here because an ofstream creates no folders. TearDown leaves the
  // environment variable set.
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("zanthelo-uber-" + std::to_string(getpid()));
    fs::create_directories(dir_ / "res-pc/Shaders");
    previous_ = fs::current_path();
    fs::current_path(dir_);
    setenv("ZANTHELO_NO_DIALOGS", "1", 1);
  }
  void TearDown() override {
    // Going back comes first: otherwise the process would stand in a deleted folder, where asking
    // for the current path fails.
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }

  fs::path dir_;
  fs::path previous_;
};

TEST_F(BrokenUberEffect, AMissingFileIsAGameError) {
  // EXPECT_EXIT runs the load in a child process, so its exit does not end the test run, and
  // matches the pattern against the child's stderr. A null device is enough because the child ends
  // over the file.
  EXPECT_EXIT(Graphics::LoadUberEffect(nullptr), testing::ExitedWithCode(1),
              "Game Error!.*UberGraphicsDevice.fxo: it is missing");
}

TEST_F(BrokenUberEffect, AFileThatDoesNotCompileIsAGameErrorWithTheReason) {
  // The stream is a temporary, closed at the end of this statement, so the text is on disk before
  // the child reads it. The technique has no pass, which the parser refuses.
  std::ofstream(dir_ / Graphics::kUberEffectFile) << "<effect><technique name=\"T\"/></effect>";
  // The pattern fixes the order of the output: first the compiler box, then the game error with
  // the file and the reason. The (.|\n)* parts let it match across line breaks.
  EXPECT_EXIT(Graphics::LoadUberEffect(nullptr), testing::ExitedWithCode(1),
              "SHADER COMPILER ERROR(.|\n)*Game Error!.*UberGraphicsDevice.fxo(.|\n)*technique T "
              "has no pass");
}

}  // namespace
