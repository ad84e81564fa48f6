# Front end of the build: `make demo` runs the bundled example, `make test`
# builds with AddressSanitizer and UndefinedBehaviorSanitizer and runs every
# test, `make install` puts the four programs into PREFIX/bin, `make fuzz`
# builds the file readers' fuzzing harnesses with clang and runs each for
# FUZZ_SECONDS (not part of `make test`). Each installs the Debian packages
# it needs that are missing first.

BUILD      ?= build
TEST_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_JOBS  ?= 2
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX     ?= /usr/local

# The packages each target needs: the programs build with the first list,
# the demo and the tests read what they write with GDAL, the tests need
# GoogleTest, and only the fuzzing harnesses need clang.
BUILD_PACKAGES = g++ cmake make pkg-config libshp-dev libtiff-dev
DEMO_PACKAGES  = $(BUILD_PACKAGES) gdal-bin
TEST_PACKAGES  = $(DEMO_PACKAGES) libgtest-dev
FUZZ_PACKAGES  = $(BUILD_PACKAGES) clang libclang-rt-14-dev

.PHONY: deps deps-build deps-fuzz build test demo install fuzz clean

# Installs the packages of $(1) that dpkg does not list.
define install_missing
	@missing=""; \
	for p in $(1); do \
	  dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  SUDO=""; [ "$$(id -u)" -ne 0 ] && SUDO=sudo; \
	  $$SUDO apt-get update && $$SUDO apt-get install -y --no-install-recommends $$missing; \
	fi
endef

# What `make demo` and `make test` need.
deps:
	$(call install_missing,$(TEST_PACKAGES))

deps-build:
	$(call install_missing,$(BUILD_PACKAGES))

deps-fuzz:
	$(call install_missing,$(FUZZ_PACKAGES))

build: deps-build
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DKVL_TESTS=OFF
	cmake --build $(BUILD) -j $(JOBS)

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

test: deps
	cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKVL_SANITIZE=ON
	cmake --build $(TEST_BUILD) -j $(JOBS)
	ctest --test-dir $(TEST_BUILD) --output-on-failure -j $(JOBS)

fuzz: deps-fuzz
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DKVL_FUZZ=ON -DKVL_TESTS=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_all
	sh fuzz/run_fuzz.sh -t $(FUZZ_SECONDS) -j $(FUZZ_JOBS) -b $(FUZZ_BUILD)

demo: build
	$(call install_missing,$(DEMO_PACKAGES))
	sh examples/demo.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(TEST_BUILD) $(FUZZ_BUILD)
