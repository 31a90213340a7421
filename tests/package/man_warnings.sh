#!/bin/sh
# Usage: man_warnings.sh <man> <page>...
# Fails, printing what man said, when rendering a page writes anything on
# standard error under LC_ALL=C or C.UTF-8.
man=$1
shift
status=0
for page in "$@"; do
  for locale in C C.UTF-8; do
    said=$(LC_ALL=$locale MANWIDTH=80 "$man" --warnings -l "$page" 2>&1 >/dev/null)
    if [ -n "$said" ]; then
      printf '%s (LC_ALL=%s):\n%s\n' "$page" "$locale" "$said"
      status=1
    fi
  done
done
exit $status
