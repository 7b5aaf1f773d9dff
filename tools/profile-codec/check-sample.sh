#!/usr/bin/env bash
# check-sample.sh CODEC SAMPLE: runs profile-codec over the sample profile.
set -u
codec=$1
sample=$2
failures=0

expect() {  # expect OUTPUT ARGS...
  local want=$1; shift
  local got
  got=$("$codec" --profile "$sample" "$@" 2>err.txt)
  local status=$?
  if [ "$status" -ne 0 ] || [ "$got" != "$want" ]; then
    echo "FAIL: $* -> status $status, '$got' (want '$want')"; cat err.txt; failures=$((failures + 1))
  fi
}

refuse() {  # refuse ARGS...: status 2 with a message
  "$codec" "$@" >out.txt 2>err.txt
  local status=$?
  if [ "$status" -ne 2 ] || [ ! -s err.txt ]; then
    echo "FAIL: $* -> status $status, no refusal"; failures=$((failures + 1))
  fi
}

expect 0d encode set_range range=5 auto=1
expect a5fa0d encode set_range --head range=5 auto=1
expect 07 encode set_range range=9              # limited to max
expect 02 encode set_range range=               # the empty text takes the default
expect a5fb41420002 encode set_name --raw --head name=4142 slot=2
expect 0002 encode set_name --raw slot=2        # raw field without value, slot padded to 2
expect '{"data_length":"3","flags":"160","flags-hold":"0","flags-range":"2","value":"4668"}' decode status a0123c
expect '{"data_length":"1","flags":"160","flags-hold":"0","flags-range":"2"}' decode status a0

refuse --profile /no/such.plist encode set_range
refuse --profile "$sample" encode nope range=1
refuse --profile "$sample" encode set_range range
refuse --profile "$sample" decode status zz
refuse --profile "$sample" decode status
refuse --profile "$sample" --module nope encode set_range
refuse --profile "$sample" encode bad_shift x=1
refuse --profile "$sample" encode set_name --raw name=4
refuse --profile "$sample" frobnicate set_range
refuse encode set_range

[ "$failures" -eq 0 ] && echo "all profile-codec checks passed"
exit $((failures > 0))
