#!/usr/bin/env bash
# Every installed plug-in library exports plugMain and nothing else, so two
# plug-ins loaded into one host never bind each other's symbols.
set -u
dir=$1
status=0
count=0
for lib in "$dir"/*.so; do
  case "$(basename "$lib")" in XolTest*) continue ;; esac
  count=$((count + 1))
  exported=$(nm -D --defined-only "$lib" | awk '{print $NF}' | sort | tr '\n' ' ')
  if [ "$exported" != "plugMain " ]; then
    echo "$lib exports: $exported"
    status=1
  fi
done
[ "$count" -gt 0 ] || { echo "no plug-in libraries in $dir"; status=1; }
exit $status
