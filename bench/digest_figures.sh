#!/bin/bash
# The digest phase's figures, each one command: the phase alone (BM_DigestFiles of
# pelvane-bench) and whole `pelvane validate` runs on a generated package, against the reference
# the figure is measured by:
#   single sha1|sha256  one 2 GiB file, warm, against one core's `openssl speed -evp` throughput
#   multi               eight 256 MiB files at --hash-concurrency 8, warm, against eight
#                       `openssl dgst -sha1` run side by side
#   cold                the 2 GiB file evicted from the page cache before each run, against
#                       `dd iflag=direct` reading it
# Usage: bench/digest_figures.sh FIGURE [build directory]. ROUNDS=n runs (default 5) alternate
# between the two sides and the medians count. The files stay in FIGURES_DIR (default a
# directory under the system's temporary directory) for later runs. On a machine busy with other
# work, NICE=-15 (as root) runs both sides ahead of it, as a quiet machine would.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
figure="${1:?usage: digest_figures.sh single sha1|sha256 | multi | cold [build directory]}"
shift
algorithm=sha1
if [ "$figure" = single ]; then
    algorithm="${1:?single needs sha1 or sha256}"
    shift
fi
build="${1:-$here/build}"
pelvane="$build/cli/pelvane"
bench="$build/bench/pelvane-bench"
[ -x "$pelvane" ] && [ -x "$bench" ] || { echo "build pelvane and pelvane-bench first" >&2; exit 1; }
dir="${FIGURES_DIR:-${TMPDIR:-/tmp}/pelvane-digest-figures}"
rounds=${ROUNDS:-5}
run() { nice -n "${NICE:-0}" "$@"; }
mkdir -p "$dir/data"

# Random content, made once.
make_file() {  # name MiB
    local path="$dir/data/$1"
    if [ ! -f "$path" ] || [ "$(stat -c %s "$path")" != $(($2 << 20)) ]; then
        head -c $(($2 << 20)) /dev/urandom >"$path.part" && mv "$path.part" "$path"
    fi
}

