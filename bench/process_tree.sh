# Sourced by the benchmarks: the process ids of a process and all its descendants, one a line,
# found through the parent ids of every process.
# shellcheck shell=bash
process_tree() {
  ps -e -o pid=,ppid= | awk -v root="$1" '
    { parent[$1] = $2 }
    END {
      member[root] = 1
      do {
        grew = 0
        for (p in parent) if (!(p in member) && (parent[p] in member)) { member[p] = 1; grew = 1 }
      } while (grew)
      for (p in member) print p
    }'
}
