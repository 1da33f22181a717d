#!/usr/bin/env bash
# The layer check passes on the tree as it is and fails on an include from a
# lower layer into a higher one.
set -euo pipefail
root=$1
python3 "$root/tools/layers/check_layers.py" "$root"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/engine/core/base" "$tree/engine/core/layout" "$tree/engine/model"
echo '#include "core/base/LmStrings.h"' > "$tree/engine/core/layout/Fine.cpp"
python3 "$root/tools/layers/check_layers.py" "$tree"
echo '#include "core/layout/LmLayout.h"' > "$tree/engine/model/Upward.cpp"
if python3 "$root/tools/layers/check_layers.py" "$tree" 2>/dev/null; then
  echo "an include upwards was not refused" >&2
  exit 1
fi
rm "$tree/engine/model/Upward.cpp"
echo '#include "core/drawing/LmCanvas.h"' > "$tree/engine/core/base/Upward.h"
if python3 "$root/tools/layers/check_layers.py" "$tree" 2>/dev/null; then
  echo "an include from base into drawing was not refused" >&2
  exit 1
fi