# A package of the bundled sample's CPL and track file plus the given files, with a PKL of their
# digests in `algorithm`.
make_package() {  # package-name files...
    local pkg="$dir/$1" sample="$here/examples/sample-imp" uri=http://www.w3.org/2000/09/xmldsig#sha1
    shift
    [ "$algorithm" = sha256 ] && uri=http://www.w3.org/2001/04/xmlenc#sha256
    rm -rf "$pkg"
    mkdir -p "$pkg"
    cp "$sample"/CPL_*.xml "$sample"/*.mxf "$sample"/VOLINDEX.xml "$pkg"/
    local pkl=15e778c6-e524-4425-bc55-55ca602d84f9 assets="" entries="" i=0 f id
    for f in "$pkg"/CPL_*.xml "$pkg"/*.mxf "$@"; do
        [ -e "$pkg/$(basename "$f")" ] || ln "$f" "$pkg/$(basename "$f")"
        id=$(printf '6b1d0a3e-0000-4000-8000-%012d' "$i")
        i=$((i + 1))
        assets+="<Asset><Id>urn:uuid:$id</Id><ChunkList><Chunk><Path>$(basename "$f")</Path></Chunk></ChunkList></Asset>"
        entries+="<Asset><Id>urn:uuid:$id</Id><Hash>$(openssl dgst "-$algorithm" -binary "$f" | base64)</Hash>"
        entries+="<Size>$(stat -c %s "$f")</Size><Type>application/mxf</Type>"
        entries+="<HashAlgorithm Algorithm=\"$uri\"/></Asset>"
    done
    cat >"$pkg/ASSETMAP.xml" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<AssetMap xmlns="http://www.smpte-ra.org/schemas/429-9/2007/AM"><Id>urn:uuid:7353868a-57c6-49d3-8a2d-32827d21b364</Id><Creator>bench</Creator><VolumeCount>1</VolumeCount><IssueDate>2024-01-19T15:48:42Z</IssueDate><Issuer>bench</Issuer><AssetList>$assets<Asset><Id>urn:uuid:$pkl</Id><PackingList>true</PackingList><ChunkList><Chunk><Path>PKL_$pkl.xml</Path></Chunk></ChunkList></Asset></AssetList></AssetMap>
EOF
    cat >"$pkg/PKL_$pkl.xml" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<PackingList xmlns="http://www.smpte-ra.org/schemas/2067-2/2016/PKL"><Id>urn:uuid:$pkl</Id><IssueDate>2024-01-19T15:48:42Z</IssueDate><Issuer>bench</Issuer><Creator>bench</Creator><AssetList>$entries</AssetList></PackingList>
EOF
    # Every digest must verify, or the figure would time a failure.
    local want=$((i)) line
    line=$("$pelvane" validate "$pkg" --exit-zero | grep "asset hashes verified" || true)
    if [ "$line" != "  ok  $want/$want asset hashes verified" ]; then
        echo "the generated package does not verify: ${line:-no digest lines}" >&2
        exit 1
    fi
}

seconds() {  # command...
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    python3 -c "print($end - $start)"
}

# Drops one file's pages from the page cache (it must not be in use or dirty).
evict() { python3 -c "import os, sys; fd = os.open(sys.argv[1], os.O_RDONLY); os.fsync(fd); os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)" "$1"; }
# The phase alone over the files of one directory, in bytes per second.
phase_rate() {  # directory
    local sha=1
    [ "$algorithm" = sha256 ] && sha=256
    PELVANE_DIGEST_FILES_DIR="$1" run "$bench" --benchmark_filter="BM_DigestFiles/sha:$sha/" \
        --benchmark_format=json 2>/dev/null |
        python3 -c 'import json, sys; print(json.load(sys.stdin)["benchmarks"][0]["bytes_per_second"])'
}

# A directory of links to the given files, for phase_rate.
file_set() {  # name files...
    local set="$dir/$1"
    shift
    rm -rf "$set"
    mkdir -p "$set"
    ln "$@" "$set"/
}

median() { python3 -c "import statistics, sys; print(statistics.median(map(float, sys.argv[1:])))" "$@"; }
validate() { run "$pelvane" validate "$1" -f json --exit-zero "${@:2}"; }

case "$figure" in
single)
    make_file big.mxf 2048
    make_package "single-$algorithm" "$dir/data/big.mxf"
    file_set files-single "$dir/data/big.mxf"
    cat "$dir/data/big.mxf" >/dev/null
    ours=() phase=() speed=()
    for ((r = 0; r < rounds; r++)); do
        phase+=("$(phase_rate "$dir/files-single")")
        ours+=("$(seconds validate "$dir/single-$algorithm")")
        speed+=("$(run openssl speed -evp "$algorithm" -bytes 1048576 -seconds 2 -mr 2>/dev/null |
            awk -F: '/^\+F:/ { print $4 }')")
    done
    t=$(median "${ours[@]}")
    p=$(median "${phase[@]}")
    limit=$(median "${speed[@]}")
    python3 -c "
b = 2048 << 20
print(f'one 2 GiB file, {\"$algorithm\"}, warm: one core of openssl speed {$limit / 1e9:.2f} GB/s; '
      f'phase {$p / 1e9:.2f} GB/s, ratio {$p / $limit:.2f} (target 0.9); '
      f'whole run {$t:.2f} s = {b / $t / 1e9:.2f} GB/s, ratio {b / $t / $limit:.2f}')"
    ;;
multi)
    files=()
    for i in 0 1 2 3 4 5 6 7; do
        make_file "part$i.mxf" 256
        files+=("$dir/data/part$i.mxf")
    done
    make_package multi "${files[@]}"
    file_set files-multi "${files[@]}"
    cat "${files[@]}" >/dev/null
    ours=() phase=() theirs=()
    for ((r = 0; r < rounds; r++)); do
        phase+=("$(phase_rate "$dir/files-multi")")
        ours+=("$(seconds validate "$dir/multi" --hash-concurrency 8)")
        theirs+=("$(seconds run sh -c 'printf "%s\0" "$@" | xargs -0 -P 8 -n 1 openssl dgst -sha1' sh "${files[@]}")")
    done
    t=$(median "${ours[@]}")
    p=$(python3 -c "print((2048 << 20) / $(median "${phase[@]}"))")
    o=$(median "${theirs[@]}")
    python3 -c "
print(f'eight 256 MiB files, sha1, warm: eight openssl dgst {$o:.2f} s; '
      f'phase {$p:.2f} s, ratio {$o / $p:.2f} (target 1.0); whole run {$t:.2f} s, ratio {$o / $t:.2f}')"
    ;;
cold)
    make_file big.mxf 2048
    make_package cold "$dir/data/big.mxf"
    ours=() theirs=()
    for ((r = 0; r < rounds; r++)); do
        evict "$dir/data/big.mxf"
        ours+=("$(seconds validate "$dir/cold")")
        evict "$dir/data/big.mxf"
        theirs+=("$(seconds run dd if="$dir/data/big.mxf" of=/dev/null bs=4M iflag=direct)")
    done
    t=$(median "${ours[@]}")
    d=$(median "${theirs[@]}")
    python3 -c "
print(f'one 2 GiB file, sha1, cold: pelvane {$t:.2f} s, dd iflag=direct {$d:.2f} s; '
      f'ratio {$d / $t:.2f} (target 0.95)')"
    ;;
*)
    echo "unknown figure $figure" >&2
    exit 2
    ;;
esac
