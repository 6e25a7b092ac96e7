#!/usr/bin/env bash
# The 32-bit Windows runtime of the tests: wine's 32-bit loader under qemu-user's
# i386 emulation. This machine's kernel cannot run 32-bit code, so the loader is
# started through a binfmt_misc entry for i386 ELF programs.
#
#   pe32-runtime.sh install      make (or reuse) the runtime, register it, run the probe
#   pe32-runtime.sh check        exit 0 when the runtime is usable, else say why (exit 1)
#   pe32-runtime.sh root         print the root (QEMU_LD_PREFIX) when usable, as check
#   pe32-runtime.sh qemu         print the path of qemu-i386 when it is there
#   pe32-runtime.sh binfmt on|off
#
# The runtime lives in OMBREX_PE32_DIR (default /var/cache/ombrex-pe32), outside any
# build folder, so later runs and other clones reuse it:
#   root/      the i386 packages of wine32 unpacked with dpkg -x (no package is
#              installed on the system and none is upgraded), a copy of the host's
#              wine64 beside the 32-bit loader so that each loader finds the other,
#              and libtrapfix.so preloaded into every emulated process
#   qemu-i386  taken from the backports suite's qemu-user (version 10: the main
#              suite's 7.2 needs about 50 s to start each wine process)
#   apt/, debs/  the private apt state and the downloaded packages
#   ready      written last: what the runtime was made for
#   probe/     a PE32 probe program and its wine prefix; probe-passed when it ran
# install needs root. The binfmt entry "ombrex-i386" stays registered until
# `binfmt off` or a reboot: it matches only 32-bit x86 ELF programs, which this
# kernel cannot run natively, so no native program changes behaviour.
set -euo pipefail

dir=${OMBREX_PE32_DIR:-/var/cache/ombrex-pe32}
root=$dir/root
here=$(cd "$(dirname "$0")" && pwd)
binfmt=/proc/sys/fs/binfmt_misc
entry=ombrex-i386
# Raise when the layout of the runtime changes: an older one is then made again.
layout=3

say() { echo "pe32: $*"; }

# Extra i386 libraries wine32 opens at run time (dlopen), not named as dependencies.
extra_i386=(libxcomposite1 libxcursor1 libxfixes3 libxi6 libxinerama1 libxrandr2
  libxrender1 libxxf86vm1 libfreetype6 libfontconfig1)
# zlib for the 32-bit Linux build of the host tests (tests/host32), which links
# its static library and includes its headers from the root.
extra_i386+=(zlib1g-dev)

stamp() {
  echo "layout $layout wine $(dpkg-query -W -f='${Version}' wine64 2>/dev/null)"
}

binfmt_usable() {
  if ! mountpoint -q $binfmt; then
    mount -t binfmt_misc binfmt_misc $binfmt 2>/dev/null || return 1
  fi
  [ -w $binfmt/register ]
}

binfmt_on() {
  binfmt_usable || return 1
  binfmt_off
  # ELF, 32-bit, little-endian, version 1, executable or shared object, i386.
  # F: the kernel opens qemu-i386 now, so the entry also works where that path
  # is not visible.
  echo ":$entry:M::\\x7fELF\\x01\\x01\\x01\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x02\\x00\\x03\\x00:\\xff\\xff\\xff\\xff\\xff\\xfe\\xfe\\x00\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xfe\\xff\\xff\\xff:$dir/qemu-i386:F" \
    >$binfmt/register
}

binfmt_off() {
  if [ -e $binfmt/$entry ]; then echo -1 >$binfmt/$entry; fi
}

# The machine's own Debian mirror and suites, plus backports, for the private apt.
write_sources() {
  local codename uri
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  uri=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list \
          2>/dev/null | grep -Eo 'https?://[^ ]+/debian/?( |$)' | grep -v security | head -n 1 |
        tr -d ' ')
  uri=${uri:-http://deb.debian.org/debian}
  local security=${uri%/debian*}/debian-security
  {
    echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $uri $codename main"
    echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $uri $codename-updates main"
    echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $security $codename-security main"
    echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $uri $codename-backports main"
  } >"$dir/apt/sources.list"
  echo "$codename"
}

