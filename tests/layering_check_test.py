#!/usr/bin/env python3
"""The header and module rules of layering_check.py on small source trees: each case writes a few
headers and sources and states what the check must report."""

import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import layering_check  # noqa: E402

LAYERS = {"core": 0, "screens": 1}

BASE = '#pragma once\ntemplate <class S> class BaseStateWindow {};\n'


def screen(name, *includes):
    lines = ["#pragma once"] + ['#include "%s"' % i for i in includes]
    lines.append('#include "screens/base_state_window.h"')
    lines.append("class %s : public BaseStateWindow<%s> {};" % (name, name))
    return "\n".join(lines) + "\n"


def plain(*includes):
    return "\n".join(["#pragma once"] + ['#include "%s"' % i for i in includes]) + "\n"


class HeaderRules(unittest.TestCase):
    def run_checks(self, files):
        with tempfile.TemporaryDirectory() as folder:
            root = pathlib.Path(folder)
            for name, text in files.items():
                subsystem, _, rest = name.partition("/")
                path = root / subsystem / "include" / subsystem / rest
                path.parent.mkdir(parents=True, exist_ok=True)
                path.write_text(text)
            return (layering_check.check_screens(root),
                    layering_check.check_cycles(root, LAYERS))

    def test_screen_headers(self):
        cases = [
            ("a screen on the base and a forward declaration",
             {"screens/menu_screens.h": screen("Menu") + "class Game;\n",
              "screens/game_screens.h": screen("Game")}, []),
            ("a screen header including another",
             {"screens/menu_screens.h": screen("Menu", "screens/game_screens.h"),
              "screens/game_screens.h": screen("Game")},
             ["screens/menu_screens.h includes screens/game_screens.h"]),
            # The rule follows what a header defines, not how it is named.
            ("a screen in a header of another name",
             {"screens/menu_screens.h": screen("Menu", "screens/popup.h"),
              "screens/popup.h": screen("Popup")},
             ["screens/menu_screens.h includes screens/popup.h"]),
            ("a header without a screen may include screens",
             {"screens/all.h": plain("screens/menu_screens.h"),
              "screens/menu_screens.h": screen("Menu")}, []),
            ("an include inside a comment block",
             {"screens/menu_screens.h": screen("Menu") + '/*\n#include "screens/game_screens.h"\n*/\n',
              "screens/game_screens.h": screen("Game")}, []),
        ]
        for what, files, expected in cases:
            files = dict(files, **{"screens/base_state_window.h": BASE})
            with self.subTest(what):
                wrong, _ = self.run_checks(files)
                self.assertEqual([line.split(":")[0] for line in wrong], expected)

    def test_cycles(self):
        cases = [
            ("a chain", {"core/a.h": plain("core/b.h"), "core/b.h": plain("core/c.h"),
                         "core/c.h": plain()}, []),
            ("two headers", {"core/a.h": plain("core/b.h"), "core/b.h": plain("core/a.h")},
             ["include cycle: core/a.h -> core/b.h -> core/a.h"]),
            ("three headers, the shortest way back and the rest of the circle named",
             {"core/a.h": plain("core/b.h"), "core/b.h": plain("core/c.h", "core/d.h"),
              "core/c.h": plain("core/a.h"), "core/d.h": plain("core/a.h"),
              "core/e.h": plain("core/a.h")},
             ["include cycle: core/a.h -> core/b.h -> core/c.h -> core/a.h "
              "(core/d.h in the same circle)"]),
            ("a header including itself", {"core/a.h": plain("core/a.h")},
             ["include cycle: core/a.h -> core/a.h"]),
            ("two circles in two subsystems",
             {"core/a.h": plain("core/b.h"), "core/b.h": plain("core/a.h"),
              "screens/x.h": plain("screens/y.h"), "screens/y.h": plain("screens/x.h")},
             ["include cycle: core/a.h -> core/b.h -> core/a.h",
              "include cycle: screens/x.h -> screens/y.h -> screens/x.h"]),
            # A header of a lower layer is no part of the subsystem's own graph.
            ("an include of another subsystem's header of the same name",
             {"core/a.h": plain("core/b.h"), "core/b.h": plain(),
              "screens/b.h": plain("core/a.h")}, []),
        ]
        for what, files, expected in cases:
            with self.subTest(what):
                _, wrong = self.run_checks(files)
                self.assertEqual(wrong, expected)


