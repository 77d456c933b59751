#!/usr/bin/env bash
# Resident memory of the upload receiver when many sessions expire: a paired device with
# write permission prepares 120 sessions of 1000 files each from four addresses, within the
# writes limiter; the sessions expire and their 120,000 temporary files are removed. Prints
# the process's resident memory when idle, with the sessions prepared and after the
# clean-up. Target: after the clean-up within 64 MiB of idle. The test suite runs the same
# with fewer sessions; WENDARO_EXPIRED_SESSIONS sets the number here.
#
# Usage: bench/upload_expiry_memory_bench.sh [build-dir]   (default: $WENDARO_BUILD_DIR or ./build)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${WENDARO_BUILD_DIR:-$top/build}}
WENDARO_EXPIRED_SESSIONS=${WENDARO_EXPIRED_SESSIONS:-120} QT_QPA_PLATFORM=offscreen AVAHI_COMPAT_NOWARN=1 \
  bash "$top/scripts/in-private-network.sh" "$build/tests/test_hosting" \
  --gtest_filter='UploadExpiryMemory.*'
