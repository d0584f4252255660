# Two commands for a fresh clone: `make run` and `make test`.
BUILD     ?= build
SAN_BUILD ?= build-san
JOBS      ?= 2
ARGS      ?=

.PHONY: run test lint deps build build-san clean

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

test: build build-san
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j$(JOBS)
	cd $(SAN_BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j$(JOBS)
	@bash scripts/lint.sh $(BUILD) $(JOBS)

# clang-tidy and cppcheck over src/, on the release build's compile commands.
lint: build
	@bash scripts/lint.sh $(BUILD) $(JOBS)

clean:
	rm -rf $(BUILD) $(SAN_BUILD)
