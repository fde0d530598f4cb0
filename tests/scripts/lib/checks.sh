# Sourced by the scripts that count their checks: check NAME EXPECTED ACTUAL for each, then
# checks_done last, which tells how many passed and fails the script if any failed.
checks_script=$(basename "$0")
passed=0 failed=0
check() {  # check NAME EXPECTED ACTUAL
  if [ "$2" == "$3" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    printf '%s: %s\n  expected: %q\n  actual:   %q\n' "$checks_script" "$1" "$2" "$3" >&2
  fi
}
checks_done() {
  echo "$checks_script: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}
