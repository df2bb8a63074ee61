#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build for a bounded time and reports what it found.
#   tools/fuzz.sh BUILD_DIR SECONDS_PER_TARGET [JOBS]
# Corpora grow in BUILD_DIR/corpus/<target>/, seeded from our own files; findings (crash-*,
# timeout-*, oom-*, leak-*) land in BUILD_DIR/artifacts/<target>/. Exit status 1 when any
# target found something.
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
seconds=${2:-60}
jobs=${3:-4}
root=$(cd "$(dirname "$0")/.." && pwd)
bin="$build/fuzz"
corpus="$build/corpus"
artifacts="$build/artifacts"
# Findings of an earlier run are kept aside, so this run's report is its own.
if [ -d "$artifacts" ]; then rm -rf "$artifacts.previous" && mv "$artifacts" "$artifacts.previous"; fi
mkdir -p "$corpus" "$artifacts" "$build/fuzz-run"

seed() {  # seed TARGET FILES...
  local t=$1
  shift
  mkdir -p "$corpus/$t"
  for f in "$@"; do [ -f "$f" ] && cp -f "$f" "$corpus/$t/seed_$(basename "$f")"; done
  if [ -d "$root/fuzz/regressions/$t" ]; then cp -f "$root/fuzz/regressions/$t"/* "$corpus/$t/" 2>/dev/null || true; fi
}
seed fuzz_scene "$root"/scenes/*.json "$root"/scenes/templates/*.json "$root"/tests/fixtures/*.json \
  "$root"/bench/horde_scene.json
rm -f "$corpus/fuzz_scene/seed_schema.json"
seed fuzz_scenario "$root"/tests/scenarios/*.scn
seed fuzz_settings "$root"/config/settings.json
seed fuzz_template "$root"/scenes/templates/*.json
seed fuzz_recording "$root"/tests/recordings/*.rec
seed fuzz_dump "$root"/tests/scenarios/flow_title_to_horde.scn
seed fuzz_model "$root"/assets/models/*.gltf "$root"/tests/fixtures/*.gltf
mkdir -p "$corpus/fuzz_navmesh_bake"
"$bin/make_bake_seeds" "$corpus/fuzz_navmesh_bake"
mkdir -p "$corpus/fuzz_cli"
i=0
while IFS= read -r line; do
  i=$((i + 1))
  # One argument list per line, arguments separated by spaces; NUL-separated for the target.
  printf '%s' "$line" | tr ' ' '\0' > "$corpus/fuzz_cli/seed_$i"
done <<'ARGS'
--headless --frames 120 --dump run.json --log -
--headless --scene 0 --script tests/scenarios/flow_title_to_horde.scn
--headless --frames 3 --screenshot title.png --screen 1280x720
--scene-file scenes/inicio.json --seed 7 --dt 0.02
--validate --settings config/settings.json
--bake
--bench horde
--help
ARGS

status=0
targets=(fuzz_scene fuzz_scenario fuzz_settings fuzz_navmesh_bake fuzz_cli fuzz_template fuzz_recording fuzz_dump fuzz_model)
declare -A extra=([fuzz_scene]="-dict=$root/fuzz/json.dict -max_len=16384"
                  [fuzz_settings]="-dict=$root/fuzz/json.dict -max_len=4096"
                  [fuzz_template]="-dict=$root/fuzz/json.dict -max_len=8192"
                  [fuzz_recording]="-max_len=16384" [fuzz_dump]="-max_len=256"
                  [fuzz_scenario]="-max_len=8192" [fuzz_navmesh_bake]="-max_len=65536" [fuzz_cli]="-max_len=512"
                  [fuzz_model]="-dict=$root/fuzz/json.dict -max_len=65536")
running=0
for t in "${targets[@]}"; do
  mkdir -p "$artifacts/$t"
  # A run stops at its first finding; -timeout (seconds) makes an input that runs longer a
  # finding too.
  # shellcheck disable=SC2086
  (cd "$build/fuzz-run" && "$bin/$t" "$corpus/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$artifacts/$t/" ${extra[$t]} > "$artifacts/$t.log" 2>&1 || true) &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

printf '%-18s %12s %10s %12s %s\n' target executions corpus "corpus_KiB" findings
for t in "${targets[@]}"; do
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$artifacts/$t.log" | grep -o '[0-9]*$' || echo "?")
  files=$(find "$corpus/$t" -type f | wc -l)
  kib=$(du -sk "$corpus/$t" | cut -f1)
  found=$(find "$artifacts/$t" -type f \( -name 'crash-*' -o -name 'timeout-*' -o -name 'oom-*' -o -name 'leak-*' \) | wc -l)
  printf '%-18s %12s %10s %12s %s\n' "$t" "$execs" "$files" "$kib" "$found"
  if [ "$found" -gt 0 ]; then
    status=1
    find "$artifacts/$t" -type f \( -name 'crash-*' -o -name 'timeout-*' -o -name 'oom-*' -o -name 'leak-*' \) |
      sed 's/^/    /'
    grep -m1 -E 'FINDING|ERROR: (AddressSanitizer|libFuzzer)|runtime error' "$artifacts/$t.log" | sed 's/^/    /' || true
  fi
done
exit $status
