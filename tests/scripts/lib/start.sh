# Sourced first by the scripts that start programs of their own. It gives the script its name
# for messages (script), fail, and:
#   time_limit SECONDS "$@"  the whole script runs again under timeout, once; call it first
#   start_work [WHAT FILE...]  a private folder (work) and the list of what to stop at the end
#                              (pids, stopped last first); on failure WHAT and its FILEs, in
#                              work, are shown
#   need_tools TOOL...       fails unless every tool is on PATH
#   need_files FILE...       fails unless every file is there
#   wait_for SECONDS COMMAND...  true once the command succeeds, false after SECONDS
script=$(basename "$0")
fail() { echo "$script: FAILED: $*" >&2; exit 1; }

time_limit() {
  local seconds=$1
  shift
  if [ "${VERR_TIME_LIMITED:-}" != "$0" ]; then
    VERR_TIME_LIMITED=$0 exec timeout -k 5 "$seconds" bash "$0" "$@"
  fi
}

start_work() {
  work=$(mktemp -d)
  pids=()
  failure_what=${1:-}
  failure_files=()
  for file in "${@:2}"; do failure_files+=("$work/$file"); done
  trap stop_work EXIT
  trap 'echo "$script: stopped (time limit or signal)" >&2; exit 124' TERM INT
}
stop_work() {
  local status=$?
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  if [ $status -ne 0 ] && [ -n "$failure_what" ] && [ -f "${failure_files[0]}" ]; then
    echo "$script: $failure_what:" >&2
    sed 's/^/  /' "${failure_files[@]}" >&2 || true
  fi
  rm -rf "$work"
  exit $status
}

need_tools() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup.sh installs it)"
  done
}
need_files() {
  for file in "$@"; do
    [ -e "$file" ] || fail "no $file"
  done
}

wait_for() {
  local limit=$(($1 * 10))
  shift
  for ((n = 0; n < limit; n++)); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}
