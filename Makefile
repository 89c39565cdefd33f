# The commands a newcomer types: `make run`, `make test` and `make bench`. Each installs only the
# packages its own use needs (scripts/install-deps run|test|bench) and configures the one build folder
# with just the parts it builds, so that they may be run in any order.
MAKEFLAGS += --no-print-directory
BUILD ?= build
JOBS ?= $(shell nproc)
# the size of the benchmark corpus in MiB; a small one (20) checks that the benchmarks run through
BENCH_SIZE_MB ?= 200

configure = cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(1) >/dev/null

.PHONY: all build run test bench clean

all: build

build:
	@scripts/install-deps run
	$(call configure,-DBELFREY_TESTS=OFF -DBELFREY_BENCH=OFF)
	cmake --build $(BUILD) -j$(JOBS) --target belfrey

run: build
	./$(BUILD)/belfrey $(ARGS)

test:
	@scripts/install-deps test
	$(call configure,-DBELFREY_TESTS=ON -DBELFREY_BENCH=OFF)
	cmake --build $(BUILD) -j$(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

bench:
	@scripts/install-deps bench
	$(call configure,-DBELFREY_TESTS=OFF -DBELFREY_BENCH=ON)
	cmake --build $(BUILD) -j$(JOBS)
	BENCH_SIZE_MB=$(BENCH_SIZE_MB) bench/run-all $(BUILD)

clean:
	rm -rf $(BUILD)
