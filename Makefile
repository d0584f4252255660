# SPDX-License-Identifier: GPL-3.0-or-later
# Two commands for a fresh clone: `make run` and `make test`.
BUILD     ?= build
SAN_BUILD ?= build-san
JOBS      ?= 2
ARGS      ?=
PREFIX    ?= /usr/local

.PHONY: run test lint deps build build-san install package clean

deps:
	@bash scripts/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD) -j$(JOBS)

build-san: deps
	@cmake -S . -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTARVO_SANITIZE=ON >/dev/null
	@cmake --build $(SAN_BUILD) -j$(JOBS)

run: build
	cd $(BUILD) && ./tarvo-routing-matrix $(ARGS)

# Only copies: under sudo a build would leave files in $(BUILD) that the user cannot change.
install:
	@test -f $(BUILD)/cmake_install.cmake || { echo "Nothing built in $(BUILD): run make build first."; exit 1; }
	cmake --install $(BUILD) --prefix $(PREFIX)

# The Debian package lands in $(BUILD)/.
package: build
	@cmake --build $(BUILD) --target package

test: build build-san
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j$(JOBS)
	cd $(SAN_BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j$(JOBS)
	@bash scripts/lint.sh $(BUILD) $(JOBS)

# clang-tidy and cppcheck over src/, on the release build's compile commands.
lint: build
	@bash scripts/lint.sh $(BUILD) $(JOBS)

clean:
	rm -rf $(BUILD) $(SAN_BUILD)
