# Entry points. `make run` and `make test` are all a fresh machine needs.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: deps configure build run test bench clean

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSONMIRA_WERROR=ON >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	cd examples/demo && ../../$(BUILD)/app/sonmira

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

bench: build
	@for b in $(BUILD)/bench/bench-*; do echo "== $$b"; $$b || exit 1; done

clean:
	rm -rf $(BUILD)
