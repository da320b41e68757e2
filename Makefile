# Front door: every target installs what is missing first, then drives CMake and CTest.
BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=

.PHONY: deps configure build asan tsan test test-normal test-python test-asan test-tsan fuzz-bounded demo bench clean

deps:
	@bash .ci/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

asan: deps
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPW_SANITIZE=ON -DPW_BENCH=OFF $(CMAKE_ARGS) >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)

test-normal: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The Python package from the normal build, with Debian's interpreter (the one it is built for).
test-python: build
	@PYTHONPATH=$(BUILD)/python PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -m pytest -q -p no:cacheprovider python/tests

test-asan: asan
	@cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

# Only the threaded tests, under ThreadSanitizer: models cloned and used on many threads, host
# threads warping at once, and the print sinks of threads that invert and compare at once.
tsan: deps
	@cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPW_SANITIZE=thread -DPW_BENCH=OFF -DPW_TOOL=OFF $(CMAKE_ARGS) >/dev/null
	@cmake --build $(TSAN_BUILD) -j $(JOBS) --target piecewise_tests kit_tests

test-tsan: tsan
	@cd $(TSAN_BUILD) && TSAN_OPTIONS=halt_on_error=1:suppressions=$(CURDIR)/tests/tsan-suppressions.txt \
	  ctest --output-on-failure -R 'ThreadedModels|WarpThreads|KitPrintSink'

# Each fuzz target for a bounded time (seconds per target), built with clang.
FUZZ_SECONDS ?= 20
fuzz-bounded: deps
	@PW_JOBS=$(JOBS) sh fuzz/run-bounded.sh $(FUZZ_SECONDS)

# The whole suite, the Python tests, the same suite under the address and undefined behaviour sanitizers, the
# threaded test under ThreadSanitizer, then the fuzz targets for a bounded time.
test: test-normal test-python test-asan test-tsan fuzz-bounded

demo: build
	@$(BUILD)/tools/pwxform/pwxform demo --out demo-out

bench: build
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && "$$b"; done

clean:
	@rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) build-fuzz demo-out
