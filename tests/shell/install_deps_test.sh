#!/usr/bin/env bash
# The install script on a fresh machine: package tools stubbed first on PATH, the
# service policy file in a temporary place, with and without one already there.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
script="$here/../../scripts/install-deps.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# dpkg-query: every package missing unless $STUB_ALL_INSTALLED is set.
# apt-get: records each call and whether the policy forbade service starts at that moment.
mkdir "$work/bin"
cat > "$work/bin/dpkg-query" <<'STUB'
#!/bin/sh
[ -n "${STUB_ALL_INSTALLED:-}" ] && { printf 'install ok installed'; exit 0; }
exit 1
STUB
cat > "$work/bin/apt-get" <<'STUB'
#!/bin/sh
policy_state=absent
[ -x "$WENDARO_POLICY_RC_D" ] && { "$WENDARO_POLICY_RC_D"; policy_state=$?; }
echo "$1 policy=$policy_state" >> "$STUB_LOG"
[ "$1" = install ] && [ -n "${STUB_INSTALL_FAILS:-}" ] && exit 100
exit 0
STUB
chmod +x "$work/bin"/*

run() { # name, then env assignments; prints the exit status
  local name=$1; shift
  export STUB_LOG="$work/$name.log" WENDARO_POLICY_RC_D="$work/$name.policy-rc.d"
  : > "$STUB_LOG"
  set +e
  # The bound only ends a script that hangs: on a busy machine the stubbed run alone can take
  # many seconds.
  env "$@" PATH="$work/bin:$PATH" timeout 60 bash "$script" > "$work/$name.out" 2>&1
  local status=$?
  set -e
  echo $status
}

# No policy file yet: one is in place during the install and gone after it.
status=$(run fresh)
[ "$status" = 0 ] || fail "fresh machine exited $status: $(tail -3 "$work/fresh.out")"
grep -q '^install policy=101$' "$work/fresh.log" || fail "install ran without a forbidding policy: $(cat "$work/fresh.log")"
[ ! -e "$work/fresh.policy-rc.d" ] || fail "the policy file made for the install was left behind"

# An administrator's policy file: used as it is, left untouched, and the script still succeeds.
printf '#!/bin/sh\n# the administrator'"'"'s own\nexit 101\n' > "$work/existing.policy-rc.d"
chmod 755 "$work/existing.policy-rc.d"
before=$(sha256sum < "$work/existing.policy-rc.d")
status=$(run existing)
[ "$status" = 0 ] || fail "machine with a policy file exited $status: $(tail -3 "$work/existing.out")"
grep -q '^install policy=101$' "$work/existing.log" || fail "install did not run: $(cat "$work/existing.log")"
[ "$(sha256sum < "$work/existing.policy-rc.d")" = "$before" ] || fail "the existing policy file was changed"

# A failing install reports its failure, and still removes the policy file it made.
status=$(run failing STUB_INSTALL_FAILS=1)
[ "$status" != 0 ] || fail "a failed apt-get install was reported as success"
[ ! -e "$work/failing.policy-rc.d" ] || fail "the policy file was left behind after a failed install"

# Everything installed: nothing is called and the script succeeds.
status=$(run installed STUB_ALL_INSTALLED=1)
[ "$status" = 0 ] || fail "a fully installed machine exited $status"
[ ! -s "$work/installed.log" ] || fail "apt-get was called with nothing missing"

echo "install-deps: 4 passed, 0 failed"
