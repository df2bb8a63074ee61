# The two set-up commands of the README:
#   make play   install what is missing, build, start the game in a window
#   make test   install what is missing, build, run every test through CTest
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
ifdef CI
CMAKE_FLAGS += -DDH_WERROR=ON
endif

.PHONY: play test build build-game deps bench validate schema sanitize soak soak-short asan-game fuzz clean web serve-web test-web

# With no display the game says so in one line and the autopilot plays headless instead, so
# the game is seen working either way (exit status 3 is "no display").
play: build-game
	@./$(BUILD)/duelhorde 2>$(BUILD)/play.err; status=$$?; \
	if [ $$status -eq 3 ]; then \
	  echo "No display here: the autopilot plays the demo headless instead (duelhorde --headless --demo)."; \
	  ./$(BUILD)/duelhorde --headless --demo; demo=$$?; [ $$demo -le 1 ] || exit $$demo; \
	else cat $(BUILD)/play.err >&2; exit $$status; fi

test: build
	cd $(BUILD) && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ctest --output-on-failure -j $(JOBS)

# The window bench draws through Mesa's software renderer with two raster threads.
bench: deps
	cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build build-release -j $(JOBS)
	./build-release/bench/dh_bench_report
	SDL_VIDEODRIVER=offscreen LP_NUM_THREADS=2 ./build-release/duelhorde --bench window

validate: build
	./$(BUILD)/duelhorde --validate

# Rewrites scenes/schema.json from the component catalogue (a test checks it is current).
schema: build
	DH_WRITE_SCHEMA=1 ./$(BUILD)/tests/dh_tests --gtest_filter='Schema.*'

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

# Only what playing needs: the game and the scenes' navmesh bakes (no tests, no benchmarks).
build-game: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) --target duelhorde dh_bakes

deps:
	@tools/deps.sh

# The whole suite under AddressSanitizer and UBSan (Mesa leaks a little at exit: leaks off).
sanitize: deps
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDH_SANITIZE=ON -DDH_BENCH=OFF
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ASAN_OPTIONS=detect_leaks=0 SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ctest --output-on-failure -j $(JOBS)

# The game alone under AddressSanitizer and UBSan, in the same tree as make sanitize.
asan-game: deps
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDH_SANITIZE=ON -DDH_BENCH=OFF
	cmake --build build-asan -j $(JOBS) --target duelhorde

# 60 game minutes of the monkey over every scene: crashes and sanitizer reports (sanitized
# build), peak memory and growth (plain build). SOAK_MINUTES and SOAK_SEED change the run.
soak: asan-game build
	tools/soak.sh build-asan $(BUILD) $(or $(SOAK_MINUTES),60) $(SOAK_SEED)

# The short sanitized soak CI runs after the tests: 3 game minutes, every scene, a fixed seed.
soak-short: asan-game
	tools/soak.sh build-asan "" 3 $(or $(SOAK_SEED),1)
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

# The game in a web browser (build-web/: index.html, game.js, game.wasm, game.data). The
# third-party libraries are built once with emscripten into a cache outside the tree
# (tools/web_thirdparty.sh says where); the Node runner is build-web/node/duelhorde.js.
WEB_BUILD ?= build-web
WEB_FLAGS ?= -G Ninja -DCMAKE_BUILD_TYPE=Release
ifdef CI
WEB_FLAGS += -DDH_WERROR=ON
endif
export NODE_PATH ?= /usr/share/nodejs
web:
	@tools/deps.sh web
	@cache=$$(tools/web_thirdparty.sh) && emcmake cmake -S . -B $(WEB_BUILD) $(WEB_FLAGS) -DDH_WEB_CACHE="$$cache"
	cmake --build $(WEB_BUILD) -j $(JOBS)

# Serves build-web/ on 127.0.0.1 and prints the address (WEB_PORT, default 8080; 0: any free one).
WEB_PORT ?= 8080
serve-web: web
	python3 tools/web/serve.py $(WEB_BUILD) $(WEB_PORT)

# The WebAssembly build's own tests: every scenario and stored recording under Node, the state
# hashes of both builds compared, then the browser test in headless Chromium (screenshots in
# build-web/test-shots/).
test-web: web build
	cd $(WEB_BUILD) && ctest --output-on-failure -j $(JOBS)
	python3 tools/web/compare_hashes.py $(BUILD)/duelhorde $(WEB_BUILD)
	node tools/web/test_web.mjs $(WEB_BUILD)

clean:
	rm -rf $(BUILD) build-release build-asan build-fuzz $(WEB_BUILD)
