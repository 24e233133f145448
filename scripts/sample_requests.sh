#!/usr/bin/env bash
# Answers two mailed requests with qlmailrq and prints the replies. It makes, in
# sample/requests (ignored by git), a dataset (database id SAMPLE) with a few documents whose
# files lie in DOCS, the file-access integrations the check-out and check-in use, and an XPB
# mail folder whose mailbox (user "requests", application "qlmail") holds a SEARCH and a
# VIEW message; the drive Q: is sample/requests. One run answers both (the reply bodies are
# put together in Q:\, /tdir): the replies are left in mail/snd, the files sent with them in
# mail/parcel, and the messages are deleted.
# Installs the Debian packages it needs when missing.
# Usage: scripts/sample_requests.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
ql_install_deps

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target qldataset qlmailrq

tool=build/bin/qldataset
root=sample/requests
data=$root/data
rm -rf "$root"
mkdir -p "$root/docs" "$root/mail/users/requests/qlmail" "$root/mail/users/requests/iparcel" \
  "$root/mail/snd" "$root/mail/parcel"

# Dates show as DD-MMM-YY (CONTROL 172); documents live in Q:\DOCS\ as D<number>.TXT (173,
# 174); the copy, delete, file information, directory test and new-directory events run
# QLOAM (191, 193 to 196); views and check-outs are recorded in ACTIVITY (162).
"$tool" create "$data" --id SAMPLE '172=DD-MMM-YY' '173=Q:\DOCS\' '174=D%N.TXT' 162=10 \
  191=COPY 193=DEL 194=INFO 195=DIRT 196=MKDIR
"$tool" add "$data" APPLICAT 87=COPY '89=QLOAM.INT %J %P%F %PD%FD'
"$tool" add "$data" APPLICAT 87=DEL '89=QLOAM.INT 6 %P%F'
"$tool" add "$data" APPLICAT 87=INFO '89=QLOAM.INT 7 %P%F'
"$tool" add "$data" APPLICAT 87=DIRT '89=QLOAM.INT 8 %P'
"$tool" add "$data" APPLICAT 87=MKDIR '89=QLOAM.INT 9 %P'
# Users: id (55), name (56), not exempt from document security (61).
"$tool" add "$data" USERS 55=ANNA "56=Anna Berg" 61=N
"$tool" add "$data" USERS 55=BEN "56=Ben Okafor" 61=N
"$tool" add "$data" DOCTYPES 98=MEMO "99=Internal memo"
"$tool" add "$data" DOCTYPES 98=REPORT "99=Quarterly report"
# Profiles: number (1), author (3), security (4), type (5), directory (7), file (8), title
# (9), created (26), in use No (30), Internal (31), version (38).
doc() {
  "$tool" add "$data" PROFILES "1=$1" "3=$2" 4=PUBLIC "5=$3" '7=Q:\DOCS\' "8=D$1.TXT" "9=$4" 26=20240105 \
    30=N 31=I 38=1
  printf '%s\r\n' "$5" > "$root/docs/d$1.txt"
}
doc 1 ANNA MEMO "Budget for the new office" "The new office needs desks and a budget of 12,000."
doc 2 BEN REPORT "Sales in the third quarter" "Sales rose by four percent."
doc 3 ANNA REPORT "Budget review" "The budget holds for the rest of the year."

# Ben asks which documents speak of the budget, and for two of them.
box=$root/mail/users/requests/qlmail
printf 'From: ben@example.com\r\nTo: requests@example.com\r\nSubject: Budget\r\n\r\nSEARCH (budget)\r\n' > "$box/m1"
printf 'From: ben@example.com\r\nTo: requests@example.com\r\nSubject: Please send\r\n\r\nVIEW 1 3\r\n' > "$box/m2"

# The replies and files are shown whatever the run's exit code says.
status=0
QL_DRIVES="C=/;Q=$PWD/$root" build/bin/qlmailrq 'Q:\' requests qlmail '/data=Q:\DATA:SAMPLE' '/tdir=Q:\' || status=$?
echo "exit $status"
shopt -s nullglob
for reply in "$root"/mail/snd/*; do
  echo "== reply $(basename "$reply")"
  tr -d '\r' < "$reply"
done
for file in "$root"/mail/parcel/*; do
  echo "== attachment $(basename "$file")"
  tr -d '\r' < "$file"
done
echo "== left in the mailbox"
ls "$box"
