# User-facing commands. `make run` and `make test` work on a fresh Debian machine.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
SAMPLE ?= examples/ht-imp
PREFIX ?= /usr/local
PKGS := cmake ninja-build g++ clang lld python3 libfmt-dev nlohmann-json3-dev libcli11-dev libssl-dev \
        libcurl4-openssl-dev libgtest-dev libgmock-dev libbenchmark-dev libxml2-dev ca-certificates

.PHONY: setup test-python build test run bench install clean

setup:
	@missing=""; for p in $(PKGS); do \
	  dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $$missing </dev/null; \
	fi

# The S3 tests run against moto's server: the system's Python when it has moto and boto3,
# otherwise a virtual environment under the build directory that this target fills with pip.
TEST_VENV := $(BUILD_DIR)/test-python
test-python: setup
	@if python3 -c 'import moto.server, boto3' 2>/dev/null; then \
	  echo python3 > $(BUILD_DIR)/.test-python; \
	elif [ -x $(TEST_VENV)/bin/python ] && $(TEST_VENV)/bin/python -c 'import moto.server, boto3' 2>/dev/null; then \
	  echo $(abspath $(TEST_VENV))/bin/python > $(BUILD_DIR)/.test-python; \
	else \
	  echo "The S3 tests need Python's moto and boto3; installing them into $(TEST_VENV)"; \
	  python3 -m venv $(TEST_VENV) 2>/dev/null || { \
	    apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends python3-venv </dev/null \
	    && python3 -m venv $(TEST_VENV); } && \
	  $(TEST_VENV)/bin/python -m pip install --quiet 'moto[server]' boto3 && \
	  echo $(abspath $(TEST_VENV))/bin/python > $(BUILD_DIR)/.test-python || { \
	    echo "make test: could not install moto and boto3 (pip had no access to the Python package" \
	         "index?). Install them for python3 yourself, e.g. 'pip install \"moto[server]\" boto3'," \
	         "or put a virtual environment that has them at $(TEST_VENV), then run make test again." >&2; \
	    exit 1; }; \
	fi

# setup comes first, so that a fresh machine has cmake before the build tree is made.
$(BUILD_DIR)/build.ninja: | setup
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) -j $(JOBS)

# No more tests that compute run at once than JOBS (the "cpu" slots of the resource file); up to
# four tests that wait on a stalled store ("waits") run beside them.
test: setup build test-python
	@printf '{"version": {"major": 1, "minor": 0}, "local": [{"cpu": [{"id": "0", "slots": %s}], %s}]}\n' \
	  $(JOBS) '"waits": [{"id": "0", "slots": 4}]' > $(BUILD_DIR)/test-resources.json
	cd $(BUILD_DIR) && PELVANE_TEST_PYTHON="$$(cat .test-python)" ctest --output-on-failure \
	  -j $$(( $(JOBS) + 4 )) --resource-spec-file test-resources.json

# run and bench build only their own program and what it links, not the tests.
run: setup $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) -j $(JOBS) --target pelvane
	./$(BUILD_DIR)/cli/pelvane validate $(SAMPLE)

bench: setup $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) -j $(JOBS) --target pelvane-bench
	./$(BUILD_DIR)/bench/pelvane-bench

# install builds the two programs only and installs them, stripped, into $(DESTDIR)$(PREFIX)/bin.
install: setup $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) -j $(JOBS) --target pelvane pelvane-regxml
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) --prefix "$(PREFIX)" --strip

clean:
	rm -rf $(BUILD_DIR)
