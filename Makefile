# Two commands set up everything on a fresh Debian machine:
#   make run   installs missing packages, builds the programs, starts Kestrane on the sample station with
#              emulated drives (make run-vellumin starts Vellumin there instead); traces reach the terminal
#              only with KESTRANE_TRACE=1
#   make test  installs missing packages, builds everything, runs every test suite
BUILD ?= build
JOBS ?= $(shell nproc)
FUZZ_RUNS ?= 1000000
FUZZ_SECONDS ?= 3600
CMAKE_FLAGS ?=

.PHONY: all deps configure build programs test run run-vellumin asan tsan tsan-configure tsan-threaded bench fuzz fuzz-coverage clean

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# What the two programs need to start: both programs, the format program and the demo station (not the
# test suites and benchmarks, which `make test` and `make bench` build).
PROGRAMS = kestrane vellumin qv-format demo_station

programs: configure
	@cmake --build $(BUILD) -j $(JOBS) --target $(PROGRAMS)

test: build
	@cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

run: programs
	@bash scripts/run-kestrane.sh $(BUILD)

run-vellumin: programs
	@bash scripts/run-vellumin.sh $(BUILD)

bench: build
	@bash scripts/run-bench.sh $(BUILD)

# Every suite that runs our code in its own process under AddressSanitizer and UndefinedBehaviorSanitizer:
# the unit and end-to-end suites, the threaded MP run, the main, fixture and dialog windows, the forms and
# the layouts. Only their test binaries are built, and ctest runs only what was built (a suite not built
# stands as an unlabelled placeholder that the label filter passes over). Left out: test_program, which
# starts the shipped programs as child processes; under the sanitizers it would need every program built
# again with them, and the paths it drives run here in one process through test_mp_run and test_window.
ASAN_SUITES = test_platform test_transport test_commands test_settings test_tables test_emu test_procedures \
	test_procedures_e2e test_e2e test_app test_dialogs_decoders test_utility test_sorting test_sort_window \
	test_forms test_forms_ini test_window test_mp_run test_fixture test_dialogs test_layout

asan: deps
	@cmake -S . -B build-asan -G Ninja -DQV_SANITIZE=ON -DQV_BUILD_BENCH=OFF \
		-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" $(CMAKE_FLAGS) >/dev/null
	@cmake --build build-asan -j $(JOBS) --target $(ASAN_SUITES)
	@cd build-asan && ctest --output-on-failure -j $(JOBS) -L 'unit|e2e|gui'

# ThreadSanitizer: the unit, GUI and end-to-end suites. Qt is not built for ThreadSanitizer, so the
# order its event queue gives is invisible to it: forms/gui_call.cpp marks that order for the calls it
# queues, the allocations and frees that Qt and the C++ runtime make inside their own uninstrumented
# code are left out (ignore_noninstrumented_modules), and tests/tsan.supp names each remaining report
# that this order explains, and why. A deeper history (history_size) lets it restore the earlier stack
# that a suppression names, which the default depth can lose in the long GUI suites. `make tsan-threaded` builds and runs only
# the suites that start threads (the CI's choice: the whole tree under ThreadSanitizer takes too long on a
# 2-core machine).
TSAN_ENV = TSAN_OPTIONS="suppressions=$(CURDIR)/tests/tsan.supp halt_on_error=1 second_deadlock_stack=1 history_size=4 ignore_noninstrumented_modules=1" \
	QT_QPA_PLATFORM=offscreen
TSAN_THREADED = tests/platform/test_platform tests/transport/test_transport tests/commands/test_commands \
	tests/settings/test_settings tests/emu/test_emu tests/forms/test_forms tests/e2e/test_e2e \
	tests/procedures/e2e/test_procedures_e2e tests/mp_run/test_mp_run tests/fixture/test_fixture \
	tests/dialogs/test_dialogs tests/utility/test_utility tests/sorting/test_sorting

