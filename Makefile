# The two commands of a fresh Debian 12 machine: `make run` and `make test`.
# Both install what is missing (as root, or through sudo), configure, build, then run.

BUILD      ?= build
BUILD_TYPE ?= RelWithDebInfo
SANITIZE   ?= OFF
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=
# `make fuzz`: seconds per fuzz target, and the build folder of the fuzz targets.
FUZZ_TIME  ?= 60
FUZZ_BUILD ?= build-fuzz
FUZZ_TARGETS := fuzz_report_descriptor fuzz_json_files fuzz_device_replies fuzz_sdk_packets

# Every Debian package the build, the tests, the benchmarks, the fuzz targets and the package
# need, installed without their Recommends. `make check-deps` proves the list against what the
# build reads. Qt's UiTools needs the OpenGL widgets' CMake files, which only a Recommends of
# qt6-base-dev brings in; clang's sanitizer and fuzzer runtimes are only a Recommends of
# libclang-common-14-dev, and CMake archives with llvm-ar-14 (llvm-14) when clang builds.
DEB_PACKAGES := build-essential cmake ninja-build pkg-config git \
  libjsoncpp-dev libcurl4-openssl-dev libssl-dev libudev-dev libsystemd-dev libasound2-dev \
  libgtest-dev libgmock-dev libbenchmark-dev \
  qt6-base-dev qt6-tools-dev libqt6opengl6-dev qt6-qpa-plugins qt6-svg-dev qt6-translations-l10n \
  fonts-wqy-microhei fonts-dejavu-core fonts-noto-ui-core fonts-noto-cjk dbus-daemon \
  strace dpkg-dev file desktop-file-utils appstream groff-base \
  clang-14 libclang-rt-14-dev libfuzzer-14-dev llvm-14

# The lighting server's test drives it with an RGB program from the npm registry, which needs node
# and npm. Debian's nodejs comes without npm; a node that brings its own npm (as NodeSource's
# does, which Debian's npm would clash with) needs neither package.
NODE_DEB_PACKAGES := nodejs npm

SUDO := $(if $(filter 0,$(shell id -u)),,sudo)

.PHONY: all deps configure build test test-sanitize test-tsan run bench clean install-udev-rule \
  check-deps package test-package fuzz

all: build

deps:
	@missing=""; \
	for p in $(DEB_PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing the missing packages:$$missing"; \
	  $(SUDO) apt-get update -qq && \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $$missing; \
	fi
	@if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then \
	  echo "Installing node and npm: $(NODE_DEB_PACKAGES)"; \
	  $(SUDO) apt-get update -qq && \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
	    $(NODE_DEB_PACKAGES); \
	fi

configure: deps
	@if [ ! -f $(BUILD)/build.ninja ]; then \
	  cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
	    -DSKARVEL_SANITIZE=$(SANITIZE) $(CMAKE_ARGS); \
	fi

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The same tests built with AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize:
	$(MAKE) test BUILD=build-sanitize SANITIZE=ON BUILD_TYPE=Debug CMAKE_ARGS=-DSKARVEL_BENCH=OFF

# The programs that run threads (the devices', discovery's, the event loop's, skarvelctl's) under
# ThreadSanitizer: any data race or lock-order inversion fails the run.
test-tsan: deps
	@if [ ! -f build-tsan/build.ninja ]; then \
	  cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKARVEL_TSAN=ON \
	    -DSKARVEL_BENCH=OFF; \
	fi
	cmake --build build-tsan -j $(JOBS) --target threaded_tests
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
	  ctest --test-dir build-tsan -L threads --output-on-failure -j $(JOBS)

# The libFuzzer targets of tests/fuzz, built with clang in their own folder, each run for
# FUZZ_TIME seconds on a copy of its seed corpus. Fails on any crash, leak or time-out; what was
# found stays in $(FUZZ_BUILD)/fuzz-artifacts/<target>/.
fuzz: deps
	@if [ ! -f $(FUZZ_BUILD)/build.ninja ]; then \
	  CC=clang-14 CXX=clang++-14 cmake -S . -B $(FUZZ_BUILD) -G Ninja \
	    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKARVEL_FUZZ=ON -DSKARVEL_TESTS=OFF -DSKARVEL_BENCH=OFF; \
	fi
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(FUZZ_TARGETS)
	tests/fuzz/run-fuzz $(FUZZ_BUILD)/bin $(FUZZ_TIME) $(FUZZ_BUILD)/fuzz-artifacts $(FUZZ_TARGETS)

run: build
	$(BUILD)/bin/skarvel --demo

bench: build
	bench/run-benchmarks $(BUILD)

# Fails, naming the package, when the build reads a file of a package DEB_PACKAGES does not
# bring in (a fresh machine would not have it). The fuzz build is proved too when it is there.
check-deps: build
	tools/check-deps collect . $(BUILD) $(BUILD)/check-deps-files.txt
	tools/check-deps verify $(BUILD)/check-deps-files.txt $(DEB_PACKAGES)
	@if [ -f $(FUZZ_BUILD)/build.ninja ]; then \
	  echo "tools/check-deps collect . $(FUZZ_BUILD) $(FUZZ_BUILD)/check-deps-files.txt"; \
	  tools/check-deps collect . $(FUZZ_BUILD) $(FUZZ_BUILD)/check-deps-files.txt && \
	  tools/check-deps verify $(FUZZ_BUILD)/check-deps-files.txt $(DEB_PACKAGES); \
	fi

# A Debian package of the programs and their data: skarvel_<version>_<arch>.deb, here.
package: build
	rm -f $(BUILD)/skarvel_*.deb
	cd $(BUILD) && cpack -G DEB
	cp $(BUILD)/skarvel_*.deb .

# The package, unpacked into a scratch root, runs and validates with no build tree around.
test-package: package
	tests/packaging/package-test $$(ls $(BUILD)/skarvel_*.deb)

install-udev-rule:
	$(SUDO) install -m 0644 packaging/70-skarvel.rules /etc/udev/rules.d/70-skarvel.rules
	$(SUDO) udevadm control --reload-rules && $(SUDO) udevadm trigger --subsystem-match=hidraw

clean:
	rm -rf $(BUILD) build-sanitize build-tsan $(FUZZ_BUILD) skarvel_*.deb
