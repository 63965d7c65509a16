# Thin wrapper: CMake does the building. `make run` builds the player alone
# and plays data/script.txt; `make test` builds the player and the tests (the
# default build) and runs every test; both install missing packages first.
# Benchmarks build with `make bench`, fuzzers with `make fuzz`.

BUILD   ?= build
TYPE    ?= RelWithDebInfo
WERROR  ?= $(if $(CI),ON,OFF)
SCRIPT  ?= data/script.txt
ASAN_BUILD ?= build-asan

.PHONY: all deps configure build player run video strip test bench-build bench fuzz asan soak format clean

all: build

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(TYPE) -DDEMO_WERROR=$(WERROR) >$(BUILD).configure.log 2>&1 \
		|| { cat $(BUILD).configure.log; exit 1; }

build: configure
	@cmake --build $(BUILD) -j2

# The program and its library only: tests, benchmarks and fuzzers wait for
# `make test`, so a first `make run` shows the demo in minutes.
player: configure
	@cmake --build $(BUILD) -j2 --target demoplayer

run: player
	@scripts/with-display.sh $(BUILD)/demoplayer $(SCRIPT)

# The default demo as a video file; without a display it renders under the
# same virtual X server as `make run`.
video: player
	@scripts/with-display.sh $(BUILD)/demoplayer --export $(BUILD)/demo.mp4 $(SCRIPT)

# The README's strip of frames (docs/strip.png), renewed from that export.
strip: video
	@tools/make_strip.py $(BUILD)/demo.mp4

test: build
	@cd $(BUILD) && ../scripts/with-display.sh ctest --output-on-failure -j2

# The benchmark programs and the player, outside the default build.
bench-build: configure
	@cmake --build $(BUILD) -j2 --target benchmarks

# Every benchmark prints its reference from the same run beside it.
bench: bench-build
	@scripts/with-display.sh $(BUILD)/bench/demo_bench
	@scripts/with-display.sh $(BUILD)/bench/ray_bench
	@scripts/with-display.sh $(BUILD)/bench/catchup_cost
	@BUILD=$(BUILD) bench/record_throughput.sh
	@BUILD=$(BUILD) bench/scene_cost.sh
	@BUILD=$(BUILD) bench/warmup_hitch.sh
	@BUILD=$(BUILD) bench/warmup_scale.sh
	@BUILD=$(BUILD) bench/first_frames.sh
	@BUILD=$(BUILD) bench/startup.sh
	@BUILD=$(BUILD) bench/reload.sh
	@$(BUILD)/bench/fresh_memory
	@BUILD=$(BUILD) bench/export_throughput.sh
	@BUILD=$(BUILD) bench/music_memory.sh
	@BUILD=$(BUILD) bench/paused_idle.sh

fuzz: deps
	@scripts/fuzz.sh

# The player with AddressSanitizer and UndefinedBehaviorSanitizer, in its own
# build folder: $(ASAN_BUILD)/demoplayer.
asan: deps
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDEMO_ASAN=ON \
		-DDEMO_TESTS=OFF -DDEMO_BENCH=OFF >$(ASAN_BUILD).configure.log 2>&1 \
		|| { cat $(ASAN_BUILD).configure.log; exit 1; }
	@cmake --build $(ASAN_BUILD) -j2 --target demoplayer

# Plays the whole demo looping for a number of passes and prints the resident
# memory after each (bench/soak.sh; PLAYER=build-asan/demoplayer for the
# sanitizers, SOAK_END=8 for its first 8 s).
soak: player
	@bench/soak.sh

format:
	@clang-format -i $$(find src tests bench fuzz tools -name '*.cpp' -o -name '*.h')

clean:
	rm -rf $(BUILD) $(BUILD).configure.log build-fuzz $(ASAN_BUILD) $(ASAN_BUILD).configure.log
