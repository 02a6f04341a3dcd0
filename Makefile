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
# the compiler and linker hardening that Debian builds its own packages with. The same source gives
# the same bytes at every build: the package's dates are those of the changelog's newest entry
# (or SOURCE_DATE_EPOCH when set); scripts/check-reproducible.sh builds it twice and compares.
DEB_FLAGS = DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get
PACKAGE_DIR ?= build-package
# dpkg-buildflags names the source folder "." in what the compiler writes; the build folder,
# whatever it is called, is named build-package, so that its name changes no byte either.
BUILD_PATH_MAP = -ffile-prefix-map=$(abspath $(PACKAGE_DIR))=build-package
package: deps
	cmake -S . -B $(PACKAGE_DIR) -DCMAKE_BUILD_TYPE=Release -DLABDESK_TESTS=OFF \
	  -DCMAKE_CXX_FLAGS="$$($(DEB_FLAGS) CPPFLAGS) $$($(DEB_FLAGS) CXXFLAGS) $(BUILD_PATH_MAP)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$($(DEB_FLAGS) LDFLAGS)"
	cmake --build $(PACKAGE_DIR) -j2
	cd $(PACKAGE_DIR) && cpack -G DEB

clean:
	rm -rf build build-asan build-release build-package
