#!/bin/bash
# Throughput of the digest phase against `openssl dgst` over the same files with the same
# parallelism (xargs -P), warm caches. Prints both figures and their ratio per configuration.
# Usage: bench/digest_vs_openssl.sh [pelvane-bench binary] [scratch directory]; ROUNDS=n sets
# the number of alternating runs per configuration (default 5). bench/digest_figures.sh gives the
# one-large-file, eight-file and cold-cache figures.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
bench="${1:-$(ls -t "$here"/build*/bench/pelvane-bench 2>/dev/null | head -1)}"
[ -x "$bench" ] || { echo "pelvane-bench not found; build it or pass its path" >&2; exit 1; }
own_dir=0
if [ $# -ge 2 ]; then dir="$2"; else dir="$(mktemp -d)"; own_dir=1; fi
cleanup() { if [ "$own_dir" = 1 ]; then rm -rf "$dir"; fi; }
trap cleanup EXIT

# The layout digest_bench.cpp reads: large/ 16 x 64 MiB, small/ 2,000 x 64 KiB.
make_set() {  # name count bytes
    mkdir -p "$dir/$1"
    local i
    for ((i = 0; i < $2; i++)); do
        [ -f "$dir/$1/$i.mxf" ] || head -c "$3" /dev/urandom >"$dir/$1/$i.mxf"
    done
}
make_set large 16 $((64 << 20))
make_set small 2000 $((64 << 10))
cat "$dir"/large/* "$dir"/small/* >/dev/null  # warm the page cache

declare -A count=([0]=16 [1]=2000) bytes=([0]=$((16 * (64 << 20))) [1]=$((2000 * (64 << 10))))
declare -A setname=([0]=large [1]=small)

# One run of openssl over one set, in bytes per second.
openssl_rate() {  # set algorithm parallelism
    local per=$(((count[$1] + $3 - 1) / $3)) start end
    start=$(date +%s.%N)
    find "$dir/${setname[$1]}" -type f -print0 |
        xargs -0 -P "$3" -n "$per" openssl dgst "-$2" >/dev/null
    end=$(date +%s.%N)
    python3 -c "print(${bytes[$1]} / ($end - $start))"
}

# One run of the benchmark for one configuration, in bytes per second.
own_rate() {  # set sha parallelism
    PELVANE_DIGEST_BENCH_DIR="$dir" "$bench" \
        --benchmark_filter="BM_DigestPhase/set:$1/sha:$2/concurrency:$3/" \
        --benchmark_format=json 2>/dev/null |
        python3 -c 'import json, sys; print(json.load(sys.stdin)["benchmarks"][0]["bytes_per_second"])'
}

median() { python3 -c "import statistics, sys; print(statistics.median(map(float, sys.argv[1:])))" "$@"; }

# Runs alternate between the two tools and the median of each counts, so that load from other
# processes on the machine weighs on both alike and single lucky or unlucky runs do not.
rounds=${ROUNDS:-5}
printf "%-6s %-7s %3s %14s %14s %7s\n" set digest P "pelvane MB/s" "openssl MB/s" ratio
worst=""
for s in 0 1; do
    for alg in sha1 sha256; do
        sha=$([ "$alg" = sha256 ] && echo 256 || echo 1)
        for p in 1 4 8; do
            ours_runs=()
            theirs_runs=()
            for ((r = 0; r < rounds; r++)); do
                ours_runs+=("$(own_rate "$s" "$sha" "$p")")
                theirs_runs+=("$(openssl_rate "$s" "$alg" "$p")")
            done
            ours=$(median "${ours_runs[@]}")
            theirs=$(median "${theirs_runs[@]}")
            ratio=$(python3 -c "print(f'{$ours / $theirs:.2f}')")
            printf "%-6s %-7s %3s %14.0f %14.0f %7s\n" "${setname[$s]}" "$alg" "$p" \
                "$(python3 -c "print($ours / 1e6)")" "$(python3 -c "print($theirs / 1e6)")" "$ratio"
            worst=$(python3 -c "print(min(float('$ratio'), float('${worst:-inf}')))")
        done
    done
done
echo "lowest ratio: $worst (target: at least 0.9)"
