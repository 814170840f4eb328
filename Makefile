# User-facing commands. `make run` and `make test` work on a fresh Debian machine.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
SAMPLE ?= examples/sample-imp
PKGS := cmake ninja-build g++ clang python3 libfmt-dev nlohmann-json3-dev libcli11-dev libssl-dev \
        libcurl4-openssl-dev libgtest-dev libgmock-dev libbenchmark-dev libxml2-dev ca-certificates

.PHONY: setup build test run bench clean

setup:
	@missing=""; for p in $(PKGS); do \
	  dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $$missing </dev/null; \
	fi
	@python3 -c 'import moto.server, boto3' 2>/dev/null || { \
	  echo "setup: the S3 tests need the Python packages moto (with its server) and boto3, and" \
	       "'python3 -c \"import moto.server, boto3\"' failed; install them (pip install 'moto[server]' boto3)." >&2; \
	  exit 1; }

$(BUILD_DIR)/build.ninja:
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: setup build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

run: setup build
	./$(BUILD_DIR)/cli/pelvane validate $(SAMPLE)

bench: setup build
	./$(BUILD_DIR)/bench/pelvane-bench

clean:
	rm -rf $(BUILD_DIR)
