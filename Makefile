# The two commands a user needs: make run, make test. Each installs and builds first.
# make check: the layers, the format and clang-tidy over the whole tree (.ci/run runs it
# before the tests).
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: help deps build run test check clean bench

help:
	@echo "make run    install what is missing, build the program, start it on the demo catalogue"
	@echo "make test   install what is missing, build everything, run every test"
	@echo "make build  build the program, the tests and the benchmarks into $(BUILD)/"
	@echo "make check  the layers, the format and clang-tidy over the whole tree"
	@echo "make deps   install the missing Debian packages (as root)"
	@echo "make clean  remove $(BUILD)/"

deps:
	@scripts/deps.sh

$(BUILD)/build.ninja: CMakeLists.txt
	cmake -S . -B $(BUILD) -G Ninja

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# Only the program: the first screen comes without waiting for the tests and benchmarks.
run: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target catalogo
	@scripts/run.sh $(BUILD)

test: build
	@scripts/test.sh $(BUILD)

check: deps $(BUILD)/build.ninja
	@scripts/check.sh $(BUILD)

bench: build
	@echo "benchmarks are in $(BUILD)/bench; see README"

clean:
	rm -rf $(BUILD)
