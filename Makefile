# The commands a newcomer types: `make run`, `make test` and `make bench`. Each installs only the
# packages its own use needs (scripts/install-deps run|test|bench) and configures the one build folder
# with just the parts it builds, so that they may be run in any order.
MAKEFLAGS += --no-print-directory
BUILD ?= build
JOBS ?= $(shell nproc)
# the size of the benchmark corpus in MiB; a small one (20) checks that the benchmarks run through
BENCH_SIZE_MB ?= 200

comma := ,
# WERROR=ON makes a warning of our own code an error, as CI builds it
WERROR ?= OFF

configure = cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBELFREY_WERROR=$(WERROR) $(1) >/dev/null

.PHONY: all build run test test-long test-asan test-tsan fuzz bench package clean

all: build

build:
	@scripts/install-deps run
	$(call configure,-DBELFREY_TESTS=OFF -DBELFREY_BENCH=OFF)
	cmake --build $(BUILD) -j$(JOBS) --target belfrey

run: build
	$(BUILD)/belfrey $(ARGS)

# The tests labelled "long" (a million-line script, a tree of 200 000 files, 10 000 list entries: several
# minutes) are left out here and run by `make test-long`.
# The benchmarks are built here too, not run, so that a change of an interface cannot leave them behind.
test:
	@scripts/install-deps test
	$(call configure,-DBELFREY_TESTS=ON -DBELFREY_BENCH=ON)
	cmake --build $(BUILD) -j$(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS) -LE long

# One at a time: each measures the peak memory of the process that does its work.
test-long:
	@scripts/install-deps test
	$(call configure,-DBELFREY_TESTS=ON -DBELFREY_BENCH=OFF)
	cmake --build $(BUILD) -j$(JOBS)
	cd $(BUILD) && ctest --output-on-failure -L long

# Tests that cap the address space (RLIMIT_AS) to make allocations or thread starts fail: a sanitizer's
# runtime maps terabytes of shadow memory, so under it they test the cap, not the program.
SANITIZER_EXCLUDED = ^(Expansion\.RunawayExpansionEndsTheRunWithinBoundedMemory|ScanFailureTest\.|Limits/ThreadStartTest\.)

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer, in a build folder of its own.
# Any report fails the test that caused it (halt_on_error, and UBSan made fatal).
ASAN_BUILD ?= build-asan
sanitize = -DCMAKE_CXX_FLAGS="$(1) -fno-omit-frame-pointer" -DCMAKE_EXE_LINKER_FLAGS="$(1)" \
	-DCMAKE_SHARED_LINKER_FLAGS="$(1)"
# No strict_string_checks: xkbcommon hands strndup names that end at their length, not at a NUL,
# which strndup allows.
ASAN_ENV = ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0:abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=1 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizers/lsan.supp:print_suppressions=0

test-asan:
	@scripts/install-deps test
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBELFREY_TESTS=ON -DBELFREY_BENCH=OFF \
		$(call sanitize,-fsanitize=address$(comma)undefined -fno-sanitize-recover=undefined) >/dev/null
	$(ASAN_ENV) cmake --build $(ASAN_BUILD) -j$(JOBS)
	cd $(ASAN_BUILD) && $(ASAN_ENV) ctest --output-on-failure -j$(JOBS) -LE long -E '$(SANITIZER_EXCLUDED)' $(CTEST_ARGS)

# The threaded parts under ThreadSanitizer: the copy queue and the trees that use it (files_tests), the ZIP
# compressor (archives_tests) and the scheduler (core_tests), each test program run whole but for the
# thread-start limits, whose forked children start threads, which ThreadSanitizer does not allow.
TSAN_BUILD ?= build-tsan
TSAN_TESTS = files_tests archives_tests core_tests
TSAN_ENV = TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$(CURDIR)/tests/sanitizers/tsan.supp

