# SPDX-License-Identifier: GPL-3.0-or-later
# Entry points. `make run` and `make test` are all a fresh machine needs.
BUILD ?= build
JOBS ?= $(shell nproc)
# `make run` and `make package` build the program without its tests, in a tree of their own
# and without -Werror: a newer compiler's new warning must not keep anyone from the program.
# -Werror is for `make test`.
PROGRAM_BUILD ?= build-program

.PHONY: deps configure build program-configure run test bench clean package

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSONMIRA_WERROR=ON >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

program-configure:
	@scripts/install-deps --program
	@cmake -S . -B $(PROGRAM_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
		-DSONMIRA_BENCHMARKS=OFF >/dev/null

run: program-configure
	@cmake --build $(PROGRAM_BUILD) -j $(JOBS) --target sonmira
	cd examples/demo && ../../$(PROGRAM_BUILD)/app/sonmira

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

bench: build
	@for b in $(BUILD)/bench/bench-*; do echo "== $$b"; $$b || exit 1; done

clean:
	rm -rf $(BUILD) $(PROGRAM_BUILD)

package: program-configure
	@cmake --build $(PROGRAM_BUILD) -j $(JOBS)
	cd $(PROGRAM_BUILD) && cpack -G DEB

# Sanitizers and fuzzing, each in a build tree of its own.
SANITIZE_BUILD ?= build-sanitize
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS := fuzz_parameter_file fuzz_sound_file fuzz_results_reader fuzz_timing_log_reader \
	fuzz_calibrate_edit fuzz_output_log_keys fuzz_sound_search
# Any report, leaks included, fails the test that caused it.
SANITIZER_ENV := \
	ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:check_initialization_order=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizer/leak.supp:print_suppressions=0 \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	ALSA_CONFIG_PATH=$(CURDIR)/tests/sanitizer/asound.conf

.PHONY: test-sanitize test-thread fuzz format-check

# The sources as .clang-format lays them out; lists every file that differs.
format-check: deps
	@git ls-files '*.cpp' '*.h' | xargs clang-format-14 --dry-run --Werror

# Tests that need real-time sound output run in `make test` only: the sanitizers slow the
# machine enough for the output to underrun, which says nothing about the code.
REAL_TIME_TESTS := ^(media\.RealAudio|media\.PulseAudio|media\.PipeWireAudio|media\.OutputAudio|run\.TrialLoopAudio|badinput\.BrokenSoundPlayback|tools\.calibrate\.audio|faults\..*)$$

test-sanitize: deps
	@cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSONMIRA_WERROR=ON \
		-DSONMIRA_SANITIZE=ON >/dev/null
	@cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	$(SANITIZER_ENV) ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS) \
		-E '$(REAL_TIME_TESTS)'

# The threads that share memory are the players' and the output callback's: ThreadSanitizer
# watches the media tests, the hand-over driven on two threads and the real backends playing
# into the private sound server. Only what they need is built; the server's watch over a run
# is left out, as ThreadSanitizer does not follow its hand-overs through libpulse's loop yet.
THREAD_BUILD ?= build-thread
THREAD_TARGETS := sonmira_media_tests sonmira_media_audio_tests sonmira_output_audio_tests \
	sonmira_pulse_audio_tests sonmira_pipewire_audio_tests

test-thread: deps
	@cmake -S . -B $(THREAD_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSONMIRA_WERROR=ON \
		-DSONMIRA_SANITIZE_THREAD=ON -DSONMIRA_BENCHMARKS=OFF >/dev/null
	@cmake --build $(THREAD_BUILD) -j $(JOBS) --target $(THREAD_TARGETS)
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$(CURDIR)/tests/sanitizer/thread.supp \
		ctest --test-dir $(THREAD_BUILD) --output-on-failure -j $(JOBS) -R '^media\.' \
		-E '^media\.ServerWatchAudio$$'

# The whole tree carries coverage instrumentation, so the fuzzers see inside the libraries.
# New inputs collect in $(FUZZ_BUILD)/fuzz-corpus; a crash leaves its input in
# $(FUZZ_BUILD)/fuzz-findings.
fuzz: deps
	@CXX=clang++-14 cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DSONMIRA_WERROR=ON -DSONMIRA_SANITIZE=ON -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(FUZZ_TARGETS)
	@for target in $(FUZZ_TARGETS); do \
		corpus=$(FUZZ_BUILD)/fuzz-corpus/$$target; findings=$(FUZZ_BUILD)/fuzz-findings; \
		mkdir -p $$corpus $$findings; \
		echo "== $$target for $(FUZZ_SECONDS) s"; \
		$(SANITIZER_ENV) $(FUZZ_BUILD)/tests/fuzz/$$target -max_total_time=$(FUZZ_SECONDS) \
			-timeout=30 -print_final_stats=1 -artifact_prefix=$$findings/$$target- \
			$$corpus tests/fuzz/corpus/$$target >$$findings/$$target.log 2>&1; \
		status=$$?; grep -E '^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)' \
			$$findings/$$target.log; \
		if [ $$status -ne 0 ]; then tail -n 60 $$findings/$$target.log; exit 1; fi; \
	done
