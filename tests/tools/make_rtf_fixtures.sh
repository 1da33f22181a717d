#!/usr/bin/env bash
# Makes the RTF fixtures of tests/fixtures/formats again: one written by
# pandoc from rtf_source/source.md, one by LibreOffice from
# rtf_source/source.html, and two hand-written ones in code pages 1251 and
# 932 (made by tests/tools/make_rtf_codepage_fixtures.py).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=$root/tests/fixtures/formats
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$out"/rtf_source/* "$work"/
(cd "$work" && pandoc -s source.md -t rtf -o pandoc.rtf)
(cd "$work" && soffice -env:UserInstallation="file://$work/profile" --headless \
   --infilter="HTML (StarWriter)" --convert-to rtf source.html >/dev/null)
cp "$work/pandoc.rtf" "$out/rtf_pandoc.rtf"
cp "$work/source.rtf" "$out/rtf_writer.rtf"
python3 "$root/tests/tools/make_rtf_codepage_fixtures.py" "$out"
