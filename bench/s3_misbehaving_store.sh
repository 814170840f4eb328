#!/bin/bash
# What a misbehaving S3 store costs `pelvane validate`: wall time and peak memory of a run against
# each way of misbehaving of core/storage/testdata/hostile_s3.py, beside a healthy store. The
# listing of 1,000,000 keys ("fresh") should stay under 1 GB, and a dripping or stalled store
# should need no more memory than the healthy one.
# Usage: bench/s3_misbehaving_store.sh [pelvane binary]; BUCKETS="..." picks the ways (default
# plain drip stall short fresh huge), WINDOW=s the speed-floor window in seconds (default 30,
# the real one). Needs python3 and GNU time.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
pelvane="${1:-$(ls -t "$here"/build*/cli/pelvane 2>/dev/null | head -1)}"
[ -x "$pelvane" ] || { echo "pelvane not found; build it or pass its path" >&2; exit 1; }
buckets=${BUCKETS:-plain drip stall short fresh huge}
dir="$(mktemp -d)"
server=""
cleanup() { [ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$dir"; }
trap cleanup EXIT

python3 "$here/core/storage/testdata/hostile_s3.py" "$here/cli/testdata/packages/cpl-id-mismatch" \
    >"$dir/port" &
server=$!
for _ in $(seq 50); do [ -s "$dir/port" ] && break; sleep 0.1; done
port=$(head -1 "$dir/port")

export HOME="$dir" AWS_EC2_METADATA_DISABLED=true AWS_REGION=us-east-1 \
    AWS_ACCESS_KEY_ID=AKIDBENCH AWS_SECRET_ACCESS_KEY=bench AWS_ENDPOINT_URL="http://127.0.0.1:$port"
unset http_proxy HTTP_PROXY all_proxy ALL_PROXY
if [ -n "${WINDOW:-}" ]; then export PELVANE_TEST_S3_LOW_SPEED_TIME="$WINDOW"; fi

printf '%-12s %10s %14s\n' store seconds "peak MiB"
for bucket in $buckets; do
    /usr/bin/time -f '%e %M' -o "$dir/time" "$pelvane" validate "s3://$bucket/pkg" --skip-hashes \
        >/dev/null 2>&1 || true
    read -r seconds kib < <(tail -1 "$dir/time")
    printf '%-12s %10s %14s\n' "$bucket" "$seconds" "$((kib / 1024))"
done
