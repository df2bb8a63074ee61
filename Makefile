# The two set-up commands of the README:
#   make play   install what is missing, build, start the game in a window
#   make test   install what is missing, build, run every test through CTest
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
ifdef CI
CMAKE_FLAGS += -DDH_WERROR=ON
endif

.PHONY: play test build deps bench validate schema sanitize fuzz clean

play: build
	./$(BUILD)/duelhorde

test: build
	cd $(BUILD) && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ctest --output-on-failure -j $(JOBS)

bench: deps
	cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build build-release -j $(JOBS)
	./build-release/duelhorde --headless --bench horde
	./build-release/bench/dh_bench

validate: build
	./$(BUILD)/duelhorde --validate

# Rewrites scenes/schema.json from the component catalogue (a test checks it is current).
schema: build
	DH_WRITE_SCHEMA=1 ./$(BUILD)/tests/dh_tests --gtest_filter='Schema.*'

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

deps:
	@tools/deps.sh

# The whole suite under AddressSanitizer and UBSan (Mesa leaks a little at exit: leaks off).
sanitize: deps
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDH_SANITIZE=ON -DDH_BENCH=OFF
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ASAN_OPTIONS=detect_leaks=0 SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ctest --output-on-failure -j $(JOBS)

# The libFuzzer targets (clang, ASan, UBSan) in build-fuzz/, each run for FUZZ_SECONDS seconds,
# FUZZ_JOBS at a time; prints executions, corpus size and findings per target and fails when
# anything was found. Not part of `make test`: it needs clang.
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 4
fuzz:
	@tools/deps.sh fuzz
	cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDH_FUZZ=ON -DDH_BENCH=OFF
	cmake --build build-fuzz -j $(JOBS)
	tools/fuzz.sh build-fuzz $(FUZZ_SECONDS) $(FUZZ_JOBS)

clean:
	rm -rf $(BUILD) build-release build-asan build-fuzz
