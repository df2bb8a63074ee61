#!/usr/bin/env bash
# Soak: the monkey (duelhorde --monkey) over every scene for MINUTES minutes of game time.
#   tools/soak.sh SANITIZED_BUILD [PLAIN_BUILD] [MINUTES] [SEED]
# The run under AddressSanitizer and UBSan counts crashes and sanitizer reports; the same seed on
# the plain build gives the memory figures (a sanitizer's own bookkeeping would swamp them).
# Exit status 1 when there was a crash or a report.
set -uo pipefail
asan_build=$1
plain_build=${2:-}
minutes=${3:-60}
seed=${4:-$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')}
frames=$((minutes * 3600))  # 60 frames a second of game time
logs=$(mktemp -d "${TMPDIR:-/tmp}/dh_soak.XXXXXX")
echo "soak: ${minutes} game minutes, seed ${seed}, logs in ${logs}"

export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen} SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
start=$(date +%s)
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
  "$asan_build/duelhorde" --headless --monkey --frames "$frames" --seed "$seed" \
  >"$logs/sanitized.out" 2>"$logs/sanitized.err"
status=$?
took=$(($(date +%s) - start))
reports=$(grep -cE "ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:" "$logs/sanitized.err")
crashes=0
# A signal, or a run that stopped before its summary without a sanitizer saying why.
if [ "$status" -ge 128 ] || { ! grep -q "^MONKEY frames=" "$logs/sanitized.out" && [ "$reports" -eq 0 ]; }; then
  crashes=1
fi
grep "^MONKEY frames=" "$logs/sanitized.out"
# The monkey never quits on purpose: a run that quit early covered less than it says.
quit_early=0
grep -q "^MONKEY frames=.* quit=yes" "$logs/sanitized.out" && quit_early=1
echo "SOAK sanitized: crashes=${crashes} sanitizer_reports=${reports} quit_early=${quit_early} exit=${status} wall_s=${took}"
[ "$reports" -gt 0 ] && grep -m 5 -E "ERROR: |runtime error:" "$logs/sanitized.err"

if [ -n "$plain_build" ]; then
  start=$(date +%s)
  "$plain_build/duelhorde" --headless --monkey --frames "$frames" --seed "$seed" >"$logs/plain.out" 2>"$logs/plain.err"
  pstatus=$?
  echo "SOAK plain: exit=${pstatus} wall_s=$(($(date +%s) - start))"
  grep "^MEMORY" "$logs/plain.out"
  [ "$pstatus" -ne 0 ] && crashes=$((crashes + 1))
fi
[ "$crashes" -eq 0 ] && [ "$reports" -eq 0 ] && [ "$quit_early" -eq 0 ]