# Single-threaded suites too slow under ThreadSanitizer to earn their place in the threaded run (the sorting
# round trips on the emulated flash, the result parse's and save's among them, and Vellumin's 10,000
# seeded mangled replies take minutes there; the parse's writer thread stays in the run through the
# fixture-page parse tests and the writer's own); nor the README's failing-drive examples, one whole
# run of the demo station per example, whose threads are the run's and the panel's that the other MP
# end-to-end tests already take through ThreadSanitizer (some three minutes more on two cores);
# `make tsan` still runs them.
TSAN_THREADED_FILTER = -SortingE2e.*:*ParseE2e*:SaveOnDrive.*:*SaveOnFaultyDrive.*:SaveOnTwoLuns.*:BadBlockStatistics.Seeded*:UartLogReading.Seeded*:FailingDriveExamples.*:SortResultsE2e.TheSortSampleWithItsNandTimeCheck*

tsan-configure: deps
	@cmake -S . -B build-tsan -G Ninja -DQV_SANITIZE_THREAD=ON -DQV_BUILD_BENCH=OFF \
		-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" $(CMAKE_FLAGS) >/dev/null

tsan: tsan-configure
	@cmake --build build-tsan -j $(JOBS)
	@cd build-tsan && $(TSAN_ENV) ctest --output-on-failure -j $(JOBS) -L 'unit|e2e|gui'

tsan-threaded: tsan-configure
	@cmake --build build-tsan -j $(JOBS) --target $(notdir $(TSAN_THREADED))
	@set -e; cd build-tsan; for t in $(TSAN_THREADED); do echo "== $$t"; $(TSAN_ENV) ./$$t --gtest_brief=1 --gtest_filter='$(TSAN_THREADED_FILTER)'; done

# Builds every libFuzzer target with clang in build-fuzz and runs each for FUZZ_RUNS executions
# (at most FUZZ_SECONDS seconds), starting from the seeds in fuzz/corpus/<target> and keeping what it
# finds new in build-fuzz/corpus/<target>. Inputs are at most 4 KiB (12 KiB for whole firmware
# images, reply sequences and the MP steps' pages, 32 KiB for defect lists and the page records of result pages, 64 KiB
# for those of GDP images). A finding stops the run with the input that caused it.
# The targets are built with AddressSanitizer and UndefinedBehaviorSanitizer (no recovery: undefined
# behaviour stops the run as a memory error does). A target keeps its scratch files in a folder
# named by its process id; the folders of processes that have ended (a target that aborted) are
# removed after each target, as each target's start also does.
FUZZ_SCRATCH = for d in /dev/shm/qv_fuzz_*_* $${TMPDIR:-/tmp}/qv_fuzz_*_*; do \
		[ -d "$$d" ] || continue; kill -0 "$${d\#\#*_}" 2>/dev/null || rm -rf "$$d"; done

fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DQV_BUILD_FUZZ=ON -DQV_BUILD_GUI=OFF -DQV_BUILD_BENCH=OFF >/dev/null
	@cmake --build build-fuzz -j $(JOBS) --target fuzz_targets
	@set -e; for t in build-fuzz/fuzz/fuzz_*; do \
		[ -x "$$t" ] || continue; \
		name=$$(basename $$t); mkdir -p build-fuzz/corpus/$$name fuzz/corpus/$$name; \
		echo "== $$name ($(FUZZ_RUNS) runs, at most $(FUZZ_SECONDS) s)"; \
		case $$name in fuzz_firmware_files|fuzz_drive_replies|fuzz_mp_steps|fuzz_download_reads) len=12288;; \
			fuzz_defect_list|fuzz_sort_parse|fuzz_sort_result_read) len=32768;; fuzz_gdp_image) len=65536;; *) len=4096;; esac; \
		rc=0; $$t -runs=$(FUZZ_RUNS) -max_total_time=$(FUZZ_SECONDS) -max_len=$$len -print_final_stats=1 \
			-artifact_prefix=build-fuzz/ build-fuzz/corpus/$$name fuzz/corpus/$$name || rc=$$?; \
		$(FUZZ_SCRATCH); \
		[ $$rc -eq 0 ] || exit $$rc; \
	done

# Which lines of the readers of a drive's replies the fuzz targets reach: each target built with clang's
# source coverage (build-fuzz-cov) runs once over its seeds and the inputs its last `make fuzz` kept.
fuzz-coverage: deps
	@bash scripts/fuzz-coverage.sh $(JOBS)

clean:
	rm -rf $(BUILD) build-asan build-tsan build-fuzz build-fuzz-cov
