# labdesk: `make run` and `make test` do all the set-up on a fresh Debian 12 machine.
.PHONY: all deps build run test bench package clean

all: build

deps:
	@scripts/install-deps.sh

build: deps
	cmake --preset default
	cmake --build --preset default

run: build
	build/bin/labdesk

test: deps
	cmake --preset asan
	cmake --build --preset asan
	ctest --preset asan

bench: deps
	cmake --preset release
	cmake --build --preset release --target benchmarks
	scripts/run-benchmarks.sh build-release/bench

clean:
	rm -rf build build-asan build-release
