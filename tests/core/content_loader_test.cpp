/*
 * Exercises Content::ContentLoader with a fake asset that records each creation and unload in one
 * global ledger, so a test can tell a cache hit from a fresh load. Tests steer the fake through
 * the same ledger: paths in missing fail to load, paths in refuse fail to unload, and slow_ms
 * stretches creation so that threads overlap. The fixture empties the ledger around each test,
 * since it outlives them all. PurgeIdle is given its ticks as plain numbers, so the idle tests
 * need no waiting.
 */
#include "core/content_loader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "platform/clock.h"

namespace {

// What the fake assets saw, shared by every test.
struct Ledger {
  // The fake takes this lock for each access, as loads may run on several threads; the tests touch
  // the fields directly only while no other thread is loading.
  std::mutex mutex;
  std::vector<std::string> created;   // paths, in order
  std::set<std::string> missing;      // paths that fail to load
  std::set<std::string> refuse;       // paths whose unload fails
  std::vector<std::string> unloaded;  // paths, in order
  int slow_ms = 0;                    // delay inside Create, to make racing loads overlap
};
Ledger g_ledger;

// A counting asset with the members the loader's default traits use.
class FakeAsset {
 public:
  explicit FakeAsset(std::string path) : path_(std::move(path)) {}

  static std::shared_ptr<FakeAsset> FromFileForLoader(const std::string& path) {
    int delay;
    {
      std::lock_guard lock(g_ledger.mutex);
      // Recorded before the missing check, so a failed attempt counts as well: two failures and
      // one success leave three entries.
      g_ledger.created.push_back(path);
      if (g_ledger.missing.count(path) != 0) return nullptr;
      delay = g_ledger.slow_ms;
    }
    // The sleep comes after the lock is released; under it, racing creations would run one after
    // another and never overlap.
    if (delay > 0) platform::SleepMilliseconds(static_cast<uint32_t>(delay));
    return std::make_shared<FakeAsset>(path);
  }
  void SetState(int state) { state_ = state; }
  bool Unload() {
    std::lock_guard lock(g_ledger.mutex);
    // A refusal returns before the path is recorded, so unloaded lists only what really went.
    if (g_ledger.refuse.count(path_) != 0) return false;
    g_ledger.unloaded.push_back(path_);
    return true;
  }
  uint32_t IdleSince() const { return idle_since_; }
  void SetIdleSince(uint32_t tick) { idle_since_ = tick; }

  const std::string& path() const { return path_; }
  int state() const { return state_; }

 private:
  std::string path_;
  int state_ = 0;
  uint32_t idle_since_ = 0;
};

using Loader = Content::ContentLoader<FakeAsset>;

class ContentLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    std::lock_guard lock(g_ledger.mutex);
    g_ledger.created.clear();
    g_ledger.missing.clear();
    g_ledger.refuse.clear();
    g_ledger.unloaded.clear();
    g_ledger.slow_ms = 0;
  }
  // Returns a copy taken under the lock, so a test can keep a count while later loads append to
  // the original.
  static std::vector<std::string> Created() {
    std::lock_guard lock(g_ledger.mutex);
    return g_ledger.created;
  }
};

TEST_F(ContentLoaderTest, NamesDifferingInCaseOrSeparatorShareOneEntry) {
  Loader loader("res-common/sounds/");
  auto first = loader.Load("Menu\\Click.WAV");
  auto second = loader.Load("menu/click.wav");
  ASSERT_TRUE(first);
  EXPECT_EQ(first, second);
  // The fake starts at state 0, so the 2 was set by the loader.
  EXPECT_EQ(first->state(), 2);
  EXPECT_EQ(Created(), std::vector<std::string>{"res-common/sounds/menu/click.wav"});
  // Only case and backslashes are folded: "//" is a different key.
  auto doubled = loader.Load("menu//click.wav");
  EXPECT_NE(doubled, first);
  EXPECT_EQ(loader.Size(), 2u);
  // Folding touches ASCII letters only: A, B and X are lowered while Ç keeps its case.
  EXPECT_EQ(Content::ContentKey("A\\B//Ç.X"), "a/b//Ç.x");
}

