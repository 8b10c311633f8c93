# The two commands a user needs: make run, make test. Each installs and builds first.
# make check: the layers, the format and clang-tidy over the whole tree (.ci/run runs it
# before the tests).
# JOBS (the threads, every one by default) is used by the build, the checks and the tests.
# make test SANITIZE=1: the whole suite built with AddressSanitizer and
# UndefinedBehaviorSanitizer, in a build directory of its own.
# make soak: the long forms of the key fuzzing, the concurrency soak and the bad-file fuzzing
# (SOAK_KEYS keys per store, SOAK_MINUTES of sessions per store, SOAK_FILE_MINUTES of files).
SANITIZE ?=
ifeq ($(SANITIZE),1)
BUILD ?= build-sanitize
CMAKE_FLAGS = -DCATALOGO_SANITIZE=ON -DCATALOGO_BENCH=OFF
else
BUILD ?= build
CMAKE_FLAGS =
endif
JOBS ?= $(shell nproc)
export JOBS
SOAK_KEYS ?= 400000
SOAK_MINUTES ?= 2
SOAK_FILE_MINUTES ?= 10
# make install: where the program goes (DESTDIR, when given, is put before it).
PREFIX ?= /usr/local

.PHONY: help deps build run test check clean bench soak install

help:
	@echo "make run    install what is missing, build the program, start it on the demo catalogue"
	@echo "make test   install what is missing, build everything, run every test"
	@echo "make build  build the program, the tests and the benchmarks into $(BUILD)/"
	@echo "make soak   the long fuzzing and load runs (see README; SANITIZE=1 for the sanitizers)"
	@echo "make check  the layers, the format and clang-tidy over the whole tree"
	@echo "make deps   install the missing Debian packages (as root)"
	@echo "make install  the program, the demo catalogue and the manual page under PREFIX (/usr/local)"
	@echo "make clean  remove $(BUILD)/"

deps:
	@scripts/deps.sh

$(BUILD)/build.ninja: CMakeLists.txt
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# Only the program: the first screen comes without waiting for the tests and benchmarks.
run: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target catalogo
	@scripts/run.sh $(BUILD)

test: build
	@scripts/test.sh $(BUILD)

soak: build
	@scripts/soak.sh $(BUILD) $(SOAK_KEYS) $(SOAK_MINUTES) $(SOAK_FILE_MINUTES)

check: deps $(BUILD)/build.ninja
	@scripts/check.sh $(BUILD)

# The program alone is built; DESTDIR is honoured as cmake --install reads it.
install: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target catalogo
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

bench: build
	@echo "benchmarks are in $(BUILD)/bench; see README"

clean:
	rm -rf $(BUILD)
