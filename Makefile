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

# A Release build without the tests, packed as build-package/labdesk_<version>_<arch>.deb.
package: deps
	cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DLABDESK_TESTS=OFF
	cmake --build build-package -j2
	cd build-package && cpack -G DEB

clean:
	rm -rf build build-asan build-release build-package