TEST_F(ContentLoaderTest, AFailedLoadIsReportedEachTimeAndNeverCached) {
  Loader loader("textures/");
  // The folded path is listed here, because the loader lowers Gone.DDS before it asks the fake.
  g_ledger.missing.insert("textures/gone.dds");
  const std::string line =
      "[ERROR][CONTENTLOADER::Load] Could not load file: [SHORT: "
      "gone.dds][LONG:textures/gone.dds]\n";
  for (int attempt = 0; attempt < 2; ++attempt) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(loader.Load("Gone.DDS"), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), line);
  }
  EXPECT_EQ(loader.Size(), 0u);
  g_ledger.missing.clear();
  EXPECT_TRUE(loader.Load("gone.dds"));
  EXPECT_EQ(Created().size(), 3u);
}

TEST_F(ContentLoaderTest, NamesLeadingOutOfTheRootAreNeverLoaded) {
  Loader loader("res-pc/textures/");
  for (const char* name : {"../../../../etc/passwd", "..\\..\\secret.dds", "/etc/passwd",
                           "C:\\boot.ini", "sub/../../x.dds", "music/C:\\windows\\win.ini"}) {
    EXPECT_EQ(loader.Load(name), nullptr) << name;
  }
  // The message is evaluated only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(Created().empty()) << Created().front();
  EXPECT_TRUE(loader.Load("sub/./x.dds"));
  EXPECT_EQ(Created(), std::vector<std::string>{"res-pc/textures/sub/./x.dds"});
}

TEST_F(ContentLoaderTest, UnloadAllThatFailsPartWayKeepsOnlyWhatWasNotUnloaded) {
  Loader loader("");
  for (const char* name : {"a", "b", "c", "d"}) ASSERT_NE(loader.Load(name), nullptr) << name;
  g_ledger.refuse.insert("c");
  EXPECT_FALSE(loader.UnloadAll());
  // Whatever was unloaded before the refusal has left the cache; the rest is still there.
  std::vector<std::string> unloaded = g_ledger.unloaded;
  // The expected size comes from the ledger, because how many of a, b and d go before c refuses
  // depends on the order in which the loader visits them.
  EXPECT_EQ(loader.Size(), 4u - unloaded.size());
  for (const std::string& name : unloaded) {
    size_t before = Created().size();
    EXPECT_NE(loader.Load(name), nullptr) << name;
    EXPECT_EQ(Created().size(), before + 1) << name << " was still cached after its unload";
  }
  g_ledger.refuse.clear();
  EXPECT_TRUE(loader.UnloadAll());
  EXPECT_EQ(loader.Size(), 0u);
  EXPECT_TRUE(loader.UnloadAll());
}

