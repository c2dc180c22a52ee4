#!/bin/sh
# The update done with the standard tools, for comparison with the updater's headless run:
#   whole_run.sh MANIFEST_URL CA_FILE INSTALL_DIR
# manifest with curl, its package link read with sed, the package to a file with curl, unzip over
# INSTALL_DIR, the file removed, the application started there.
set -eu
manifest=$(curl -sS --http1.1 --cacert "$2" "$1")
link=$(printf '%s\n' "$manifest" | sed -n 's/.*"exe_link": *"\([^"]*\)".*/\1/p')
exe=$(printf '%s\n' "$manifest" | sed -n 's/.*"exe_filename": *"\([^"]*\)".*/\1/p')
curl -sS --http1.1 --cacert "$2" -o "$3/.package.zip" "$link"
unzip -q -o "$3/.package.zip" -d "$3"
rm "$3/.package.zip"
cd "$3" && "./$exe" </dev/null >/dev/null 2>&1 &
