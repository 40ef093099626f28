#!/usr/bin/env bash
# Checks the packages of orvanel as a user gets them. The Debian package: its name, fields and
# file list, its licence, the unpacked program's version, the example run from the unpacked documentation,
# and the manual page (lint, rendering, and every error message of the program documented in
# it). The Windows zip: its name and file list, and a program that needs no DLL but the
# system's own.
# Usage: packaging/check-package.sh orvanel_VERSION_ARCH.deb orvanel-VERSION-win64.zip
set -euo pipefail
deb=$1
zip=$2
source_dir=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "package check failed: $*" >&2
  exit 1
}

# Name and fields.
version=$(dpkg-deb -f "$deb" Version)
architecture=$(dpkg-deb -f "$deb" Architecture)
[ "$(basename "$deb")" = "orvanel_${version}_${architecture}.deb" ] ||
  fail "$deb is not named orvanel_${version}_${architecture}.deb"
depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends == *libc6* && $depends == *libstdc++6* ]] ||
  fail "Depends lacks the shared libraries found by dpkg-shlibdeps: $depends"

# Every file with its mode and owner; the directories follow from them.
expected_files="-rw-r--r-- root/root ./usr/share/doc/orvanel/README.md
-rw-r--r-- root/root ./usr/share/doc/orvanel/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/orvanel/copyright
-rw-r--r-- root/root ./usr/share/doc/orvanel/examples/dune-bray-curtis.txt
-rw-r--r-- root/root ./usr/share/doc/orvanel/examples/dune-zones.svg
-rw-r--r-- root/root ./usr/share/doc/orvanel/examples/dune.par
-rw-r--r-- root/root ./usr/share/man/man1/orvanel.1.gz
-rwxr-xr-x root/root ./usr/bin/orvanel"
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $1, $2, $6 }' | LC_ALL=C sort)
[ "$files" = "$expected_files" ] ||
  fail "file list differs:"$'\n'"$(diff <(echo "$expected_files") <(echo "$files"))"

dpkg-deb -x "$deb" "$scratch/root"
program=$scratch/root/usr/bin/orvanel
doc=$scratch/root/usr/share/doc/orvanel

# The licence by its SPDX identifier, its text that of LICENSE below the copyright line: the
# paragraph after the last "License: MIT", in the copyright file's indented form.
licensed() {
  grep -qx 'License: MIT' "$1" &&
    [ "$(tac "$1" | sed '/^License: MIT$/q' | tac | tail -n +2 | sed 's/^ //; s/^\.$//')" = \
      "$(tail -n +5 "$source_dir/LICENSE")" ]
}
licensed "$doc/copyright" || fail "the copyright file does not hold the MIT licence of LICENSE"

# One version everywhere: the package, the program and the changelog's latest entry.
reported=$("$program" --version | tr -d '\r')
[ "$reported" = "orvanel $version" ] || fail "orvanel --version says '$reported'"
changelog_version=$(zcat "$doc/changelog.gz" | sed -n '1s/^orvanel (\([^)]*\)).*/\1/p')
[ "$changelog_version" = "$version" ] ||
  fail "the changelog's latest entry is '$changelog_version', not $version"

# The example as the README shows it: every table row and the summary it quotes.
mkdir "$scratch/run"
cp "$doc/examples/"* "$scratch/run/"
(cd "$scratch/run" && ORVANEL_SEED=1 "$program" dune.par >screen.txt) ||
  fail "the example run ended with status $?"
# Only the example's own section: other sections show runs with other options.
quoted=$(sed -n '/^## The example/,/^## /p' "$doc/README.md" |
  grep -E '^ +[0-9]+ +[0-9]+ +[0-9.]+ +[0-9.]+ +-?[0-9.]+ +[0-9.]+$|^max\(R\)=') || true
[ "$(echo "$quoted" | wc -l)" -ge 4 ] || fail "the README quotes no example output"
while IFS= read -r line; do
  grep -qxF "$line"$'\r' "$scratch/run/screen.txt" || fail "the example does not show '$line'"
done <<<"$quoted"
[ "$(wc -l <"$scratch/run/orvanel.out")" -eq 16 ] ||
  fail "the example's orvanel.out does not hold a header and 15 records"

# The manual page: clean for both formatters, and naming every error message.
page=$scratch/root/usr/share/man/man1/orvanel.1.gz
lint=$(mandoc -T lint "$page" 2>&1) || true
[ -z "$lint" ] || fail "mandoc -T lint:"$'\n'"$lint"
warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || true
[ -z "$warnings" ] || fail "man --warnings:"$'\n'"$warnings"
text=$(mandoc -T ascii -O width=1000 "$page" | col -b)
while IFS= read -r message; do
  grep -qF "$message" <<<"$text" || fail "the manual page does not name '$message'"
done < <(grep -rhoE '"Error: [^"]*' "$source_dir/driver" "$source_dir/textio" \
  "$source_dir/platform" | cut -c2- | sort -u)

# The Windows zip: the program, the README and the example in a folder named after the zip.
folder=orvanel-$version-win64
[ "$(basename "$zip")" = "$folder.zip" ] || fail "$zip is not named $folder.zip"
expected_files="$folder/README.md
$folder/copyright
$folder/examples/dune-bray-curtis.txt
$folder/examples/dune-zones.svg
$folder/examples/dune.par
$folder/orvanel.exe"
files=$(unzip -Z1 "$zip" | grep -v '/$' | LC_ALL=C sort)
[ "$files" = "$expected_files" ] ||
  fail "zip file list differs:"$'\n'"$(diff <(echo "$expected_files") <(echo "$files"))"
unzip -q "$zip" -d "$scratch/zip"
licensed "$scratch/zip/$folder/copyright" ||
  fail "the zip's copyright file does not hold the MIT licence of LICENSE"
windows_program=$scratch/zip/$folder/orvanel.exe
x86_64-w64-mingw32-objdump -f "$windows_program" | grep -q 'file format pei-x86-64' ||
  fail "orvanel.exe is not a 64-bit Windows program"
libraries=$(x86_64-w64-mingw32-objdump -p "$windows_program" | sed -n 's/^\tDLL Name: //p' |
  sort | xargs)
[ "$libraries" = "KERNEL32.dll msvcrt.dll" ] || fail "orvanel.exe needs $libraries"

echo "package check passed: $(basename "$deb"), $(basename "$zip")"
