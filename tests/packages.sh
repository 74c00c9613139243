#!/usr/bin/env bash
# packages.sh - the Debian packages of scripts/debs, tried as a user would: installed together through
# apt in a clean amd64 chroot with i386 added, built against, and checked by lintian.
# SPDX-License-Identifier: MIT
# Usage: tests/packages.sh   (as root, after scripts/debs; it runs itself again inside the chroot)
set -euo pipefail

inside() {
  cd /srv/test
  status=0
  fail() {
    echo "FAIL: $*"
    status=1
  }

  echo "--- a local apt repository of both architectures' packages"
  mkdir /srv/repo
  cp debs/*.deb /srv/repo/
  (cd /srv/repo && dpkg-scanpackages --multiversion . >Packages 2>/dev/null)
  echo "deb [trusted=yes] file:/srv/repo ./" >/etc/apt/sources.list.d/libc-fatal.list
  apt-get update -qq

  echo "--- apt-get install libc-fatal-dev libc-fatal-dev:i386"
  dpkg-query -W -f '${Package}:${Architecture}\n' | sort >before
  DEBIAN_FRONTEND=noninteractive apt-get install -y libc-fatal-dev libc-fatal-dev:i386 >install.log 2>&1 ||
    { cat install.log; fail "apt-get install failed"; return; }
  grep -E '^[0-9]+ upgraded' install.log
  grep -qE ' 0 to remove' install.log || fail "apt removed packages"
  dpkg-query -W -f '${Package}:${Architecture}\n' | sort >after
  removed=$(comm -23 before after)
  [ -z "$removed" ] || fail "gone after the install: $removed"
  for package in libc-fatal1:amd64 libc-fatal1:i386 libc-fatal-dev:amd64 libc-fatal-dev:i386; do
    dpkg-query -W -f '${Status}' "$package" | grep -q 'ok installed' || fail "$package is not installed"
  done

  soname=$(readelf -d /usr/lib/x86_64-linux-gnu/libc_fatal.so | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  echo "--- consumers, amd64"
  LIBC_FATAL_SONAME=$soname bash tests/consumers.sh prefix /usr /srv/test x86_64-linux-gnu gcc g++ flags= toolchain= ||
    status=1
  echo "--- consumers, i386"
  LIBC_FATAL_SONAME=$soname bash tests/consumers.sh prefix /usr /srv/test i386-linux-gnu gcc g++ flags=-m32 \
    toolchain=/srv/test/cmake/i386.cmake || status=1

  echo "--- a Debian package built against libc-fatal-dev"
  cp -r tests/debian-consumer /srv/consumer
  cp tests/consumer/consumer.c /srv/consumer/
  (cd /srv/consumer && dpkg-buildpackage -b -uc -us >/srv/consumer.log 2>&1) ||
    { tail -n 40 /srv/consumer.log; fail "the consumer package does not build"; return 1; }
  # The version that brought the symbols, from the symbols file.
  since=$(sed -n 's/^ __libc_fatal@LIBC_FATAL_[0-9.]* //p' debian/libc-fatal1.symbols)
  depends=$(dpkg-deb -f /srv/libc-fatal-consumer_*_amd64.deb Depends)
  echo "libc-fatal-consumer Depends: $depends"
  grep -qF "libc-fatal1 (>= $since)" <<<"$depends" || fail "the consumer does not depend on libc-fatal1 (>= $since)"

  echo "--- lintian --pedantic --display-info"
  # Info tags left, each on purpose:
  #   unstripped-static-library: the archive keeps its debug information,
  #     so that a debugger shows the routine's source in a static program
  #     and the tests can tell this library's routine from another of the
  #     same name (debian/rules says so beside dh_strip).
  allowed_info='unstripped-static-library'
  lintian --pedantic --display-info /srv/repo/*.deb 2>&1 | grep -v 'running with root privileges' >lintian.log || true
  cat lintian.log
  while read -r kind _ tag _; do
    case $kind in
    I:) grep -qxF "$tag" <<<"$allowed_info" || fail "lintian info tag $tag is not one of those named here" ;;
    N:) ;;
    *) fail "lintian: $kind $tag" ;;
    esac
  done <lintian.log

  [ $status -eq 0 ] && echo "package tests passed"
  return $status
}

if [ "${1:-}" = --inside ]; then
  inside
  exit
fi

cd "$(dirname "$0")/.."
. scripts/need_packages.sh
if [ "$(id -u)" -ne 0 ]; then
  echo "tests/packages.sh makes a chroot with mmdebstrap as root, which this user is not." >&2
  exit 1
fi
need_packages mmdebstrap arch-test
ls build/debs/libc-fatal-dev_*_amd64.deb build/debs/libc-fatal-dev_*_i386.deb >/dev/null ||
  { echo "No packages in build/debs: run scripts/debs first." >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/test/tests" "$work/test/cmake" "$work/test/debian" "$work/test/src"
cp src/libc_fatal.map "$work/test/src/"
cp -r build/debs "$work/test/"
cp -r tests/packages.sh tests/consumers.sh tests/lib.sh tests/consumer tests/debian-consumer "$work/test/tests/"
cp cmake/i386.cmake "$work/test/cmake/"
cp debian/libc-fatal1.symbols "$work/test/debian/"
host_chroot_options "$work"

echo "=== tests/packages.sh: a clean amd64 chroot with i386 added"
mmdebstrap --variant=apt --architectures=amd64,i386 --quiet "${chroot_options[@]}" \
  --include=build-essential,cmake,g++-multilib,binutils,pkg-config,dpkg-dev,debhelper,lintian \
  --customize-hook='mkdir -p "$1/srv"' \
  --customize-hook="copy-in $work/test /srv" \
  --customize-hook='chroot "$1" bash /srv/test/tests/packages.sh --inside' \
  "$suite" /dev/null "${sources[@]}" </dev/null
