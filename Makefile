# labdesk: `make run` and `make test` do all the set-up on a fresh Debian 12 machine.
.PHONY: all deps build run test bench package clean

all: build

deps:
	@scripts/install-deps.sh

build: deps
	cmake --preset default
	cmake --build --preset default

# Builds the program alone, not the tests.
run: deps
	cmake --preset default
	cmake --build --preset default --target labdesk
	build/bin/labdesk

test: deps
	cmake --preset asan
	cmake --build --preset asan
	ctest --preset asan

bench: deps
	cmake --preset release
	cmake --build --preset release --target benchmarks
	scripts/run-benchmarks.sh build-release/bench

# A Release build without the tests, packed as build-package/labdesk_<version>_<arch>.deb, with
# the compiler and linker hardening that Debian builds its own packages with.
DEB_FLAGS = DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get
package: deps
	cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DLABDESK_TESTS=OFF \
	  -DCMAKE_CXX_FLAGS="$$($(DEB_FLAGS) CPPFLAGS) $$($(DEB_FLAGS) CXXFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$($(DEB_FLAGS) LDFLAGS)"
	cmake --build build-package -j2
	cd build-package && cpack -G DEB

clean:
	rm -rf build build-asan build-release build-package
