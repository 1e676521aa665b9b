#!/bin/sh
# The demo's test installer: it installs nothing and records the arguments it was started with,
# one a line, beside itself (or in the file VELMORA_TEST_INSTALLER_RECORD names).
record=${VELMORA_TEST_INSTALLER_RECORD:-"$(dirname "$0")/installer-args.txt"}
printf '%s\n' "$@" > "$record.tmp" && mv "$record.tmp" "$record"
