#!/usr/bin/env bash
# A 10 MiB file saved to a loopback bucket by bucket_bench beside curl's own Signature Version 4
# upload (--aws-sigv4) of the same file to the same bucket: s3rver behind
# tests/peers/bucket-peer.mjs, which checks both signatures. Prints the median milliseconds of
# curl's whole process, of one save inside a running program and of a whole bucket_bench process
# with one save, and their ratios to curl. Needs a tree built with -DMERROWBY_BENCH=ON (the
# bucket_bench target; build/, or the build folder given as the one argument); installs the
# peers' npm packages as the tests do when missing.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
cmake -DNPM="$(command -v npm)" -DDIR="$build/tests/peers" -P "$top/tests/peers/install.cmake"
work=$(mktemp -d)
trap 'exec 3>&-; wait; rm -rf "$work"' EXIT
head -c $((10 * 1048576)) /dev/urandom >"$work/ten.bin"
mkdir "$work/peer"
coproc PEER { node "$build/tests/peers/bucket-peer.mjs" "$work/peer" 2>/dev/null; }
# The peer serves until its standard input closes: fd 3 is its one writer, closed on exit.
exec 3>&"${PEER[1]}"
eval "exec ${PEER[1]}>&-"
read -r ready port <&"${PEER[0]}"
[ "$ready" = READY ] || { echo "the bucket didn't start" >&2; exit 1; }
export MERROWBY_BUCKET_ORIGIN="https://127.0.0.1:$port" MERROWBY_BUCKET_CA="$work/peer/ca.pem" \
       MERROWBY_BUCKET_FILE="$work/ten.bin"
python3 - "$build/bench/bucket_bench" "$work" "$port" <<'PY'
import json, statistics, subprocess, sys, time, uuid
bench, work, port = sys.argv[1:]
def median_ms(command):
    times = []
    for _ in range(9):
        start = time.perf_counter()
        subprocess.run(command(), check=True, stdout=subprocess.DEVNULL)
        times.append((time.perf_counter() - start) * 1000)
    return statistics.median(times)
ours = median_ms(lambda: [bench, "--benchmark_filter=UploadOnce"])
# One save inside a running program, as the program makes it: the process's start-up left out.
inside = json.loads(subprocess.run([bench, "--benchmark_filter=SaveTenMiB", "--benchmark_repetitions=5",
                                    "--benchmark_report_aggregates_only=true", "--benchmark_format=json"],
                                   check=True, capture_output=True, text=True).stdout)
saved = next(b["real_time"] for b in inside["benchmarks"] if b.get("aggregate_name") == "median")
curl = median_ms(lambda: ["curl", "-sf", "-o", "/dev/null", "--cacert", f"{work}/peer/ca.pem",
                          "--aws-sigv4", "aws:amz:us-east-1:s3", "--user", "S3RVER:S3RVER",
                          "-H", "x-amz-content-sha256: UNSIGNED-PAYLOAD", "-H", "Content-Type: application/octet-stream",
                          "-T", f"{work}/ten.bin", f"https://127.0.0.1:{port}/photos/curl/{uuid.uuid4()}.bin"])
print(f"curl --aws-sigv4 upload: {curl:.1f} ms")
print(f"one save in a running program: {saved:.1f} ms   ratio {saved / curl:.2f}")
print(f"bucket_bench process with one save: {ours:.1f} ms   ratio {ours / curl:.2f}")
PY
