# The front door: `make` builds, `make test` installs what is missing, builds
# and runs every test, `make demo` shows a full update run against a simulated
# device and a local update server, `make demo-station` a bench of four
# simulated devices. `make install` installs into PREFIX (under DESTDIR where
# given), `make deb` builds the Debian packages into $(BUILD)/packages.
# `make check-style` runs clang-format and clang-tidy over every C++ file.
#
# CMAKE_FLAGS go to the first configure of $(BUILD) (and of the fuzz build);
# CI passes -DKYP_WERROR=ON. CTEST_ARGS go to ctest, e.g. CTEST_ARGS="-LE slow"
# to leave out the slow tests. TEST_JOBS tests run at once (default JOBS):
# most of them wait on a device's pauses rather than on the processor.
BUILD ?= build
CMAKE_FLAGS ?=
CTEST_ARGS ?=
JOBS ?= 2
TEST_JOBS ?= $(JOBS)
FUZZ_SECONDS ?= 60
PREFIX ?= /usr/local

.PHONY: all deps configure test demo demo-station bench fuzz install deb format check-style clean

all: configure
	cmake --build $(BUILD) -j $(JOBS)

deps:
	@./scripts/install-deps.sh

# Given CMAKE_FLAGS, an existing build folder is configured again with them.
configure:
	@if [ ! -f $(BUILD)/build.ninja ] || [ -n "$(CMAKE_FLAGS)" ]; then \
	  cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS); fi

test: deps
	@$(MAKE) --no-print-directory all
	cd $(BUILD) && ctest --output-on-failure -j $(TEST_JOBS) $(CTEST_ARGS)

demo: deps
	@$(MAKE) --no-print-directory all
	@./scripts/demo.sh $(BUILD)/bin

# Builds only the two programs it runs.
demo-station: deps
	@$(MAKE) --no-print-directory configure
	cmake --build $(BUILD) -j $(JOBS) --target kyp-station kyp-sim
	@./scripts/demo-station.sh $(BUILD)/bin

bench: deps
	@$(MAKE) --no-print-directory all
	@./bench/run $(BUILD)/bin

# The fuzz targets, built with clang in build-fuzz and run FUZZ_SECONDS each;
# the last line counts the findings, and any finding fails the target.
fuzz: deps
	@CMAKE_FLAGS="$(CMAKE_FLAGS)" ./fuzz/run build-fuzz $(FUZZ_SECONDS)

install: all
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

deb: deps
	@$(MAKE) --no-print-directory all
	rm -rf $(BUILD)/packages
	cd $(BUILD) && cpack -G DEB

format:
	clang-format -i $$(git ls-files '*.cc' '*.h')

# Formatting and clang-tidy's findings, checked with clang's compile database
# in build-tidy; any finding fails.
check-style: deps
	@JOBS=$(JOBS) ./scripts/check-style.sh build-tidy

clean:
	rm -rf $(BUILD)