test-tsan:
	@scripts/install-deps test
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBELFREY_TESTS=ON -DBELFREY_BENCH=OFF \
		$(call sanitize,-fsanitize=thread) >/dev/null
	$(TSAN_ENV) cmake --build $(TSAN_BUILD) -j$(JOBS) --target $(TSAN_TESTS)
	@for t in $(TSAN_TESTS); do echo "tsan: $$t"; \
		$(TSAN_ENV) QT_QPA_PLATFORM=offscreen $(TSAN_BUILD)/$$t --gtest_brief=1 \
		--gtest_filter='-Expansion.RunawayExpansionEndsTheRunWithinBoundedMemory:ScanFailureTest.*:Limits/*' \
		$(GTEST_ARGS) || exit 1; done

# Every fuzz target for FUZZ_SECONDS each, from its seeds in tests/fuzz/corpus/NAME; what it learns goes
# to $(FUZZ_BUILD)/corpus/NAME and a finding stops `make fuzz` with the input saved beside it.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS = engine_fuzz ini_fuzz lines_fuzz command_line_fuzz names_fuzz zip_fuzz text_fuzz

fuzz:
	@scripts/install-deps fuzz
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBELFREY_FUZZ=ON -DBELFREY_TESTS=OFF \
		-DBELFREY_BENCH=OFF -DCMAKE_CXX_COMPILER=clang++ >/dev/null
	cmake --build $(FUZZ_BUILD) -j$(JOBS) --target $(FUZZ_TARGETS)
	@for t in $(FUZZ_TARGETS); do \
		mkdir -p $(FUZZ_BUILD)/corpus/$$t $(FUZZ_BUILD)/findings/$$t; \
		echo "fuzz: $$t for $(FUZZ_SECONDS) s"; \
		$(FUZZ_BUILD)/$$t -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
			-artifact_prefix=$(FUZZ_BUILD)/findings/$$t/ $(FUZZ_BUILD)/corpus/$$t tests/fuzz/corpus/$$t \
			2>$(FUZZ_BUILD)/findings/$$t/log || { tail -40 $(FUZZ_BUILD)/findings/$$t/log; exit 1; }; \
		grep -E '^(stat::number_of_executed_units|stat::average_exec_per_sec|#[0-9]+.*DONE)' \
			$(FUZZ_BUILD)/findings/$$t/log; \
	done

bench:
	@scripts/install-deps bench
	$(call configure,-DBELFREY_TESTS=OFF -DBELFREY_BENCH=ON)
	cmake --build $(BUILD) -j$(JOBS)
	BENCH_SIZE_MB=$(BENCH_SIZE_MB) bench/run-all $(BUILD)

# The Debian package of an installation to /usr, built in a folder of its own with Debian's compiler and
# linker flags (hardening included), then checked by lintian. `cmake --install $(BUILD)` with DESTDIR and
# a prefix of your own installs the same files without a package.
PACKAGE_BUILD ?= build-package
debflags = $$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get $(1))

package:
	@scripts/install-deps package
	cmake -S . -B $(PACKAGE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
		-DBELFREY_TESTS=OFF -DBELFREY_BENCH=OFF \
		-DCMAKE_CXX_FLAGS="$(call debflags,CPPFLAGS) $(call debflags,CXXFLAGS)" \
		-DCMAKE_EXE_LINKER_FLAGS="$(call debflags,LDFLAGS)" \
		-DCMAKE_SHARED_LINKER_FLAGS="$(call debflags,LDFLAGS)" \
		-DCMAKE_MODULE_LINKER_FLAGS="$(call debflags,LDFLAGS)" >/dev/null
	cmake --build $(PACKAGE_BUILD) -j$(JOBS)
	rm -f $(PACKAGE_BUILD)/belfrey_*.deb
	cd $(PACKAGE_BUILD) && cpack -G DEB
	lintian --fail-on error $(PACKAGE_BUILD)/belfrey_*.deb

clean:
	rm -rf $(BUILD)
