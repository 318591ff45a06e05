# Top-level commands. `make` builds everything, `make run` runs korhost on the
# example, `make test` builds and passes the whole suite, `make sanitize` runs
# the suite under AddressSanitizer and UndefinedBehaviorSanitizer, `make
# windows` cross-builds the Windows DLL and programs, `make windows-test`
# runs their suite under Wine.
BUILD ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
WINDOWS_BUILD ?= build-windows
JOBS ?= $(shell nproc)
# Each case runs once and passes only if it passes then. The cases of
# tests/retry-list.txt, each listed with its reason (a wait on threads,
# signals or child processes that a loaded machine can starve), may run once
# more; every case run twice is printed (scripts/ctest-retry.sh).
CTEST_RUN ?= scripts/ctest-retry.sh

PREFIX ?= /usr/local

.PHONY: all deps configure build run test faults sanitize threads bench bench-ir bench-report fuzz pyregress pyregress-windows install sdk-check \
	windows-deps windows windows-test clean

all: build

deps:
	@scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/bin/korhost run examples/scene.py

test: build
	$(CTEST_RUN) $(BUILD) -j $(JOBS)

# Every failure in turn: the fault-injection loops alone (they run in
# `make test` too), each printing how many failure points it walked.
faults: build
	$(BUILD)/bin/fault_tests

sanitize: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DKOR_SANITIZE=ON -DKOR_BUILD_BENCH=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	$(CTEST_RUN) $(ASAN_BUILD) -j $(JOBS)

# The cases that run threads, under ThreadSanitizer.
threads: deps
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DKOR_TSAN=ON -DKOR_BUILD_BENCH=OFF
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target object_tests platform_tests
	$(TSAN_BUILD)/bin/object_tests --gtest_filter='*Threads*'
	$(TSAN_BUILD)/bin/platform_tests --gtest_filter='*Threads*'

bench: build
	$(BUILD)/bin/bench_core
	$(BUILD)/bin/bench_text
	$(BUILD)/bin/bench_python
	$(BUILD)/bin/bench_scene
	$(BUILD)/bin/bench_interrupt
	$(BUILD)/bin/bench_persist
	$(BUILD)/bin/bench_files

# The SDK for host applications: headers, libkorrt.a, the plug-in with its
# pyscripts, the CMake package and kor.pc, into PREFIX.
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# The SDK installed into a temporary prefix, each header compiled alone, and
# examples/minimal_host built against that prefix alone and run.
sdk-check: build
	scripts/check-sdk.sh $(BUILD)

# CPython's regression tests in the bare python2.7 and inside korhost.
pyregress: build
	scripts/pyregress.sh $(BUILD) $(JOBS)

# Each comparison once under callgrind: instruction ratios.
bench-ir: build
	scripts/bench-ir.sh $(BUILD)

# The performance rows (comparisons labelled P1, P2, ...) in one table from
# one run: instructions under callgrind and timed ratios, each with its goal.
bench-report: build
	scripts/bench-report.sh $(BUILD)

fuzz: deps
	scripts/run-fuzz.sh 60

windows-deps:
	@scripts/install-deps.sh windows

# The configure step builds CPython 2.7 and Google Benchmark for Windows
# into the build tree once.
windows: windows-deps
	JOBS=$(JOBS) cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-w64.cmake \
		-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOR_BUILD_BENCH=ON
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)
	scripts/check-dll-exports.sh $(WINDOWS_BUILD)/bin/korpython.dll EntryPoint
	scripts/check-dll-load-imports.sh $(WINDOWS_BUILD)/bin/korpython.dll python27.dll

windows-test: windows
	JOBS=$(JOBS) scripts/windows-test.sh $(WINDOWS_BUILD) $(BUILD)

# CPython's regression tests under Wine, in the Windows build's python.exe
# and inside korhost.exe; the Linux build's python2.7 compares them.
pyregress-windows: windows build
	scripts/pyregress-windows.sh $(WINDOWS_BUILD) $(BUILD) $(JOBS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(WINDOWS_BUILD)
