# The front door: `make` builds, `make test` installs what is missing, builds
# and runs every test, `make demo` shows a full update run against a simulated
# device and a local update server, `make demo-station` a bench of four
# simulated devices. `make install` installs into PREFIX (under DESTDIR where
# given), `make deb` builds the Debian packages into $(BUILD)/packages.
BUILD ?= build
CMAKE_FLAGS ?=
JOBS ?= 2
FUZZ_SECONDS ?= 60
PREFIX ?= /usr/local

.PHONY: all deps configure test demo demo-station bench fuzz install deb format clean

all: configure
	cmake --build $(BUILD) -j $(JOBS)

deps:
	@./scripts/install-deps.sh

configure:
	@test -f $(BUILD)/build.ninja || cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

test: deps
	@$(MAKE) --no-print-directory all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

demo: deps
	@$(MAKE) --no-print-directory all
	@./scripts/demo.sh $(BUILD)/bin

demo-station: deps
	@$(MAKE) --no-print-directory all
	@./scripts/demo-station.sh $(BUILD)/bin

bench: deps
	@$(MAKE) --no-print-directory all
	@./bench/run $(BUILD)/bin

# The fuzz targets, built with clang in build-fuzz and run FUZZ_SECONDS each;
# the last line counts the findings, and any finding fails the target.
fuzz: deps
	@./fuzz/run build-fuzz $(FUZZ_SECONDS)

install: all
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

deb: deps
	@$(MAKE) --no-print-directory all
	rm -rf $(BUILD)/packages
	cd $(BUILD) && cpack -G DEB

format:
	clang-format -i $$(git ls-files '*.cc' '*.h')

clean:
	rm -rf $(BUILD)
