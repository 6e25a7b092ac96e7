#!/bin/sh
# A self-extractor whose names are in code page 932 and hold characters
# whose second byte is 0x5C (表, ソ, 能, 十) or 0x7C (ポ), unpacked by the stub under wine
# in a Japanese locale: every name must come out whole, with no folder named
# by a lead byte alone.
#
# Wine takes its ANSI code page from LC_ALL/LANG (ja_JP gives 932) even when
# the host lacks that locale, but then writes file names in ASCII and fails
# on every Japanese one. So the locale is compiled here (localedef) into the
# work folder and found through LOCPATH; without localedef or the ja_JP
# source the test is skipped (77).
#   wine-codepage.sh SESSION-DIR ARCH STUB BUILDER WORK-DIR
set -eu
session=$1 arch=$2 stub=$3 builder=$4 work=$5
here=$(dirname "$0")
rm -rf "$work"
mkdir -p "$work/src/表だよ" "$work/src/ソ能" "$work/locale"
if ! localedef -i ja_JP -f UTF-8 "$work/locale/ja_JP.UTF-8" >"$work/localedef.log" 2>&1; then
  echo "wine-codepage: SKIPPED: localedef cannot make ja_JP.UTF-8:"
  cat "$work/localedef.log"
  exit 77
fi
printf list > "$work/src/表だよ/一覧表.txt"
printf ten > "$work/src/ソ能/十.txt"
printf poster > "$work/src/ソ能/ポスター.txt"   # ポ ends in 0x7C, "|"
"$builder" build -q --stub "$stub" --codepage 932 -o "$work/jp.exe" "$work/src"
target="Z:$(printf '%s' "$work/out" | tr / '\\')"
sh "$here/wine-run.sh" "$session" OMBREX_ARCH="$arch" LOCPATH="$work/locale" LC_ALL=ja_JP.UTF-8 LANG=ja_JP.UTF-8 \
  "$work/jp.exe" -auto "$target"
found=$(cd "$work/out" && find . | LC_ALL=C sort | tr '\n' ' ')
expected=". ./ソ能 ./ソ能/ポスター.txt ./ソ能/十.txt ./表だよ ./表だよ/一覧表.txt "
if [ "$found" != "$expected" ]; then
  echo "wine-codepage: unpacked: $found"
  echo "wine-codepage: expected: $expected"
  exit 1
fi
[ "$(cat "$work/out/表だよ/一覧表.txt")" = list ] && [ "$(cat "$work/out/ソ能/十.txt")" = ten ]
echo "wine-codepage: the names came out whole"
