# Front door: every target installs what is missing first, then drives CMake and CTest.
BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=

.PHONY: deps configure build asan tsan test test-normal test-python test-sdist test-asan test-tsan fuzz-bounded demo bench clean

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

# The source distribution, built and installed offline into a temporary folder as a user's pip would
# (Debian's interpreter, CMake and pybind11; $(JOBS) compile jobs), then imported to map a point.
test-sdist: deps
	@tmp=$$(mktemp -d) && trap 'rm -rf "$$tmp"' EXIT && \
	  /usr/bin/python3 setup.py -q egg_info --egg-base "$$tmp" sdist --dist-dir "$$tmp/dist" >"$$tmp/sdist.log" 2>&1 \
	    || { cat "$$tmp/sdist.log"; exit 1; } && \
	  if tar -tzf "$$tmp"/dist/piecewise-*.tar.gz | grep -E '/(tests|tools|bench|data)/'; then \
	    echo "test-sdist: the sdist holds files the package's build does not need"; exit 1; fi && \
	  cd "$$tmp" && JOBS=$(JOBS) /usr/bin/python3 -m pip install -q --no-build-isolation --no-index --no-deps \
	    --target "$$tmp/site" "$$tmp"/dist/piecewise-*.tar.gz >"$$tmp/pip.log" 2>&1 || { cat "$$tmp/pip.log"; exit 1; } && \
	  PYTHONPATH="$$tmp/site" PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -c 'import numpy, piecewise; \
	    assert piecewise.__file__.startswith("'"$$tmp/site"'"), piecewise.__file__; \
	    import pathlib; kept = pathlib.Path(piecewise.__file__).parent; \
	    assert (kept / "py.typed").exists() and (kept / "__init__.pyi").exists(), sorted(kept.iterdir()); \
	    model = piecewise.Model.fit([[0, 0], [1, 0], [0, 1]], [[10, 20], [12, 20], [10, 23]]); \
	    mapped = model.transform([[0.5, 0.5]]); \
	    assert numpy.array_equal(mapped, [[11.0, 21.5]]), mapped; \
	    print("sdist piecewise", piecewise.__version__, "installed offline and mapped (0.5, 0.5) to", mapped[0].tolist())'

test-asan: asan
	@cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

# Only the threaded tests, under ThreadSanitizer: models cloned and used on many threads, one kit
# model shared by many threads' mappers, host threads warping at once, the print sinks of threads
# that invert and compare at once, and the Python binding's CRS guard.
tsan: deps
	@cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPW_SANITIZE=thread -DPW_BENCH=OFF -DPW_TOOL=OFF $(CMAKE_ARGS) >/dev/null
	@cmake --build $(TSAN_BUILD) -j $(JOBS) --target piecewise_tests kit_tests python_tests

test-tsan: tsan
	@cd $(TSAN_BUILD) && TSAN_OPTIONS=halt_on_error=1:suppressions=$(CURDIR)/tests/tsan-suppressions.txt \
	  ctest --output-on-failure -R 'ThreadedModels|ModelMapper|GuardedCrs|WarpThreads|KitPrintSink'

# Each fuzz target for a bounded time (seconds per target), built with clang.
FUZZ_SECONDS ?= 20
fuzz-bounded: deps
	@PW_JOBS=$(JOBS) sh fuzz/run-bounded.sh $(FUZZ_SECONDS)

# The whole suite, the Python tests, the source distribution installed offline, the same suite under the address and undefined behaviour sanitizers, the
# threaded test under ThreadSanitizer, then the fuzz targets for a bounded time.
test: test-normal test-python test-sdist test-asan test-tsan fuzz-bounded

demo: build
	@$(BUILD)/tools/pwxform/pwxform demo --out demo-out

bench: build
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && "$$b"; done

clean:
	@rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) build-fuzz demo-out
