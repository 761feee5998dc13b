#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks (Release) into build-bench/, and runs them all.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DORLAKT_BENCH=ON -DORLAKT_TESTS=OFF >/dev/null
cmake --build build-bench -j"$(nproc)"
export QT_QPA_PLATFORM=offscreen
for b in bench_register bench_history bench_memory bench_search bench_report bench_export bench_textfile; do
  build-bench/bench/$b --benchmark_repetitions=3 --benchmark_report_aggregates_only=true 2>/dev/null | grep -E 'median|Benchmark'
done
bash bench/startup.sh build-bench 15
# The server figures against a throwaway PostgreSQL server of their own that syncs to disk.
if pg=$(ORLAKT_PG_DURABLE=1 bash tools/pg-server.sh start); then
  trap 'bash tools/pg-server.sh stop "$pg"' EXIT
  ORLAKT_PG_HOST=$pg build-bench/bench/bench_server --benchmark_repetitions=3 \
    --benchmark_report_aggregates_only=true 2>/dev/null | grep -E 'median|Benchmark'
fi