private_apt() {
  apt-get -q -o Dir::Etc::SourceList="$dir/apt/sources.list" -o Dir::Etc::SourceParts=/dev/null \
    -o Dir::State::Lists="$dir/apt/lists" -o Dir::Cache="$dir/apt/cache" \
    -o APT::Architectures::=i386 -o Debug::NoLocking=1 "$@"
}

# Downloads the i386 closure of wine32 and qemu-user from backports into debs/.
download() {
  local codename wine_version
  mkdir -p "$dir/apt/lists/partial" "$dir/apt/cache/archives/partial" "$dir/debs"
  codename=$(write_sources)
  say "reading the package lists ($codename, $codename-backports, i386)"
  private_apt update >"$dir/apt/update.log" 2>&1 || { cat "$dir/apt/update.log"; return 1; }
  wine_version=$(dpkg-query -W -f='${Version}' wine64)
  # The packages an install would add, against the system's own package state:
  # only the i386 ones are taken (the amd64 side is what the system has).
  private_apt install -s --no-install-recommends "wine32:i386=$wine_version" \
    "${extra_i386[@]/%/:i386}" >"$dir/apt/closure.log" 2>&1 ||
    { cat "$dir/apt/closure.log"; return 1; }
  local closure=() missing=() package name version file
  mapfile -t closure < <(sed -nE 's/^Inst ([^ ]+):i386 (\[[^]]*\] )?\(([^ ]+) .*/\1 \3/p' \
    "$dir/apt/closure.log")
  # debs.list: the files to unpack. Files an earlier run downloaded are kept.
  : >"$dir/debs.list"
  for package in "${closure[@]}"; do
    name=${package% *}
    version=${package#* }
    file=${name}_${version/:/%3a}_i386.deb
    echo "$file" >>"$dir/debs.list"
    [ -f "$dir/debs/$file" ] || missing+=("$name:i386=$version")
  done
  ls "$dir"/debs/qemu-user_*.deb >/dev/null 2>&1 || missing+=("qemu-user/$codename-backports")
  say "downloading ${#missing[@]} of $((${#closure[@]} + 1)) packages into $dir/debs"
  [ ${#missing[@]} -eq 0 ] && return 0
  (cd "$dir/debs" && private_apt download "${missing[@]}" >"$dir/apt/download.log" 2>&1) ||
    { tail -n 20 "$dir/apt/download.log"; return 1; }
}

# Unpacks the packages into root.new and completes it; root.new becomes root.
unpack() {
  local new=$dir/root.new deb
  rm -rf "$new"
  mkdir -p "$new"
  while read -r deb; do dpkg -x "$dir/debs/$deb" "$new"; done <"$dir/debs.list"
  local qemu
  qemu=$(ls "$dir"/debs/qemu-user_*.deb)
  rm -rf "$dir/qemu.x"
  dpkg -x "$qemu" "$dir/qemu.x"
  cp "$dir/qemu.x/usr/bin/qemu-i386" "$dir/qemu-i386.new"
  rm -rf "$dir/qemu.x"

  mkdir -p "$new/etc"
  printf '/lib/i386-linux-gnu\n/usr/lib/i386-linux-gnu\n' >"$new/etc/ld.so.conf"
  ldconfig -r "$new"
  # A copy of wine64 beside the 32-bit loader, with the 64-bit libraries and
  # server where that copy looks for them: wine64 started from here runs 32-bit
  # programs through ./wine, and the 32-bit loader finds its 64-bit partner.
  cp /usr/lib/wine/wine64 "$new/usr/lib/wine/wine64"
  ln -sfn /usr/lib/wine/wineserver64 "$new/usr/lib/wine/wineserver64"
  mkdir -p "$new/usr/lib/x86_64-linux-gnu"
  ln -sfn /usr/lib/x86_64-linux-gnu/wine "$new/usr/lib/x86_64-linux-gnu/wine"
  # Wine's i386 user32.dll imports zlib1.dll, which the i386 packages do not
  # carry: the mingw-w64 build of zlib (libz-mingw-w64) has it. Wine loads a
  # DLL from its own folder only when the DOS header marks it as builtin, so
  # the copy gets the mark, as the libwine package's own script does for amd64.
  local zlib=/usr/i686-w64-mingw32/lib/zlib1.dll
  {
    head -c 64 "$zlib"
    printf 'Wine builtin DLL'
    head -c 16 /dev/zero
    tail -c +97 "$zlib"
  } >"$new/usr/lib/i386-linux-gnu/wine/i386-windows/zlib1.dll"
  # qemu leaves the signal context's trap number at -1, and wine then reports
  # every access violation as an illegal instruction: the preload fills it in.
  i686-linux-gnu-gcc -O2 -shared -fPIC "$here/pe32/trapfix.c" -o "$new/usr/lib/libtrapfix.so" -ldl
  echo /usr/lib/libtrapfix.so >"$new/etc/ld.so.preload"

  rm -rf "$root"
  mv "$new" "$root"
  mv "$dir/qemu-i386.new" "$dir/qemu-i386"
}

# A tiny PE32 program: exit code 32 when it runs as a 32-bit process and an
# access violation reaches it as one (the trap number fix works).
probe() {
  local work=$dir/probe
  mkdir -p "$work"
  i686-w64-mingw32-gcc -O1 -s -o "$work/probe.exe" "$here/pe32/probe.c"
  local code=0
  # A prefix of its own, without a display: the probe opens no window.
  (
    export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
      QEMU_LD_PREFIX=$root
    unset DISPLAY
    "$root/usr/lib/wine/wine64" "$work/probe.exe" </dev/null >"$work/probe.log" 2>&1
    status=$?
    /usr/lib/wine/wineserver64 -k >/dev/null 2>&1 || true
    exit $status
  ) || code=$?
  if [ "$code" -ne 32 ]; then
    say "the PE32 probe failed (exit code $code, 32 expected); its output:"
    tail -n 20 "$work/probe.log"
    return 1
  fi
}

check() {
  if [ ! -f "$dir/ready" ] || [ "$(cat "$dir/ready")" != "$(stamp)" ]; then
    echo "the 32-bit runtime is not made (scripts/setup.sh makes it as root)"
    return 1
  fi
  if [ ! -f "$dir/probe-passed" ]; then
    echo "the 32-bit runtime in $dir failed its probe (scripts/setup.sh shows why)"
    return 1
  fi
  if [ ! -e $binfmt/$entry ] || ! grep -qx enabled $binfmt/$entry; then
    echo "the binfmt_misc entry $entry is not registered (scripts/setup.sh registers it as root)"
    return 1
  fi
}

install() {
  if [ "$(id -u)" -ne 0 ]; then
    say "not made: making the 32-bit runtime needs root; 32-bit Windows tests will be skipped"
    return 1
  fi
  if ! binfmt_usable; then
    say "not made: binfmt_misc is not available here; 32-bit Windows tests will be skipped"
    return 1
  fi
  if [ -f "$dir/ready" ] && [ "$(cat "$dir/ready")" = "$(stamp)" ] && [ -x "$dir/qemu-i386" ]; then
    say "reusing the runtime in $dir"
  else
    local start=$SECONDS
    rm -rf "$dir/ready" "$dir/probe"
    mkdir -p "$dir"
    if ! download; then
      say "not made: the download failed; 32-bit Windows tests will be skipped"
      return 1
    fi
    unpack
    stamp >"$dir/ready"
    say "made the runtime in $dir in $((SECONDS - start)) s ($(du -sh "$dir/debs" | cut -f1) downloaded)"
  fi
  if ! binfmt_on; then
    say "not usable: the binfmt_misc entry could not be registered; 32-bit Windows tests will be skipped"
    return 1
  fi
  rm -f "$dir/probe-passed"
  if ! probe; then
    say "not usable: 32-bit Windows tests will be skipped"
    return 1
  fi
  touch "$dir/probe-passed"
  say "a PE32 program runs (probe passed)"
}

case ${1:-} in
install) install ;;
check) check ;;
root) check && echo "$root" ;;
qemu)
  if [ -x "$dir/qemu-i386" ]; then echo "$dir/qemu-i386"
  else echo "no qemu-i386 in $dir (scripts/setup.sh puts it there)"; exit 1
  fi ;;
binfmt)
  case ${2:-} in
  on) binfmt_on ;;
  off) binfmt_off ;;
  *) echo "usage: $0 binfmt on|off" >&2; exit 2 ;;
  esac ;;
*) echo "usage: $0 install | check | root | qemu | binfmt on|off" >&2; exit 2 ;;
esac
