# The short commands. Everything else lives in CMake.
#
# One build tree per flavour of the module (cmake/flavours.cmake): 32-bit x86
# in $(BUILD_DIR), the others inside it, x86-64 in $(BUILD_DIR)/x64 and ARM64
# in $(BUILD_DIR)/arm64. One ctest in $(BUILD_DIR) runs every tree's tests.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
# folder:toolchain file of every tree, from the flavour table; "." is the
# main tree, $(BUILD_DIR) itself.
TREES := $(shell sed -n 's/^ *"[^|]*|[^|]*|\([^|]*\)|\([^|]*\)|.*/\1:\2/p' cmake/flavours.cmake)
MAIN_TOOLCHAIN := cmake/$(patsubst .:%,%,$(filter .:%,$(TREES)))
OTHER_TREES := $(filter-out .:%,$(TREES))
tree = $(BUILD_DIR)/$(firstword $(subst :, ,$(1)))
toolchain = cmake/$(lastword $(subst :, ,$(1)))

.PHONY: all deps configure build run test dist baseline bench fuzz clean

all: build

deps:
	sh scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_TOOLCHAIN_FILE=$(MAIN_TOOLCHAIN)
	$(foreach t,$(OTHER_TREES),cmake -S . -B $(call tree,$(t)) \
		-DCMAKE_TOOLCHAIN_FILE=$(call toolchain,$(t)) \
		-DVORMELIND_I686_BINARY_DIR=$(abspath $(BUILD_DIR)) &&) true

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)
	$(foreach t,$(OTHER_TREES),cmake --build $(call tree,$(t)) -j $(JOBS) &&) true

run: build
	cmake --build $(BUILD_DIR) --target run
	$(foreach t,$(OTHER_TREES),cmake --build $(call tree,$(t)) --target run &&) true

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
	$(foreach t,$(OTHER_TREES),cmake --build $(call tree,$(t)) --target bench &&) true

# The fuzz targets, FUZZ_SECONDS each (all at once), from the corpus that the
# last run kept.
FUZZ_SECONDS ?= 600
fuzz: build
	FUZZ_SECONDS=$(FUZZ_SECONDS) cmake --build $(BUILD_DIR) --target fuzz

# Removes $(BUILD_DIR) (with the trees inside it) and dist/, and nothing
# else: cmake/clean.cmake refuses a BUILD_DIR that is not a build tree of
# this source tree inside it. It reads BUILD_DIR from its environment, where
# no shell quoting can change it.
clean: export BUILD_DIR := $(BUILD_DIR)
clean:
	cmake "-DSOURCE_DIR=$(CURDIR)" -P cmake/clean.cmake
