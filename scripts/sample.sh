#!/usr/bin/env bash
# Builds the programs and tools the README's examples use, makes a small sample dataset in
# sample/dataset (ignored by git; database id SAMPLE) with a few users, document types and
# profiles, opens it through the connection and prints what it holds.
# Installs the Debian packages it needs when missing.
# Usage: scripts/sample.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
ql_install_deps

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target qldataset qlprobe qlexpand qloam mendqlw qlpeekw qlpeekwv

tool=build/bin/qldataset
data=sample/dataset
rm -rf "$data"
mkdir -p sample
"$tool" create "$data" --id SAMPLE

# Users: id (55) and name (56).
"$tool" add "$data" USERS 55=ANNA "56=Anna Berg"
"$tool" add "$data" USERS 55=BEN "56=Ben Okafor"
"$tool" add "$data" USERS 55=CHLOE "56=Chloe Martin"
# Document types: code (98) and description (99).
"$tool" add "$data" DOCTYPES 98=MEMO "99=Internal memo"
"$tool" add "$data" DOCTYPES 98=LETTER "99=Outgoing letter"
"$tool" add "$data" DOCTYPES 98=REPORT "99=Quarterly report"
# Profiles: document number (1), author (3), document type (5), title (9).
"$tool" add "$data" PROFILES 1=1 3=ANNA 5=MEMO "9=Move to the new office"
"$tool" add "$data" PROFILES 1=2 3=BEN 5=LETTER "9=Reply to the supplier"
"$tool" add "$data" PROFILES 1=3 3=CHLOE 5=REPORT "9=Figures of the third quarter"

for table in USERS DOCTYPES PROFILES CONTROL; do
  echo "== $table"
  "$tool" dump "$data" "$table"
done
# The session counters as the dataset holds them after these connections (opcode 14).
echo "== sessions (open, peak)"
answer=$(printf '54000000 0000 0e00%0152d\n' 0 | build/bin/qlprobe --connect=SAMPLE "$data")
le32() { echo $((16#${1:6:2}${1:4:2}${1:2:2}${1:0:2})); }
echo "open $(le32 "${answer:118:8}") (this probe's own), peak $(le32 "${answer:126:8}")"
