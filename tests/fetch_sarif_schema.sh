#!/usr/bin/env bash
# Fetches the SARIF 2.1.0 JSON schema, as the SARIF multitool's npm package ships it, to DEST
# unless it is there already: the schema that the SARIF test validates tunecheck's log against.
#
#   fetch_sarif_schema.sh DEST
set -euo pipefail
dest=$1
[ -f "$dest" ] && exit 0
package=@microsoft/sarif-multitool-linux@5.7.0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && npm pack -q "$package" > /dev/null &&
  tar -xzf microsoft-sarif-multitool-linux-5.7.0.tgz package/sarif-2.1.0.json)
mkdir -p "$(dirname "$dest")"
mv "$work/package/sarif-2.1.0.json" "$dest"
echo "fetched the SARIF 2.1.0 schema from $package"
