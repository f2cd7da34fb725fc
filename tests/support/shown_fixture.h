#pragma once
// A rules fixture played on the harness that shows its games: the fixture's own helpers play on
// it as on the rules harness, and shown_ reaches what only a shown game has (the view, the
// painter, the sounds). The rules fixture takes its harness in its constructor.

#include <memory>
#include <utility>

#include "support/game_harness.h"

namespace game_harness {

template <class RulesFixture>
class ShownFixture : public RulesFixture {
 protected:
  explicit ShownFixture(const Options& options = {})
      : ShownFixture(std::make_unique<GameHarness>(options)) {}

  // The fixture's harness.
  GameHarness& shown_;

 private:
  explicit ShownFixture(std::unique_ptr<GameHarness> shown)
      : ShownFixture(*shown, std::move(shown)) {}
  ShownFixture(GameHarness& shown, std::unique_ptr<GameHarness>&& owned)
      : RulesFixture(std::move(owned)), shown_(shown) {}
};

}  // namespace game_harness
