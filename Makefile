# `make run` and `make test` do the whole set-up on a fresh Debian machine.
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
FUZZ_SECONDS ?= 20
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
# Compile jobs at once; empty leaves it to ninja (the cores plus two).
JOBS ?=
BUILD_PARALLEL = $(if $(JOBS),--parallel $(JOBS))

.PHONY: all deps configure build content run test sanitize-configure sanitize-build sanitize-fuzzers test-sanitize fuzz-smoke fuzz-run format check-format contact-sheet clean

all: build

deps:
	bash scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) $(BUILD_PARALLEL)

# The generated content alone; the sanitizer and fuzz trees copy it from here.
content: configure
	cmake --build $(BUILD) $(BUILD_PARALLEL) --target content_pack splash_images default_textures_files video_fixtures

run: build
	cd $(BUILD) && ./zanthelo $(ARGS)

test: build
	bash scripts/run-tests.sh $(BUILD)

# One clang tree, with AddressSanitizer and UndefinedBehaviorSanitizer, serves both the unit tests
# run again under the sanitizers and the libFuzzer programs: the libraries the fuzzers link carry
# the coverage marks they need, and are built once for both. Optimising instrumented code takes
# most of its compile time, so the tree is unoptimised but for the code the suite spends its time
# in (whole games and GL frames run several times faster so) and the code the fuzzers run: that
# is optimised a little, as the sanitizers advise (HOT_LOOPS, Zanthelo.cmake and
# ZantheloTests.cmake). The sanitizers' reports need only line tables, and lld links the
# instrumented programs several times faster than the default linker.
SANITIZE_LINK = -fuse-ld=lld
sanitize-configure: deps
	cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_C_FLAGS_DEBUG="-gline-tables-only -O0" -DCMAKE_CXX_FLAGS_DEBUG="-gline-tables-only -O0" \
	  -DCMAKE_EXE_LINKER_FLAGS="$(SANITIZE_LINK)" -DCMAKE_SHARED_LINKER_FLAGS="$(SANITIZE_LINK)" \
	  -DCMAKE_MODULE_LINKER_FLAGS="$(SANITIZE_LINK)" \
	  -DZANTHELO_SANITIZE=ON -DZANTHELO_FUZZ=ON -DZANTHELO_CONTENT_FROM=$(abspath $(BUILD))

sanitize-build: sanitize-configure content
	cmake --build $(SANITIZE_BUILD) $(BUILD_PARALLEL)

# The unit tests under the sanitizers. The leak check skips dynamic TLS blocks: their bounds are
# guessed from a header older C libraries wrote, and a block that happens to sit at that offset
# gives garbage bounds and a crash at exit; the blocks stay reachable through the thread's own
# vector of them, so nothing is lost by not tracking them. Mesa's shader cache stays off: its
# writer thread is still stopping when LeakSanitizer checks at exit, which now and then crashes
# the check. A tree that has not yet timed its tests starts from the times the normal tree's
# last run took (TestCosts.cmake), so that its longest tests start first there too; the names of
# the tests that failed there are left out, as CTest would start those first.
COST_DATA = Testing/Temporary/CTestCostData.txt
test-sanitize: sanitize-build
	if [ -f $(BUILD)/$(COST_DATA) ] && [ ! -f $(SANITIZE_BUILD)/$(COST_DATA) ]; then \
	  mkdir -p $(dir $(SANITIZE_BUILD)/$(COST_DATA)) && \
	  sed '/^---$$/,$$d' $(BUILD)/$(COST_DATA) > $(SANITIZE_BUILD)/$(COST_DATA); \
	fi
	MESA_SHADER_CACHE_DISABLE=true ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  bash scripts/run-tests.sh $(SANITIZE_BUILD) -LE no-sanitize

# Builds every libFuzzer program and runs each for FUZZ_SECONDS; fuzz-run runs them as built.
sanitize-fuzzers: sanitize-configure content
	cmake --build $(SANITIZE_BUILD) $(BUILD_PARALLEL) --target fuzzers

fuzz-smoke: sanitize-fuzzers
	$(MAKE) fuzz-run

fuzz-run:
	bash scripts/run-fuzzers.sh $(SANITIZE_BUILD)/fuzz $(FUZZ_SECONDS)

# One formatting style for every C++ source; CI checks it.
format: deps
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

check-format: deps
	bash scripts/check-format.sh

# Every particle effect where the game scene puts it and every mode's board, grabbed as the game
# draws them, on one picture: $(BUILD)/contact-sheet/contact-sheet.png (the grabs beside it).
contact-sheet: build
	mkdir -p $(BUILD)/contact-sheet
	cd $(BUILD) && ZANTHELO_EFFECT_GRABS=contact-sheet xvfb-run -a -s "-screen 0 1280x1024x24" \
	  bench/bench_particles_scene --benchmark_filter='bursts:0/scale:100' > /dev/null
	@echo $(BUILD)/contact-sheet/contact-sheet.png

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD)
