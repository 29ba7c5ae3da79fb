# The short commands. Everything else lives in CMake.
#
# Two build trees, one per flavour of the module: 32-bit x86 in $(BUILD_DIR),
# x86-64 in $(BUILD_DIR)/x64. One ctest in $(BUILD_DIR) runs both trees' tests.
BUILD_DIR ?= build
BUILD_DIR_X64 := $(BUILD_DIR)/x64
JOBS ?= $(shell nproc)
CMAKE_TOOLCHAIN := cmake/toolchain-i686-mingw32.cmake
CMAKE_TOOLCHAIN_X64 := cmake/toolchain-x86_64-mingw32.cmake

.PHONY: all deps configure build run test dist baseline bench fuzz clean

all: build

deps:
	sh scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_TOOLCHAIN_FILE=$(CMAKE_TOOLCHAIN)
	cmake -S . -B $(BUILD_DIR_X64) -DCMAKE_TOOLCHAIN_FILE=$(CMAKE_TOOLCHAIN_X64) \
		-DVORMELIND_I686_BINARY_DIR=$(abspath $(BUILD_DIR))

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)
	cmake --build $(BUILD_DIR_X64) -j $(JOBS)

run: build
	cmake --build $(BUILD_DIR) --target run
	cmake --build $(BUILD_DIR_X64) --target run

test: build
	ctest --test-dir $(BUILD_DIR) -j $(JOBS) --output-on-failure

# Signed with `make dist SIGN_CERT=cert.pem SIGN_KEY=key.pem` or SIGN_PKCS12=...:
# make hands the SIGN_* variables to the dist script in its environment.
dist: build
	cmake --build $(BUILD_DIR) --target dist

# Re-records tests/release/baseline.sha256 after an intended change of a
# shipped file (release.baseline says when).
baseline: configure
	cmake --build $(BUILD_DIR) --target baseline

bench: build
	cmake --build $(BUILD_DIR) --target bench
	cmake --build $(BUILD_DIR_X64) --target bench

# The fuzz targets, FUZZ_SECONDS each (all at once), from the corpus that the
# last run kept.
FUZZ_SECONDS ?= 600
fuzz: build
	FUZZ_SECONDS=$(FUZZ_SECONDS) cmake --build $(BUILD_DIR) --target fuzz

clean:
	rm -rf $(BUILD_DIR) dist
