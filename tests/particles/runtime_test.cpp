/*
 * Steps particle systems one Update at a time and checks what each step leaves behind: live
 * counts, emitter lists, flags and positions. Most tests bind an effect, written inline as XML or
 * loaded by fixture name, to a BoundSystem and drive it from there. CountsOverSteps advances the
 * system as it records, so a later call to it or to Update continues from the step reached. The
 * test of slot removals works on a ParticleList without a system. The debug sink that one test
 * installs outlives that test's objects unless it is cleared, so the test sets it back to null.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "particle_fixtures.h"
#include "particles/emitter_runtime.h"
#include "platform/debug_output.h"

namespace {

using Particles::CEmitter;
using Particles::CParticlesEmitter;
using particles_test::BoundSystem;
using particles_test::FromFixture;
using particles_test::FromSource;

// The cast needs times to be zero or more, since a negative number would become a huge size.
// Parentheses pick the count-and-value constructor; braces would ask for a list of elements.
std::vector<int32_t> Repeat(int32_t value, int times) {
  return std::vector<int32_t>(static_cast<size_t>(times), value);
}

// Puts the parts end to end in the order given. Join({Repeat(5, 21), {0}}) has 22 entries, one for
// each step asked of CountsOverSteps.
std::vector<int32_t> Join(std::initializer_list<std::vector<int32_t>> parts) {
  std::vector<int32_t> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST(EmitterCycle, ABurstAgesToDeathAndFinishesTheSystem) {
  BoundSystem s(FromFixture("burst"));
  ASSERT_EQ(s.system.emitters.size(), 1u);
  // Five at step 0; they live 21 steps (ages 0 to 20) and die at the 22nd.
  EXPECT_EQ(s.CountsOverSteps(22), Join({Repeat(5, 21), {0}}));
  EXPECT_FALSE(s.system.Update(true));
  EXPECT_FALSE(s.system.Update(true));  // a finished root emitter stays and keeps reporting
  EXPECT_EQ(s.system.emitters.size(), 1u);
}

TEST(EmitterCycle, AHalfRateEmitsEverySecondStepFromTheSecond) {
  BoundSystem s(FromFixture("steady"));
  // Half a particle per step adds up to a whole one at step 1, then again at every second step.
  // These are live counts, so a birth and a death in the same step would leave the number
  // unchanged.
  EXPECT_EQ(s.CountsOverSteps(13), (std::vector<int32_t>{0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 5, 5}));
}

TEST(EmitterCycle, RepeatedCyclesPauseBetweenThemAndEnd) {
  BoundSystem s(FromFixture("cycles"));
  // A cycle of steps 0, 1, 2 with the burst at 0; the step ending a cycle neither emits nor
  // moves anything, two more steps only age particles, then the next cycle starts.
  const std::vector<int32_t> cycle{3, 3, 0};
  // Three cycles of 3 steps and two pauses of 3 make the 15 steps below. The 16th Update already
  // returns false, so no pause follows the last cycle.
  const std::vector<int32_t> pause{0, 0, 0};
  EXPECT_EQ(s.CountsOverSteps(15), Join({cycle, pause, cycle, pause, cycle}));
  EXPECT_FALSE(s.system.Update(true));
}

TEST(EmitterCycle, RepeatModesAndCounts) {
  // In mode 1 the count sets the number of cycles, with 0 treated as 1. Modes 0 and 7 run a single
  // cycle although their count is 5.
  struct Case {
    int32_t mode, count, cycles;
  } cases[] = {{1, 3, 3}, {1, 1, 1}, {1, 0, 1}, {0, 5, 1}, {7, 5, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + " count " + std::to_string(c.count));
    BoundSystem s(FromSource(
        "<effect><emitter cycleSteps='1' shape='3'>"
        "<param name='emissionRate' base='1' noVariation='1'/>"
        "<param name='lifeScale' base='1' noVariation='1'/></emitter>"
        "<particle lifeSteps='0'/>"  // no particle is made: only the cycles are counted
        "<entry emiterIndex='0' particleIndex='0' repeatMode='" +
        std::to_string(c.mode) + "' repeatCount='" + std::to_string(c.count) + "'/></effect>"));
    // The call that returns false is not counted: mode 1 with count 3 gives 3 cycles of 2 steps,
    // so 6 true results and a false seventh. The limit of 100 keeps a system that never ends from
    // hanging the test.
    int steps = 0;
    while (s.system.Update(true) && steps < 100) ++steps;
    // Steps 0 and 1 of each cycle; without a pause a cycle starts at the step that wraps.
    EXPECT_EQ(steps, 2 * c.cycles);
  }
}

TEST(EmitterCycle, RepeatingForeverLoopsAndNeverFinishes) {
  BoundSystem s(FromFixture("point"));
  EXPECT_TRUE(s.system.flags & CParticlesEmitter::kLooping);
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(s.system.Update(true));
  // The cycle count runs up to the limit and carries on from 1.
  CEmitter& e = s.system.emitters[0];
  // Puts the emitter on the last step of a cycle, one count below the limit, so that the next
  // Update wraps and has to choose between the limit and 1.
  e.cycleCount = Particles::kRepeatForever - 1;
  e.step = e.cycleLength;
  ASSERT_TRUE(s.system.Update(true));
  EXPECT_EQ(e.cycleCount, 1);
}

TEST(EmitterCycle, AStartDelayHoldsTheEmitterBackButNotItsParticles) {
  BoundSystem s(
      FromSource("<effect><emitter cycleSteps='4' shape='3'>"
                 "<param name='emissionRate' base='2' noVariation='1'/>"
                 "<param name='lifeScale' base='1' noVariation='1'/></emitter>"
                 "<particle lifeSteps='50'/>"
                 "<entry emiterIndex='0' particleIndex='0' startDelay='1'/></effect>"));
  // The delay is turned into steps: 1 becomes 30, so steps 0 to 29 emit nothing and step 30 brings
  // the first two particles. The delay of 0.1 in EmittersThatStartLaterWaitAgain becomes 3 steps.
  EXPECT_EQ(s.system.emitters[0].startStep, 30);
  EXPECT_EQ(s.CountsOverSteps(31), Join({Repeat(0, 30), {2}}));
}

TEST(EmitterMotion, ThePathContinuesAtEachWrapUnlessTheAxisMayNotDrift) {
  for (bool no_drift : {false, true}) {
    SCOPED_TRACE(no_drift ? "no drift in z" : "drifting");
    BoundSystem s(FromSource(
        std::string("<effect><emitter cycleSteps='10' shape='3' motionFlags='") +
        (no_drift ? "0x400" : "0") +
        "'><param name='positionZ' noVariation='1' "
        "baseSamples='0 0.2 0.4 0.6 0.8 1 1.2 1.4 1.6 1.8 2'/></emitter>"
        "<particle/><entry emiterIndex='0' particleIndex='0' repeatMode='2'/></effect>"));
    std::vector<float> heights;
    for (int i = 0; i < 24; ++i) {
      s.system.Update(true);
      heights.push_back(s.system.emitters[0].position.z);
    }
    // A cycle takes 11 updates, steps 0 to 10, and z rises by 0.2 from one step to the next. The
    // wraps fall on indices 11 and 22. When drifting, each new cycle starts from the height
    // reached, so index 12 gives 2 + 0.2 and index 22 gives 2 + 2; with flag 0x400 z starts from 0
    // again.
    EXPECT_FLOAT_EQ(heights[10], 2.0f);                    // motion step 10
    EXPECT_FLOAT_EQ(heights[11], no_drift ? 0.0f : 2.0f);  // wrapped to step 0
    EXPECT_FLOAT_EQ(heights[12], no_drift ? 0.2f : 2.2f);
    EXPECT_FLOAT_EQ(heights[22], no_drift ? 0.0f : 4.0f);
  }
}

// Of the six entries only the first makes emitters, one for each of its four position names. The
// others are left out: a child-only entry, an excluded one, one without a particle index, and two
// whose indices lie outside the single emitter record and the single particle record.
TEST(EmitterBinding, EntriesBecomeEmittersByPositionAndRootRules) {
  BoundSystem s(
      FromSource("<effect><emitter coordMode='3' cycleSteps='3'>"
                 "<positionNames value='a'/><positionNames value='b'/><positionNames value='c'/>"
                 "<positionNames value='d'/></emitter><particle/>"
                 "<entry name='four' emiterIndex='0' particleIndex='0'/>"
                 "<entry name='child only' emiterIndex='0' particleIndex='0' childOnly='1'/>"
                 "<entry name='excluded' emiterIndex='0' particleIndex='0' excluded='1'/>"
                 "<entry name='no particles' emiterIndex='0'/>"
                 "<entry name='outside' emiterIndex='3' particleIndex='0'/>"
                 "<entry name='outside too' emiterIndex='0' particleIndex='9'/></effect>"));
  // This has to be an ASSERT: the loop below indexes four emitters and would read past the end of
  // a shorter list.
  ASSERT_EQ(s.system.emitters.size(), 4u);
  for (int d = 0; d < 4; ++d) {
    EXPECT_EQ(s.system.emitters[d].positionIndex, d);
    EXPECT_EQ(s.system.emitters[d].entryIndex, 0);
  }
  // Same place, different random values.
  EXPECT_NE(s.system.emitters[0].randomSlots[0], s.system.emitters[1].randomSlots[0]);
  // No result is checked here; the emitters only have to run past the end of their 3-step cycle
  // without crashing.
  for (int i = 0; i < 10; ++i) s.system.Update(true);
}

TEST(EmitterBinding, WithoutARootEntryTheFirstStepReportsTheEnd) {
  BoundSystem empty(FromSource("<effect><emitter/><particle/></effect>"));
  EXPECT_FALSE(empty.system.Update(true));
  // Binding a null effect has to give the same result as an effect without entries: the end is
  // reported at once.
  BoundSystem none(nullptr);
  EXPECT_FALSE(none.system.Update(true));
}

TEST(EmitterBinding, AFrozenEntryEmitsOnceAndHoldsTheSystemStill) {
  BoundSystem s(
      FromSource("<effect><emitter cycleSteps='5' shape='3'>"
                 "<param name='emissionRate' base='3' noVariation='1'/>"
                 "<param name='lifeScale' base='1' noVariation='1'/></emitter>"
                 "<particle lifeSteps='2'/>"
                 "<entry emiterIndex='0' particleIndex='0' freeze='1'/></effect>"));
  // Binding leaves the system unfrozen because the entry still has its 3 particles to emit. With a
  // rate of 0, as in the next test, the flag is set at once.
  EXPECT_FALSE(s.system.flags & CParticlesEmitter::kFrozen);
  EXPECT_TRUE(s.system.Update(true));  // the burst
  EXPECT_TRUE(s.system.Update(true));  // the only emitter is frozen with particles
  EXPECT_TRUE(s.system.flags & CParticlesEmitter::kFrozen);
  // With lifeSteps 2 the particles would die long before these 50 steps are over if they still
  // aged.
  for (int i = 0; i < 50; ++i) EXPECT_TRUE(s.system.Update(true));
  // Nothing ages while frozen: the particles that lived one step are still there.
  EXPECT_EQ(s.system.LiveParticles(), 3);
  // A new particle has age -1, so 0 means that it aged in one step only, the one that emitted it.
  EXPECT_EQ(s.First()->age, 0);
}

TEST(EmitterBinding, AFrozenEntryWithoutARateFreezesTheSystemAtBinding) {
  BoundSystem s(
      FromSource("<effect><emitter><param name='emissionRate' base='0' noVariation='1'/></emitter>"
                 "<particle/><entry emiterIndex='0' particleIndex='0' freeze='1'/></effect>"));
  // With nothing to emit there is no first step to wait for, so the flag is set before any Update.
  // Update still returns true: a frozen system does not report an end.
  EXPECT_TRUE(s.system.flags & CParticlesEmitter::kFrozen);
  EXPECT_TRUE(s.system.Update(true));
}

// An entry that spawns child emitters by name, with the children given in the test.
std::string ParentWith(const std::string& children, const std::string& more_entries) {
  // Both arguments go in unescaped, so they must be well-formed elements. The parent stays entry 0
  // because more_entries follows it. Entries that also use emiterIndex 0 share the parent's cycle,
  // rate and two positions.
  return "<effect><emitter cycleSteps='2' shape='3' coordMode='2'>"
         "<param name='emissionRate' base='1' noVariation='1'/>"
         "<param name='lifeScale' base='1' noVariation='1'/>"
         "<positionNames value='x'/><positionNames value='y'/></emitter>"
         "<particle lifeSteps='5'/>"
         "<entry name='Parent' emiterIndex='0' emitsEmitters='1'>" +
         children + "</entry>" + more_entries + "</effect>";
}

TEST(ChildEmitters, ChildrenByNameWithoutLoops) {
  struct Case {
    const char* what;
    std::string children;
    std::string entries;
    // How many children each parent emitter makes in one step. A name that leads back to the
    // parent, directly or through another emitter entry, makes none, and neither does one that is
    // unknown or points outside the records.
    size_t children_made;
  } cases[] = {
      {"a particle entry, any letter case", "<childNames value='SPARKS'/>",
       "<entry name='sparks' emiterIndex='0' particleIndex='0' childOnly='1'/>", 1},
      {"itself", "<childNames value='parent'/>", "", 0},
      {"an unknown name", "<childNames value='nobody'/>", "", 0},
      {"an emitter entry naming the parent", "<childNames value='back'/>",
       "<entry name='back' emiterIndex='0' emitsEmitters='1' childOnly='1'>"
       "<childNames value='Parent'/></entry>",
       0},
      {"a child pointing outside the records", "<childNames value='broken'/>",
       "<entry name='broken' emiterIndex='0' particleIndex='4' childOnly='1'/>", 0},
      {"two children", "<childNames value='a'/><childNames value='b'/>",
       "<entry name='a' emiterIndex='0' particleIndex='0' childOnly='1'/>"
       "<entry name='b' emiterIndex='0' particleIndex='0' childOnly='1'/>",
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BoundSystem s(FromSource(ParentWith(c.children, c.entries)));
    // The parent's entry names two positions: two emitters.
    ASSERT_EQ(s.system.emitters.size(), 2u);
    s.system.Update(true);
    // At a rate of 1 both parents emit once in this step, and each emission makes one emitter per
    // usable child name: two children give 2 + 2 * 2 = 6.
    EXPECT_EQ(s.system.emitters.size(), 2 + 2 * c.children_made);
    // New emitters go behind the two parents, so the children start at index 2.
    for (size_t i = 2; i < s.system.emitters.size(); ++i)
      EXPECT_TRUE(s.system.emitters[i].flags & CEmitter::kChild);
  }
}

TEST(ChildEmitters, FinishedChildrenLeaveAndTheirSiblingsKeepWhatTheyOwn) {
  BoundSystem s(FromSource(
      ParentWith("<childNames value='kid'/>",
                 "<entry name='kid' emiterIndex='0' particleIndex='0' childOnly='1'/>")));
  size_t most = 0;
  // Forty steps outlast the parents' 2-step cycle, the same cycle in the children made during it,
  // and the 5-step lives of the last particles. The two parents remain because finished root
  // emitters are kept.
  for (int i = 0; i < 40; ++i) {
    s.system.Update(true);
    most = std::max(most, s.system.emitters.size());
    for (const CEmitter& e : s.system.emitters) {
      if (e.flags & CEmitter::kChild) {
        // Checked after each step because children leave while the system is still running, and
        // those that remain must not lose their transform when that happens.
        ASSERT_NE(e.transform, nullptr);
      }
    }
  }
  // Without this, the next check would also pass if no child had ever been made.
  EXPECT_GT(most, 2u);
  EXPECT_EQ(s.system.emitters.size(), 2u);  // every child has finished and gone
}

TEST(ChildEmitters, ChildrenOfAMultiPositionEntryTakeThePositionsInTurn) {
  BoundSystem s(FromSource(
      "<effect><emitter cycleSteps='0' shape='3'>"
      "<param name='emissionRate' base='3' noVariation='1'/></emitter>"
      "<emitter coordMode='3' cycleSteps='5'><positionNames value='a'/>"
      "<positionNames value='b'/></emitter><particle lifeSteps='9'/>"
      "<entry name='parent' emiterIndex='0' emitsEmitters='1'><childNames value='kid'/></entry>"
      "<entry name='kid' emiterIndex='1' particleIndex='0' childOnly='1'/></effect>"));
  s.system.Update(true);
  ASSERT_EQ(s.system.emitters.size(), 4u);
  // Emitter 0 is the parent. Its rate of 3 makes three children in one step, and with only two
  // positions to share the turn wraps: 0, 1, 0.
  EXPECT_EQ(s.system.emitters[1].positionIndex, 0);
  EXPECT_EQ(s.system.emitters[2].positionIndex, 1);
  EXPECT_EQ(s.system.emitters[3].positionIndex, 0);
}

TEST(EmitterLimits, AHugeRateIsHeldAtTheCapAndReportedOnce) {
  std::string log;
  // The sink keeps a pointer to log, so it must be cleared before log goes out of scope. A failing
  // ASSERT between here and the reset would return early and leave that pointer dangling.
  platform::SetDebugSink(
      [](void* user, std::string_view text) { static_cast<std::string*>(user)->append(text); },
      &log);
  BoundSystem s(FromSource(
      "<effect><emitter cycleSteps='30' shape='3'>"
      "<param name='emissionRate' base='1e9' noVariation='1'/>"
      "<param name='lifeScale' base='1' noVariation='1'/></emitter>"
      "<particle lifeSteps='100'/><entry emiterIndex='0' particleIndex='0' repeatMode='2'/>"
      "</effect>"));
  // Lives of 100 steps outlast these 40, so no particle dies and the live count must sit exactly
  // at the cap.
  for (int i = 0; i < 40; ++i) s.system.Update(true);
  platform::SetDebugSink(nullptr, nullptr);
  EXPECT_EQ(s.system.LiveParticles(), Particles::kMaxParticlesPerSystem);
  // Counts a phrase from the runtime's message, so rewording that message would bring the count to
  // 0. The system stays full for many steps, yet the report may appear only once.
  size_t reports = 0;
  for (size_t at = log.find("live particles"); at != std::string::npos;
       at = log.find("live particles", at + 1))
    ++reports;
  EXPECT_EQ(reports, 1u);
}

TEST(EmitterLimits, ZeroLivesCyclesAndEmptyPointListsStayDefined) {
  // Each emitter combines several edge values: the first a cycle of 0 with an empty point list,
  // the second a cycle of -5 with a particle life of 0. Both repeat forever and start at random.
  BoundSystem s(FromSource(
      "<effect><emitter cycleSteps='0' shape='2' bitmapName='none.bmp'>"
      "<param name='emissionRate' baseSamples='2' noVariation='1'/>"
      "<param name='lifeScale' base='1' noVariation='1'/>"
      "<param name='boxSizeX' base='4' noVariation='1'/></emitter>"
      "<emitter cycleSteps='-5' motionSpeed='0.5' shape='0'>"
      "<param name='emissionRate' baseSamples='1'/></emitter>"
      "<particle lifeSteps='3' particleFlags='16' speed='1'/><particle lifeSteps='0'/>"
      "<entry emiterIndex='0' particleIndex='0' repeatMode='2' randomStart='1'/>"
      "<entry emiterIndex='1' particleIndex='1' repeatMode='2' randomStart='1'/></effect>"));
  ASSERT_NE(s.system.emitters[0].emiter->pointList, nullptr);  // resolved, and empty
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(s.system.Update(true));
    for (const CEmitter& e : s.system.emitters) {
      for (const Particles::CParticle* p = e.particles.Head(); p; p = p->next) {
        // A floating-point division by the cycle length of 0 would give a NaN or an infinity, and
        // isfinite rejects both.
        ASSERT_TRUE(std::isfinite(p->position.x) && std::isfinite(p->position.y) &&
                    std::isfinite(p->position.z));
      }
    }
  }
  EXPECT_GT(s.system.emitters[0].particles.Count(), 0);
  EXPECT_EQ(s.system.emitters[1].particles.Count(), 0);  // a life of 0 makes no particle
  // Restart has to cope with the same edge values, not only the first run.
  s.system.Restart();
  EXPECT_TRUE(s.system.Update(true));
}

TEST(EmitterRestart, ARestartedSystemRunsItsCyclesAgain) {
  BoundSystem s(FromFixture("burst"));
  // The loop has no step limit, so the fixture must end by itself; one that repeats forever would
  // hang here. The false result comes once the burst has died, which the next check relies on.
  while (s.system.Update(true)) {
  }
  EXPECT_EQ(s.system.LiveParticles(), 0);
  s.system.Restart();
  EXPECT_EQ(s.system.stepCounter, 0);
  // The cycle count stays: the emitter runs its cycle once more, bursting at step 0.
  EXPECT_EQ(s.CountsOverSteps(3), (std::vector<int32_t>{5, 5, 5}));
}

TEST(EmitterRestart, EmittersThatStartLaterWaitAgain) {
  BoundSystem s(
      FromSource("<effect><emitter cycleSteps='4' shape='3'>"
                 "<param name='emissionRate' base='1' noVariation='1'/>"
                 "<param name='lifeScale' base='1' noVariation='1'/></emitter>"
                 "<particle lifeSteps='1'/>"
                 "<entry emiterIndex='0' particleIndex='0' startDelay='0.1'/></effect>"));
  // Six steps carry the emitter past its 3-step delay, so it has already emitted when Restart
  // comes.
  for (int i = 0; i < 6; ++i) s.system.Update(true);
  s.system.Restart();
  const CEmitter& e = s.system.emitters[0];
  // The flag marks an emitter that has to wait for its start step again. The counts below show
  // three empty steps before the first new particle, so particles from before the restart are gone
  // by the first of them.
  EXPECT_TRUE(e.flags & CEmitter::kRestartPending);
  EXPECT_EQ(e.step, 0);
  EXPECT_EQ(s.CountsOverSteps(4), (std::vector<int32_t>{0, 0, 0, 1}));
}

// A list of particles with ids 0 to count - 1, each carrying a matrix as static particles do.
void FillList(Particles::ParticleList& list, int count) {
  for (int i = 0; i < count; ++i) {
    Particles::CParticle* p = list.NewParticle();
    p->id = static_cast<int16_t>(i);
    // Age 3 and a matrix differ from the state of a new particle, so a slot handed out again
    // without being reset is noticed.
    p->age = 3;
    p->matrix = std::make_unique<Math::Matrix4>();
    list.Append(p);
  }
}

std::vector<int> Ids(const Particles::ParticleList& list) {
  std::vector<int> ids;
  for (const Particles::CParticle* p = list.Head(); p; p = p->next) ids.push_back(p->id);
  return ids;
}

TEST(ParticleSlots, RemovalsKeepTheOrderAndFreedSlotsComeBackClean) {
  struct Case {
    std::vector<int> removed;
    std::vector<int> left;
  };
  // Covers the head, the tail, the middle, alternating particles and the whole list, since each
  // relinks different pointers.
  const Case cases[] = {
      {{0}, {1, 2, 3, 4}}, {{4}, {0, 1, 2, 3}},   {{2}, {0, 1, 3, 4}},
      {{0, 2, 4}, {1, 3}}, {{0, 1, 2, 3, 4}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.removed));
    Particles::ParticleList list;
    FillList(list, 5);
    const int32_t capacity = list.Capacity();
    std::vector<const Particles::CParticle*> freed;
    Particles::CParticle* previous = nullptr;
    // Remove needs the predecessor, null for the head, and returns the particle that follows.
    // After a removal previous must therefore stay as it is. Removing 0, 2 and 4: 0 goes with a
    // null predecessor, 1 becomes previous, 2 goes and links 1 to 3, then 3 becomes previous and 4
    // goes, leaving 3 as the tail.
    for (Particles::CParticle* p = list.Head(); p;) {
      if (std::find(c.removed.begin(), c.removed.end(), p->id) != c.removed.end()) {
        // Kept only to compare addresses later; the particle is no longer in the list and must not
        // be read through this pointer.
        freed.push_back(p);
        p = list.Remove(previous, p);
      } else {
        previous = p;
        p = p->next;
      }
    }
    EXPECT_EQ(Ids(list), c.left);
    EXPECT_EQ(list.Count(), static_cast<int32_t>(c.left.size()));
    // The tail must be null exactly when the list is empty, and must step back when the last
    // particle goes: removing 4 leaves 3.
    EXPECT_EQ(list.Tail() == nullptr, c.left.empty());
    if (list.Tail()) {
      EXPECT_EQ(list.Tail()->id, c.left.back());
    }

    // The next particle takes a freed slot, in the state of a new particle, and goes last.
    Particles::CParticle* again = list.NewParticle();
    EXPECT_NE(std::find(freed.begin(), freed.end(), again), freed.end());
    EXPECT_EQ(again->matrix, nullptr);
    EXPECT_EQ(again->age, -1);
    EXPECT_EQ(again->id, 0);
    again->id = 9;
    list.Append(again);
    std::vector<int> expected = c.left;
    expected.push_back(9);
    EXPECT_EQ(Ids(list), expected);
    EXPECT_EQ(list.Capacity(), capacity);

    // Moved (as a growing emitter array moves its emitters), the particles stay where they are.
    const Particles::CParticle* head = list.Head();
    Particles::ParticleList moved(std::move(list));
    // Pointers held to particles, including their next links, stay valid because the move hands
    // over the storage instead of copying particles.
    EXPECT_EQ(moved.Head(), head);
    EXPECT_EQ(Ids(moved), expected);
    // Reading the list after the move is intended: ParticleList has to leave the source empty, not
    // merely in some valid state.
    EXPECT_EQ(list.Count(), 0);
  }
}

TEST(ParticleSlots, ASteadyEffectStopsTakingMemoryAndKeepsEmissionOrder) {
  BoundSystem s(FromSource(
      "<effect><emitter cycleSteps='0'><param name='emissionRate' base='5' noVariation='1'/>"
      "<param name='lifeScale' base='1' variation='1'/></emitter>"
      "<particle lifeSteps='30' lifeSeconds='1' speed='1'/>"
      "<entry emiterIndex='0' particleIndex='0' repeatMode='2'/></effect>"));
  // This reference points into the emitter array. It holds for the whole run because the effect
  // has one root emitter and spawns no children that could make the array grow.
  const Particles::ParticleList& particles = s.system.emitters.at(0).particles;
  int32_t most = 0;
  for (int i = 0; i < 400; ++i) {
    s.system.Update(true);
    most = std::max(most, particles.Count());
    // Lives vary, so particles die out of order; the survivors stay oldest first.
    for (const Particles::CParticle* p = particles.Head(); p && p->next; p = p->next) {
      // Ids rise in emission order, so a strict comparison shows that neither a removal nor a
      // reused slot disturbed the order.
      ASSERT_LT(p->id, p->next->id);
      // Equal ages are allowed because the particles emitted in one step share an age.
      ASSERT_GE(p->age, p->next->age);
    }
  }
  // 2,000 particles are emitted over the run; the slots follow the most alive at once.
  EXPECT_GT(most, 100);
  // If freed slots were not reused, the capacity would have to reach 2,000.
  EXPECT_LE(particles.Capacity(), 2 * most);
}

TEST(EmitterRuns, TwoRunsFromTheSameStartAreIdentical) {
  // Each call builds its own system. Random numbers drawn from a generator that carried on from
  // the first run would make the second trace differ.
  auto run = [] {
    BoundSystem s(
        FromSource("<effect><emitter cycleSteps='20' shape='0' shapeValues='1 0 0 0 0 0 0 0'>"
                   "<param name='emissionRate' base='2' variation='4'/>"
                   "<param name='speedScale' base='1' variation='1'/>"
                   "<param name='lifeScale' base='1' variation='0.5'/>"
                   "<param name='headingMin' base='0'/><param name='headingMax' base='256'/>"
                   "<param name='pitchMin' base='-64'/><param name='pitchMax' base='64'/>"
                   "<param name='boxSizeX' base='1'/><param name='boxSizeY' base='2'/>"
                   "<param name='boxSizeZ' base='1'/></emitter>"
                   "<particle lifeSeconds='0.5' speed='2' gravity='3' jitter='1' space='1' "
                   "particleFlags='16'/>"
                   "<entry emiterIndex='0' particleIndex='0' repeatMode='2'/></effect>"));
    std::vector<float> trace;
    for (int i = 0; i < 60; ++i) {
      s.system.Update(true);
      for (const Particles::CParticle* p = s.First(); p; p = p->next) {
        // Four floats per live particle per step, in list order, so a difference in count, order
        // or value shifts or changes the trace.
        trace.insert(trace.end(), {p->position.x, p->position.y, p->position.z, p->heading});
      }
    }
    return trace;
  };
  const std::vector<float> first = run();
  // More than 400 floats means over 100 particle samples; two empty traces would be equal and
  // prove nothing.
  EXPECT_GT(first.size(), 400u);
  // The comparison is exact, without a tolerance. A NaN would fail it too, since it never equals
  // itself.
  EXPECT_EQ(first, run());
}

}  // namespace
