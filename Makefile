# The two commands a user needs: make run, make test. Each installs and builds first.
# make check: the layers, the format and clang-tidy over the whole tree (.ci/run runs it
# before the tests).
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: deps build run test check clean bench

deps:
	@scripts/deps.sh

$(BUILD)/build.ninja: CMakeLists.txt
	cmake -S . -B $(BUILD) -G Ninja

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@scripts/run.sh $(BUILD)

test: build
	@scripts/test.sh $(BUILD)

check: deps $(BUILD)/build.ninja
	@scripts/check.sh $(BUILD)

bench: build
	@echo "benchmarks are in $(BUILD)/bench; see README"

clean:
	rm -rf $(BUILD)
