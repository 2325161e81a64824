# Two commands set everything up on a fresh Debian 12 machine:
#   make run    install what is missing, build, start Qiro
#   make test   install what is missing, build, run every test
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
# The tests wait more than they compute (sockets, timers, the stand-in
# cloud): on two cores, one at a time per core kept the cores 43% busy, and
# three per core ran the suite in 6 min instead of 13. Up to 16 at once.
TEST_JOBS ?= $(shell j=$$(( $(JOBS) * 3 )); if [ $$j -gt 16 ]; then j=16; fi; if [ $$j -lt $(JOBS) ]; then j=$(JOBS); fi; echo $$j)

.PHONY: all deps configure build test test-sanitize run run-agent service-day bench fuzz clean format format-check

all: build

deps:
	@bash scripts/install-deps.sh

$(BUILD_DIR)/build.ninja:
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

configure: $(BUILD_DIR)/build.ninja

build: deps configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(TEST_JOBS) --timeout 600

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer, in a
# build folder of its own and with GCC whatever the default build uses. The
# sanitizers' options (and LeakSanitizer's cmake/sanitize/lsan.supp) reach
# every test and the programs it starts through CTest. Not part of `make test`.
SANITIZE_DIR ?= build-sanitize
# An instrumented link takes gigabytes of memory: a few at a time.
SANITIZE_TEST_JOBS ?= 4

$(SANITIZE_DIR)/build.ninja:
	CC=gcc CXX=g++ cmake -S . -B $(SANITIZE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DQIRO_SANITIZE=ON

test-sanitize: deps $(SANITIZE_DIR)/build.ninja
	QT_QPA_PLATFORM=offscreen bash scripts/test-sanitize.sh $(SANITIZE_DIR) $(SANITIZE_TEST_JOBS)

# Starts the stand-in cloud (unless SERVER_BASE_URL is set), then Qiro
# pointed at it; the stand-in stops when Qiro exits.
run: build
	@bash scripts/run-with-stand-in.sh $(BUILD_DIR)/bin

run-agent: build
	$(BUILD_DIR)/bin/qiro_print_agent

# A day of service on this machine (root; network namespaces, a virtual
# display): orders from the station and three waiters' devices while the
# cloud, the agent, the station, a printer and a waiter's network fail on a
# schedule, then the account. SD_MINUTES, SD_ORDERS, SD_SHORT=1 (README).
service-day: build
	@bash scripts/service-day.sh $(BUILD_DIR)/bin

bench: deps configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target all benchmarks
	@for b in $(BUILD_DIR)/bench/*; do [ -x "$$b" ] && echo "== $$b" && "$$b"; done; true

# libFuzzer harnesses (fuzz/): clang, ASan and UBSan, in their own build folder;
# each runs FUZZ_SECONDS on a copy of its seeds and a fault fails the target.
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
fuzz: deps
	@JOBS=$(JOBS) bash fuzz/run-fuzz.sh $(FUZZ_DIR) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD_DIR)/CMakeFiles $(BUILD_DIR)/build.ninja $(BUILD_DIR)/bin $(BUILD_DIR)/tests $(BUILD_DIR)/bench

# House style: .clang-format at the root; the test suite checks it too.
format:
	@git ls-files '*.cpp' '*.h' | xargs -r -P $(JOBS) -n 40 clang-format -i

format-check:
	@git ls-files '*.cpp' '*.h' | xargs -r -P $(JOBS) -n 40 clang-format --dry-run -Werror
