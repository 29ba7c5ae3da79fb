# The short commands. Everything else lives in CMake.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_TOOLCHAIN := cmake/toolchain-i686-mingw32.cmake

.PHONY: all deps configure build run test dist bench clean

all: build

deps:
	sh scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_TOOLCHAIN_FILE=$(CMAKE_TOOLCHAIN)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	cmake --build $(BUILD_DIR) --target run

test: build
	ctest --test-dir $(BUILD_DIR) -j $(JOBS) --output-on-failure

# Signed with `make dist SIGN_CERT=cert.pem SIGN_KEY=key.pem` or SIGN_PKCS12=...:
# make hands the SIGN_* variables to the dist script in its environment.
dist: build
	cmake --build $(BUILD_DIR) --target dist

bench: build
	cmake --build $(BUILD_DIR) --target bench

clean:
	rm -rf $(BUILD_DIR) dist
