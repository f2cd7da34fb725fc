# `make run` and `make test` do the whole set-up on a fresh Debian machine.
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 20
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
# Compile jobs at once; empty leaves it to ninja (the cores plus two).
JOBS ?=
BUILD_PARALLEL = $(if $(JOBS),--parallel $(JOBS))

.PHONY: all deps configure build content run test test-sanitize fuzz-smoke format check-format contact-sheet clean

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

# Unit tests again with AddressSanitizer and UndefinedBehaviorSanitizer. GCC 12's leak check guesses
# a dynamic TLS block's bounds from a header older C libraries wrote before it; where a block
# happens to sit at that offset it scans garbage bounds and crashes at exit. The blocks stay
# reachable through the thread's own vector of them, so nothing is lost by not tracking them.
test-sanitize: content
	cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZANTHELO_SANITIZE=ON \
	  -DZANTHELO_CONTENT_FROM=$(abspath $(BUILD))
	cmake --build $(SANITIZE_BUILD) $(BUILD_PARALLEL)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  bash scripts/run-tests.sh $(SANITIZE_BUILD) -LE no-sanitize

# Builds every libFuzzer target with clang and runs each for FUZZ_SECONDS.
fuzz-smoke: content
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DZANTHELO_FUZZ=ON -DZANTHELO_SANITIZE=ON -DZANTHELO_BUILD_TESTS=OFF -DZANTHELO_BUILD_BENCHMARKS=OFF \
	  -DZANTHELO_CONTENT_FROM=$(abspath $(BUILD))
	cmake --build $(FUZZ_BUILD) $(BUILD_PARALLEL) --target fuzzers
	bash scripts/run-fuzzers.sh $(FUZZ_BUILD)/fuzz $(FUZZ_SECONDS)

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
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD)
