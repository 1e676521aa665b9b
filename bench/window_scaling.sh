#!/usr/bin/env bash
# Time and memory of the windows that a page opens with window.open: the program beside the
# bare WebKitGTK window (whose windows are related views of its page), with 1, 5 and 20
# windows opened by the start page and none; what each window adds in time and in PSS.
#
# usage: bench/window_scaling.sh [-n RUNS] [--windows LIST] [other options of startup_memory.sh]
set -euo pipefail
here=$(dirname "$(realpath "$0")")
exec "$here/startup_memory.sh" --windows 1,5,20 "$@"
