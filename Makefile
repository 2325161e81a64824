# Two commands set everything up on a fresh Debian 12 machine:
#   make run    install what is missing, build, start Qiro
#   make test   install what is missing, build, run every test
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)

.PHONY: all deps configure build test run run-agent bench clean format format-check

all: build

deps:
	@bash scripts/install-deps.sh

$(BUILD_DIR)/build.ninja:
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

configure: $(BUILD_DIR)/build.ninja

build: deps configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) --timeout 600

run: build
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  $(BUILD_DIR)/bin/Qiro; \
	else \
	  echo "no display: starting under xvfb-run"; \
	  xvfb-run -a $(BUILD_DIR)/bin/Qiro; \
	fi

run-agent: build
	$(BUILD_DIR)/bin/qiro_print_agent

bench: build
	@for b in $(BUILD_DIR)/bench/*; do [ -x "$$b" ] && echo "== $$b" && "$$b"; done; true

clean:
	rm -rf $(BUILD_DIR)/CMakeFiles $(BUILD_DIR)/build.ninja $(BUILD_DIR)/bin $(BUILD_DIR)/tests $(BUILD_DIR)/bench

# House style: .clang-format at the root; the test suite checks it too.
format:
	@git ls-files '*.cpp' '*.h' | xargs -r -P $(JOBS) -n 40 clang-format -i

format-check:
	@git ls-files '*.cpp' '*.h' | xargs -r -P $(JOBS) -n 40 clang-format --dry-run -Werror
