// Cost of one frame's scene passes over a board-sized scene: update, cull and a pick.

#include <benchmark/benchmark.h>

#include <memory>
#include <optional>

#include "scene/scene.h"

namespace {

// Stands in for a real model with just bounds and a clip rate. Its SetEffect and Draw are empty,
// so the benchmarks time the scene's own work.
class BenchModel : public sg::ModelInterface {
 public:
  explicit BenchModel(bool animated) {
    const Math::Vec3 points[] = {{-0.4f, -0.4f, -0.4f}, {0.4f, 0.4f, 0.4f}};
    bounds_.box = Math::BoxFromPoints(points, 2);
    bounds_.box_min = points[0];
    bounds_.box_max = points[1];
    // The radius of 0.7 just encloses the box, whose corners lie 0.4 * sqrt(3), about 0.693, from
    // the centre.
    bounds_.sphere = {{0, 0, 0}, 0.7f};
    if (animated) {
      // One entry for each of the clip's 60 frames, matching clip_end in BuildScene. All are
      // equal, so the bounds don't change as the clip plays.
      bounds_.frames.resize(60);
      for (auto& f : bounds_.frames) f = {bounds_.box, bounds_.sphere};
      fps_ = 30.0f;
    }
  }
  const sg::ModelBounds& Bounds() const override { return bounds_; }
  std::optional<float> ClipFramesPerSecond() const override { return fps_; }
  void SetEffect(sg::ModelEffect*) override {}
  void Draw(sg::Camera&, const Math::Matrix4&, float,
            const std::shared_ptr<sg::Material>&) override {}

 private:
  sg::ModelBounds bounds_;
  // Empty for a model that isn't animated.
  std::optional<float> fps_;
};

// 500 model nodes: an 8 x 8 board of animated jewels repeated in layers, half of them behind
// the camera, every tenth a pickable cell.
std::unique_ptr<sg::Scene> BuildScene() {
  auto scene = std::make_unique<sg::Scene>();
  scene->root = std::make_shared<sg::Group>("root");
  auto camera = std::make_shared<sg::Camera>();
  camera->LookAt({3.5f, -12.0f, 9.0f}, {3.5f, 0.0f, 3.5f});
  camera->SetPerspective(45.0f, 4.0f / 3.0f);
  scene->SetCamera(camera);
  // The camera is the scene's current one and also a child of the root, so it is part of the tree
  // that Update is given.
  scene->root->AddChild(camera);
  // All 500 nodes share these two models; only the nodes themselves are separate.
  auto jewel = std::make_shared<BenchModel>(true);
  auto cell = std::make_shared<BenchModel>(false);
  auto board = std::make_shared<sg::Group>("board");
  scene->root->AddChild(board);
  for (int i = 0; i < 500; ++i) {
    bool is_cell = i % 10 == 0;
    auto node = std::make_shared<sg::ModelNode>(is_cell ? cell : jewel);
    // Eight columns, eight rows, then a new layer every 64 nodes. Node 75 gets x = 3, z = 1 and,
    // in layer 1, y = -30. Layers 1, 3, 5 and the partial layer 7 put 244 of the 500 nodes behind
    // the camera, which stands at y = -12 and looks towards y = 0.
    float x = static_cast<float>(i % 8);
    float z = static_cast<float>((i / 8) % 8);
    float y = (i / 64) % 2 == 0 ? 0.0f : -30.0f;  // odd layers behind the camera
    node->local = Math::Translation(x, y, z);
    node->play_mode = sg::ModelNode::kLoop;
    node->clip_first = 0;
    node->clip_end = 60;
    // Spreads the starting frames over the clip, so the nodes don't all wrap round at the same
    // update.
    node->frame = static_cast<float>(i % 60);
    // The 50 cells form group 2 and the jewels group 1, which keeps the two kinds apart for
    // picking.
    node->pick_group = is_cell ? 2 : 1;
    board->AddChild(node);
  }
  return scene;
}

void BM_SceneUpdate(benchmark::State& state) {
  auto scene = BuildScene();
  // The scene moves on from pass to pass. At 30 frames a second a 60-frame clip lasts two seconds,
  // so it loops about every 120 updates.
  for (auto _ : state) scene->Update(1.0f / 60.0f);
}
BENCHMARK(BM_SceneUpdate);

void BM_SceneCull(benchmark::State& state) {
  auto scene = BuildScene();
  // One update outside the timing, so culling starts from a scene that has been updated, as it
  // does in BM_SceneFrame.
  scene->Update(1.0f / 60.0f);
  for (auto _ : state) {
    scene->GetCamera()->changed = true;  // as after every update
    scene->Cull();
    benchmark::DoNotOptimize(scene->GetRenderLists().models.data());
  }
}
BENCHMARK(BM_SceneCull);

void BM_ScenePick(benchmark::State& state) {
  auto scene = BuildScene();
  scene->Update(1.0f / 60.0f);
  sg::PickResult result;
  for (auto _ : state) benchmark::DoNotOptimize(scene->Pick(500.0f, 380.0f, 24.0f, 24.0f, result));
}
BENCHMARK(BM_ScenePick);

void BM_SceneFrame(benchmark::State& state) {
  auto scene = BuildScene();
  sg::PickResult result;
  for (auto _ : state) {
    // Update comes first so that culling and picking both work on this frame's state. The changed
    // flag isn't set by hand here, unlike in BM_SceneCull.
    scene->Update(1.0f / 60.0f);
    scene->Cull();
    benchmark::DoNotOptimize(scene->Pick(500.0f, 380.0f, 24.0f, 24.0f, result));
  }
  state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(BM_SceneFrame);

}  // namespace
