#!/usr/bin/env bash
# Removes a private folder that a test session used as its home and XDG folders, together with
# any file system mounted below it. A service that the session's bus started may have mounted
# one there and may still be on its way out when the session ends: the document portal of
# xdg-desktop-portal mounts a FUSE file system at $XDG_RUNTIME_DIR/doc and unmounts it only as
# it ends. Each such mount is detached first (lazily, so that a server that has gone or is busy
# holds nothing up), and the removal never walks into it.
#
# usage: remove_private_folder.sh FOLDER
# Exits non-zero, saying why, when the folder is still there afterwards.
set -euo pipefail
folder=$(realpath -e "${1:?usage: remove_private_folder.sh FOLDER}")
[ "$folder" != / ] || { echo "remove_private_folder.sh: refusing to remove /" >&2; exit 2; }

# The mount points at or below the folder, deepest first. The mount table escapes a space,
# tab, newline and backslash in a path as an octal number, which printf turns back.
mounts_below() {
  local point
  while read -r _ _ _ _ point _; do
    point=$(printf '%b' "$point")
    [ "$point" = "$folder" ] || [[ $point == "$folder"/* ]] && printf '%s\n' "$point"
  done </proc/self/mountinfo | sort -r
}

# A mount that its server makes while the session ends can come after the first look: a
# second look finds it.
for _ in 1 2; do
  while IFS= read -r point; do
    fusermount3 -u -z "$point" 2>/dev/null || umount -l "$point" 2>/dev/null || true
  done < <(mounts_below)
  rm -rf --one-file-system "$folder" 2>/dev/null || true
  [ -e "$folder" ] || exit 0
done
echo "remove_private_folder.sh: $folder could not be removed:" >&2
rm -rf --one-file-system "$folder" >&2 || true
exit 1
