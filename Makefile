# Thin wrapper: CMake does the building. `make run` plays data/script.txt,
# `make test` runs every test; both install missing packages first.

BUILD   ?= build
TYPE    ?= RelWithDebInfo
WERROR  ?= $(if $(CI),ON,OFF)
SCRIPT  ?= data/script.txt

.PHONY: all deps configure build run test bench fuzz format clean

all: build

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(TYPE) -DDEMO_WERROR=$(WERROR) >$(BUILD).configure.log 2>&1 \
		|| { cat $(BUILD).configure.log; exit 1; }

build: configure
	@cmake --build $(BUILD) -j2

run: build
	@scripts/with-display.sh $(BUILD)/demoplayer $(SCRIPT)

test: build
	@cd $(BUILD) && ../scripts/with-display.sh ctest --output-on-failure -j2

# Every benchmark prints its reference from the same run beside it.
bench: build
	@scripts/with-display.sh $(BUILD)/bench/demo_bench
	@BUILD=$(BUILD) bench/record_throughput.sh
	@BUILD=$(BUILD) bench/scene_cost.sh
	@BUILD=$(BUILD) bench/warmup_hitch.sh

fuzz: deps
	@scripts/fuzz.sh

format:
	@clang-format -i $$(find src tests bench fuzz tools -name '*.cpp' -o -name '*.h')

clean:
	rm -rf $(BUILD) $(BUILD).configure.log build-fuzz
