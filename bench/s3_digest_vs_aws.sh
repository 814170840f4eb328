#!/bin/bash
# Digests of S3 objects: `pelvane validate s3://…` (ranged parts streamed into the digest) against
# `aws s3 cp s3://… - | openssl dgst -sha1` with the same parallelism, both against one moto
# server on loopback. Prints each tool's throughput, their ratio, and pelvane's peak memory.
# Usage: bench/s3_digest_vs_aws.sh [pelvane binary]; OBJECTS=n and MIB=m set the package (default
# 8 objects of 64 MiB), ROUNDS=r the alternating runs (default 3). Needs python3 with moto, the
# aws command and GNU time.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
pelvane="${1:-$(ls -t "$here"/build*/cli/pelvane 2>/dev/null | head -1)}"
[ -x "$pelvane" ] || { echo "pelvane not found; build it or pass its path" >&2; exit 1; }
command -v aws >/dev/null || { echo "the aws command is needed for the comparison" >&2; exit 1; }
objects=${OBJECTS:-8}
mib=${MIB:-64}
rounds=${ROUNDS:-3}
dir="$(mktemp -d)"
server=""
cleanup() { [ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$dir"; }
trap cleanup EXIT

# A package whose PKL lists every object with its size and SHA-1.
head -c $((mib << 20)) /dev/urandom >"$dir/essence.mxf"
size=$(stat -c %s "$dir/essence.mxf")
digest=$(openssl dgst -sha1 -binary "$dir/essence.mxf" | base64)
pkl_id=11111111-2222-4333-8444-555555555555
{
    echo '<?xml version="1.0" encoding="UTF-8"?>'
    echo '<AssetMap xmlns="http://www.smpte-ra.org/schemas/429-9/2007/AM">'
    echo '<Id>urn:uuid:aaaaaaaa-2222-4333-8444-555555555555</Id><VolumeCount>1</VolumeCount>'
    echo '<IssueDate>2026-01-01T00:00:00Z</IssueDate><Issuer>bench</Issuer><Creator>bench</Creator><AssetList>'
    echo "<Asset><Id>urn:uuid:$pkl_id</Id><PackingList>true</PackingList><ChunkList><Chunk><Path>PKL.xml</Path></Chunk></ChunkList></Asset>"
    for ((i = 0; i < objects; i++)); do
        printf '<Asset><Id>urn:uuid:00000000-0000-4000-8000-%012d</Id><ChunkList><Chunk><Path>essence_%d.mxf</Path></Chunk></ChunkList></Asset>\n' "$i" "$i"
    done
    echo '</AssetList></AssetMap>'
} >"$dir/ASSETMAP.xml"
{
    echo '<?xml version="1.0" encoding="UTF-8"?>'
    echo '<PackingList xmlns="http://www.smpte-ra.org/schemas/2067-2/2016/PKL">'
    echo "<Id>urn:uuid:$pkl_id</Id><IssueDate>2026-01-01T00:00:00Z</IssueDate><Issuer>bench</Issuer><Creator>bench</Creator><AssetList>"
    for ((i = 0; i < objects; i++)); do
        printf '<Asset><Id>urn:uuid:00000000-0000-4000-8000-%012d</Id><Hash>%s</Hash><Size>%d</Size><Type>application/mxf</Type></Asset>\n' "$i" "$digest" "$size"
    done
    echo '</AssetList></PackingList>'
} >"$dir/PKL.xml"

python3 - "$dir" "$objects" >"$dir/seed.json" <<'EOF'
import json, sys
d, n = sys.argv[1], int(sys.argv[2])
items = [{"key": "pkg/ASSETMAP.xml", "body_file": d + "/ASSETMAP.xml"},
         {"key": "pkg/PKL.xml", "body_file": d + "/PKL.xml"}]
items += [{"key": f"pkg/essence_{i}.mxf", "body_file": d + "/essence.mxf"} for i in range(n)]
print(json.dumps({"buckets": {"bench": items}}))
EOF
python3 "$here/core/storage/testdata/moto_server.py" "$dir/seed.json" >"$dir/port" 2>/dev/null &
server=$!
for _ in $(seq 100); do [ -s "$dir/port" ] && break; sleep 0.2; done
port=$(head -1 "$dir/port")
export AWS_ACCESS_KEY_ID=bench AWS_SECRET_ACCESS_KEY=bench AWS_REGION=us-east-1
export AWS_ENDPOINT_URL="http://127.0.0.1:$port" AWS_EC2_METADATA_DISABLED=true
total=$((objects * size))

ours() {
    local start end
    start=$(date +%s.%N)
    /usr/bin/time -f "%M" -o "$dir/rss" "$pelvane" validate s3://bench/pkg/ --hash-concurrency "$objects" \
        -f csv --exit-zero >"$dir/out" 2>&1
    end=$(date +%s.%N)
    grep -q "FILE-HASH-ERROR" "$dir/out" && { echo "pelvane reported a digest failure" >&2; cat "$dir/out" >&2; exit 1; }
    python3 -c "print($total / ($end - $start) / 1e6)"
}
theirs() {
    local start end
    start=$(date +%s.%N)
    seq 0 $((objects - 1)) | xargs -P "$objects" -I{} sh -c \
        "aws s3 cp s3://bench/pkg/essence_{}.mxf - --only-show-errors | openssl dgst -sha1 >/dev/null"
    end=$(date +%s.%N)
    python3 -c "print($total / ($end - $start) / 1e6)"
}
median() { python3 -c "import statistics, sys; print(statistics.median(map(float, sys.argv[1:])))" "$@"; }

ours_runs=() theirs_runs=() rss_runs=()
for ((r = 0; r < rounds; r++)); do
    ours_runs+=("$(ours)")
    rss_runs+=("$(cat "$dir/rss")")
    theirs_runs+=("$(theirs)")
done
o=$(median "${ours_runs[@]}")
t=$(median "${theirs_runs[@]}")
printf "objects %d x %d MiB, parallelism %d\n" "$objects" "$mib" "$objects"
printf "pelvane  %8.1f MB/s (peak RSS %d KiB)\n" "$o" "$(median "${rss_runs[@]}" | cut -d. -f1)"
printf "aws cli  %8.1f MB/s\n" "$t"
python3 -c "print('ratio    %.2f' % ($o / $t))"
