#!/usr/bin/env python3
"""The rules of process_state_check.py on a small source tree compiled for real: each kind of
variable of static storage, and what the check must say of it.
Usage: process_state_check_test.py CXX SOURCE_DIR"""

import pathlib
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import process_state_check  # noqa: E402

CXX, SOURCE = sys.argv[1], pathlib.Path(sys.argv[2])

STATES = r'''
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/process_state.h"

namespace {
struct Tally { int value = 0; };
std::atomic<int> g_counter{0};
const std::string kMadeAtStart = std::to_string(41);
}  // namespace

int& Registered() { return platform::ProcessState<Tally>().value; }

int& Forgotten() {
  static int forgotten = 0;
  return forgotten;
}

const std::string& Constant() {
  static const std::string constant = std::to_string(42);
  return constant;
}

const char*& PointsAtConstant() {
  static const char* last = nullptr;
  return last;
}

int& Singleton() {
  static Tally* const single = new Tally;
  return single->value;
}

int ConstantSingleton() {
  static const Tally* const shared = new Tally{std::atoi("7")};
  return shared->value;
}

int& PerThread() {
  thread_local int per_thread = 0;
  return per_thread;
}

std::mutex& Kept() {
  static std::mutex kept;
  return kept;
}

int Touch() { return ++g_counter + static_cast<int>(kMadeAtStart.size()); }
'''


class Rules(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.root = pathlib.Path(cls.folder.name) / "source"
        cls.build = pathlib.Path(cls.folder.name) / "build"
        source = cls.root / "core" / "src" / "states.cpp"
        obj = cls.build / "core" / "CMakeFiles" / "zanthelo_core.dir" / "states.cpp.o"
        source.parent.mkdir(parents=True)
        obj.parent.mkdir(parents=True)
        source.write_text(STATES)
        subprocess.run([CXX, "-std=c++20", "-O2", "-c", "-I", str(SOURCE / "platform" / "include"),
                        str(source), "-o", str(obj)], check=True)

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def run_check(self, kept):
        return process_state_check.check(self.root, self.build, ["core"], {"core": kept})

    def test_reports_each_state_no_test_resets(self):
        wrong, registered = self.run_check({"Kept()::kept": "synchronises"})
        named = sorted(line.split(": ")[1].split(" is process-wide")[0] for line in wrong)
        self.assertEqual(named, ["(anonymous namespace)::g_counter", "Forgotten()::forgotten",
                                 "PerThread()::per_thread", "PointsAtConstant()::last",
                                 "Singleton()::single"])
        self.assertEqual(len(registered), 1)

    def test_a_kept_name_is_kept_only_while_listed_and_defined(self):
        self.assertTrue(any("Kept()::kept" in line for line in self.run_check({})[0]))
        wrong, _ = self.run_check({"Kept()::kept": "synchronises", "Gone()::gone": "was here"})
        self.assertIn("core/: KEPT lists Gone()::gone, which no object file defines any more",
                      wrong)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