class GameLayers(unittest.TestCase):
    """The jewel game's rules sit below what shows them, in the check's own order of layers."""

    def test_rules_never_include_the_view(self):
        layer_of = {name: rank for rank, names in enumerate(layering_check.LAYERS)
                    for name in names}
        cases = [
            ("the view includes the rules",
             {"gameview/src/board_view.cpp": source("game/jewel_game.h")}, []),
            ("the rules include the view",
             {"game/src/jewel_game.cpp": source("game/jewel_game.h", "gameview/board_view.h")},
             ["game/src/jewel_game.cpp includes gameview/"]),
        ]
        for what, files, expected in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                root = pathlib.Path(folder)
                for name, text in files.items():
                    path = root / name
                    path.parent.mkdir(parents=True, exist_ok=True)
                    path.write_text(text)
                wrong = layering_check.check_includes(root, layer_of)
                self.assertEqual([line.split(" (")[0] for line in wrong], expected)


def source(*includes):
    return "\n".join('#include "%s"' % i for i in includes) + "\n"


class ModuleRules(unittest.TestCase):
    def circles(self, files):
        with tempfile.TemporaryDirectory() as folder:
            root = pathlib.Path(folder)
            for name, text in files.items():
                path = root / name
                path.parent.mkdir(parents=True, exist_ok=True)
                path.write_text(text)
            return layering_check.check_module_circles(root, LAYERS)

    def test_module_circles(self):
        cases = [
            ("sources include downward",
             {"core/include/core/a.h": plain(), "core/src/a.cpp": source("core/a.h", "core/b.h"),
              "core/include/core/b.h": plain(), "core/src/b.cpp": source("core/b.h")}, []),
            # The headers alone stand in no circle: the sources close it.
            ("two sources including each other's header",
             {"core/include/core/a.h": plain(), "core/src/a.cpp": source("core/a.h", "core/b.h"),
              "core/include/core/b.h": plain(), "core/src/b.cpp": source("core/b.h", "core/a.h")},
             ["core/ module circle: a -> b -> a (a, b in the circle)"]),
            ("a header including the header whose source includes it",
             {"core/include/core/a.h": plain("core/b.h"), "core/include/core/b.h": plain(),
              "core/src/b.cpp": source("core/a.h")},
             ["core/ module circle: a -> b -> a (a, b in the circle)"]),
            ("a private header beside the sources",
             {"core/src/parts.h": plain(), "core/src/parts.cpp": source("parts.h", "core/a.h"),
              "core/include/core/a.h": plain(), "core/src/a.cpp": source("core/a.h", "parts.h")},
             ["core/ module circle: a -> parts -> a (a, parts in the circle)"]),
            ("a source without a header of its own",
             {"core/include/core/a.h": plain(), "core/src/a.cpp": source("core/a.h"),
              "core/src/a_scans.cpp": source("core/a.h")}, []),
            ("an include inside a comment",
             {"core/include/core/a.h": plain(), "core/src/a.cpp": source("core/b.h"),
              "core/include/core/b.h": plain(), "core/src/b.cpp": '// #include "core/a.h"\n'},
             []),
            # Circles the check found when it came may shrink, but no other module may join one.
            ("a known circle",
             {"screens/include/screens/game_machine.h": plain("screens/menu_screens.h"),
              "screens/src/menu_screens.cpp": source("screens/game_machine.h"),
              "screens/include/screens/menu_screens.h": plain()}, []),
            ("a module joining a known circle",
             {"screens/include/screens/game_machine.h": plain("screens/new_screen.h"),
              "screens/src/new_screen.cpp": source("screens/game_machine.h"),
              "screens/include/screens/new_screen.h": plain()},
             ["screens/ module circle: game_machine -> new_screen -> game_machine "
              "(game_machine, new_screen in the circle; new: new_screen)"]),
        ]
        for what, files, expected in cases:
            with self.subTest(what):
                self.assertEqual(self.circles(files), expected)


if __name__ == "__main__":
    unittest.main()