TEST_F(ContentLoaderTest, PurgeDropsAssetsIdleForTwentySecondsAcrossTheTickWrap) {
  struct Case {
    const char* what;
    uint32_t first;
  };
  // From 0xFFFFF000 the tick passes zero after 4096 steps, so 20000 later it reads 15904. Unsigned
  // subtraction still gives an age of 20000, where comparing the ticks would not.
  const Case cases[] = {{"plain", 1000u}, {"across the wrap", 0xFFFFF000u}};
  for (const Case& c : cases) {
    Loader loader("");
    auto held = loader.Load("held");
    ASSERT_NE(loader.Load("idle"), nullptr);
    // The ledger still holds the previous case's unloads, and the list is compared whole below.
    g_ledger.unloaded.clear();

    // The first purge only starts the count for the idle asset: 19999 ticks later it stays, at
    // 20000 it goes.
    EXPECT_TRUE(loader.PurgeIdle(c.first));
    EXPECT_TRUE(loader.PurgeIdle(c.first + 19999u));
    EXPECT_EQ(loader.Size(), 2u) << c.what;
    EXPECT_TRUE(loader.PurgeIdle(c.first + 20000u));
    EXPECT_EQ(g_ledger.unloaded, std::vector<std::string>{"idle"}) << c.what;
    EXPECT_EQ(loader.Size(), 1u) << c.what;

    // Released now: the count starts at the first purge that sees it so.
    held.reset();
    // Here the count for held starts. The reload makes the purge at +50000 pass over it, though
    // 20000 ticks have gone by, and the count starts again at +60000.
    EXPECT_TRUE(loader.PurgeIdle(c.first + 30000u));
    auto again = loader.Load("held");  // held again resets the count
    EXPECT_TRUE(loader.PurgeIdle(c.first + 50000u));
    again.reset();
    EXPECT_TRUE(loader.PurgeIdle(c.first + 60000u));
    EXPECT_TRUE(loader.PurgeIdle(c.first + 79999u));
    EXPECT_EQ(loader.Size(), 1u) << c.what;
    EXPECT_TRUE(loader.PurgeIdle(c.first + 80000u));
    EXPECT_EQ(loader.Size(), 0u) << c.what;
  }
}

TEST_F(ContentLoaderTest, APurgeWhoseUnloadFailsKeepsTheEntry) {
  Loader loader("");
  ASSERT_NE(loader.Load("stuck"), nullptr);
  g_ledger.refuse.insert("stuck");
  EXPECT_TRUE(loader.PurgeIdle(5));
  // Tick 20005 is exactly 20000 after the first purge, so the unload is tried and refused. The
  // refusal does not restart the count, and tick 20006 succeeds at once.
  EXPECT_FALSE(loader.PurgeIdle(20005));
  EXPECT_EQ(loader.Size(), 1u);
  g_ledger.refuse.clear();
  EXPECT_TRUE(loader.PurgeIdle(20006));
  EXPECT_EQ(loader.Size(), 0u);
}

TEST_F(ContentLoaderTest, ThreadsLoadingOneNameGetOneObject) {
  Loader loader("models/");
  g_ledger.slow_ms = 20;
  constexpr int kThreads = 8;
  std::vector<std::shared_ptr<FakeAsset>> results(kThreads);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      // Each thread waits until all eight have arrived, so the loads start together.
      ++ready;
      while (ready.load() < kThreads) std::this_thread::yield();
      results[i] = loader.Load(i % 2 ? "Board.POD" : "board.pod");
    });
  }
  for (auto& thread : threads) thread.join();
  ASSERT_TRUE(results[0]);
  for (const auto& result : results) EXPECT_EQ(result, results[0]);
  EXPECT_EQ(loader.Size(), 1u);
  // Racing threads may create more than one object; what matters is that all are given the same
  // one and a single entry stays.
  EXPECT_GE(Created().size(), 1u);
}

TEST_F(ContentLoaderTest, ALoaderLeavesEveryServiceSlotThatHoldsIt) {
  // Slots as a layer declares them for its loaders.
  Services::WhenEmpty<Content::ContentLoader<FakeAsset>> effect_slot;
  Services::WhenEmpty<Content::ContentLoader<FakeAsset>> voice_slot;
  Content::ContentLoader<FakeAsset> other("");
  {
    // This loader dies at the end of the inner scope while both slots still name it.
    Content::ContentLoader<FakeAsset> effects("sounds/");
    effect_slot.Register(&effects);
    voice_slot.Register(&effects);
    EXPECT_TRUE(effects.Load("click.wav"));
  }
  EXPECT_EQ(effect_slot.Get(), nullptr);
  EXPECT_EQ(voice_slot.Get(), nullptr);
  effect_slot.Register(&other);
  EXPECT_EQ(effect_slot.Get(), &other);
}

}  // namespace
