#!/usr/bin/env bash
# packages.sh - the Debian packages of scripts/debs, tried as Debian's tools and a user would: the
# source package's contents, blhc, an install-remove-purge cycle and autopkgtest in a clean amd64
# chroot with i386 added, and a package built against them (tests/chroots/lintian.sh runs lintian).
# SPDX-License-Identifier: MIT
# Usage: tests/chroots/packages.sh   (as root, after scripts/debs; it runs itself again inside the chroot)
set -euo pipefail

# installed_files: every file of the chroot but the kernel's, the test's and apt's caches.
installed_files() {
  find / -xdev \( -path /srv -o -path /proc -o -path /sys -o -path /dev -o -path /tmp -o -path /run \
    -o -path /var/cache -o -path /var/lib/apt/lists -o -path /var/log \) -prune -o -print | sort
}

inside() {
  cd /srv/work
  . tests/lib/lib.sh
  echo "--- the chroot: i386 added, and the tools"
  dpkg --add-architecture i386
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends build-essential cmake g++-multilib pkgconf dpkg-dev debhelper \
    blhc autopkgtest >/tmp/tools.log 2>&1 || { cat /tmp/tools.log; fail "the tools do not install"; finish; }
  packages=(libc-fatal1:amd64 libc-fatal1:i386 libc-fatal-dev:amd64 libc-fatal-dev:i386)

  echo "--- a local apt repository of both architectures' packages"
  mkdir /srv/repo
  cp debs/*.deb /srv/repo/
  (cd /srv/repo && dpkg-scanpackages --multiversion . >Packages 2>/dev/null)
  echo "deb [trusted=yes] file:/srv/repo ./" >/etc/apt/sources.list.d/libc-fatal.list
  apt-get update -qq

  echo "--- install, remove, purge and install again: ${packages[*]}"
  # What the packages pull in stays installed after a remove: the first
  # install only takes it in, and the cycle's snapshot comes after it.
  DEBIAN_FRONTEND=noninteractive apt-get install -y libc-fatal-dev libc-fatal-dev:i386 >install.log 2>&1 ||
    { cat install.log; fail "apt-get install failed"; finish; }
  grep -E '^[0-9]+ upgraded' install.log
  grep -qE ' 0 to remove' install.log && ok "the install removes nothing" || fail "apt removed packages"
  DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq "${packages[@]}" >/dev/null
  installed_files >files.before
  dpkg-query -W -f '${Package}:${Architecture}\n' | sort >packages.before
  cycle() {
    DEBIAN_FRONTEND=noninteractive apt-get "$@" -y -qq "${packages[@]}" >/dev/null 2>&1
  }
  cycle install
  for package in "${packages[@]}"; do
    [[ $(dpkg-query -W -f '${Status}' "$package") == *" ok installed" ]] || fail "$package is not installed"
  done
  libraries=$(ldconfig -p | grep -c 'libc_fatal\.so\.' || true)
  [ "$libraries" -eq 2 ] && ok "installed: ldconfig knows both libraries" || fail "ldconfig knows $libraries libraries"
  cycle remove
  libraries=$(ldconfig -p | grep -c libc_fatal || true)
  [ "$libraries" -eq 0 ] && ok "removed: ldconfig knows none" || fail "removed, and ldconfig still knows $libraries"
  cycle purge
  left=$(comm -13 files.before <(installed_files))
  [ -z "$left" ] && ok "purged: nothing left behind" || fail "left after the purge: $left"
  states=$(dpkg -l 'libc-fatal*' 2>/dev/null | awk '/^[a-z][a-z] / && $1 != "un" { print $1, $2 }' || true)
  [ -z "$states" ] && ok "purged: dpkg knows none of them" || fail "dpkg still has: $states"
  cycle install
  dpkg-query -W -f '${Package}:${Architecture}\n' | sort >packages.after
  removed=$(comm -23 packages.before packages.after)
  [ -z "$removed" ] && ok "installed again, nothing else gone" || fail "gone after the install: $removed"

  echo "--- autopkgtest, against the installed packages"
  if autopkgtest debs/*.dsc -- null >autopkgtest.log 2>&1; then
    ok "autopkgtest: every test passed"
  else
    fail "autopkgtest failed (exit $?)"
    cat autopkgtest.log
  fi
  grep -E '^consumers +[A-Z]+' autopkgtest.log | sort -u || true
  grep -qE '^consumers +PASS' autopkgtest.log || fail "autopkgtest did not pass consumers"

  # autopkgtest's testbed has one architecture; this chroot has i386 added.
  echo "--- tests/artifact/consumers.sh against the installed i386 packages"
  if LIBC_FATAL_SONAME=$(soname_of /usr/lib/i386-linux-gnu/libc_fatal.so) \
    bash tests/artifact/consumers.sh prefix /usr "$PWD" i386-linux-gnu gcc g++ flags=-m32 \
    toolchain="$PWD/cmake/i386.cmake" >consumers-i386.log 2>&1; then
    ok "consumers: i386"
  else
    cat consumers-i386.log
    fail "consumers: i386"
  fi

  echo "--- pkg-config, as a user of the amd64 package runs it"
  # The .pc file's Libs without its -L: pkg-config leaves /usr's folders out.
  flags=$(pkg-config --cflags --libs libc_fatal)
  libs=$(sed -n 's/^Libs: -L${libdir} //p' cmake/libc_fatal.pc.in | sed 's/@libc_fatal_pc_search@//')
  echo "pkg-config --cflags --libs libc_fatal: $flags"
  [ "$(echo $flags)" = "$libs" ] && ok "pkg-config prints '$libs': no system folder" ||
    fail "pkg-config prints '$flags', not '$libs'"

  echo "--- a Debian package built against libc-fatal-dev"
  cp -r tests/chroots/debian-consumer /srv/consumer
  cp tests/artifact/consumer/consumer.c /srv/consumer/
  if (cd /srv/consumer && dpkg-buildpackage -b -uc -us >/srv/consumer.log 2>&1); then
    # The version that brought the symbols, from the symbols file.
    since=$(sed -n 's/^ __libc_fatal@LIBC_FATAL_[0-9.]* //p' debian/libc-fatal1.symbols)
    depends=$(dpkg-deb -f /srv/libc-fatal-consumer_*_amd64.deb Depends)
    echo "libc-fatal-consumer Depends: $depends"
    grep -qF "libc-fatal1 (>= $since)" <<<"$depends" && ok "the consumer depends on libc-fatal1 (>= $since)" ||
      fail "the consumer does not depend on libc-fatal1 (>= $since)"
  else
    tail -n 40 /srv/consumer.log
    fail "the consumer package does not build"
  fi

  echo "--- blhc --all on each architecture's build log"
  # binding_program_nopie is built without PIE on purpose: it shows that a
  # non-PIE program and a library see one &__libc_fatal.  CMake's progress
  # lines are passed over: in a parallel build they and the commands
  # interleave, and blhc takes a progress line followed by another for a
  # build that hides its commands; dh builds verbosely, so every command,
  # flags and all, is in the log and checked.
  for log in debs/build-*.log; do
    if found=$(blhc --all --ignore-line '.*binding_program_nopie.*' \
      --ignore-line '^\[ *[0-9]+%\] Building (C|CXX) object .*' "$log" 2>&1); then
      ok "blhc: $(basename "$log") is clean"
    else
      fail "blhc: $found"
    fi
  done

  finish
}

if [ "${1:-}" = --inside ]; then
  inside
fi

cd "$(dirname "$0")/../.."
. scripts/need_packages.sh
. scripts/chroots.sh
. tests/lib/lib.sh
if [ "$(id -u)" -ne 0 ]; then
  echo "tests/chroots/packages.sh makes a chroot, as root, which this user is not." >&2
  exit 1
fi
need_packages dpkg-dev
ls build/debs/*.dsc build/debs/libc-fatal-dev_*_amd64.deb build/debs/libc-fatal-dev_*_i386.deb >/dev/null ||
  { echo "No packages in build/debs: run scripts/debs first." >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "=== tests/chroots/packages.sh: the source package of a used tree"
# A tree as a developer leaves it: builds, a debhelper build folder, git;
# beside it the upstream tarball, as scripts/debs makes it.  dpkg-source
# must take the builds' folders for no change to the upstream files.
mkdir "$work/libc-fatal"
copy_tree "$work/libc-fatal"
mkdir -p "$work/libc-fatal/build/x86_64" "$work/libc-fatal/obj-x86_64-linux-gnu" "$work/libc-fatal/.git"
touch "$work/libc-fatal/build/x86_64/CMakeCache.txt" "$work/libc-fatal/obj-x86_64-linux-gnu/Makefile" "$work/libc-fatal/.git/HEAD"
upstream_tarball "$work" >/dev/null
if (cd "$work" && dpkg-source -b libc-fatal >"$work/source.log" 2>&1); then
  ok "dpkg-source -b takes a used tree"
else
  cat "$work/source.log"
  fail "dpkg-source -b refuses a used tree"
fi
for tarball in "$work"/libc-fatal_*.tar.*; do
  members=$(tar tf "$tarball")
  echo "$(basename "$tarball"): $(wc -l <<<"$members") members"
  strays=$(grep -E '^[^/]+/(build|\.git|obj-[^/]*)(/|$)' <<<"$members" || true)
  [ -z "$strays" ] && ok "$(basename "$tarball"): no build/, .git/ or obj-* member" ||
    fail "$(basename "$tarball") holds: $strays"
done
# A tree that is no git checkout, as the source package unpacks: the same
# upstream tarball from it, byte for byte.
mkdir "$work/unpacked"
if dpkg-source -x "$(ls "$PWD"/build/debs/*.dsc)" "$work/unpacked/libc-fatal" >"$work/unpack.log" 2>&1; then
  orig=$(cd "$work/unpacked/libc-fatal" && upstream_tarball "$work/unpacked")
  cmp -s "$work/unpacked/$orig" "build/debs/$orig" && ok "the unpacked source package, no git checkout, makes $orig again, byte for byte" ||
    fail "the unpacked source package makes another $orig"
else
  cat "$work/unpack.log"
  fail "dpkg-source -x refuses build/debs' .dsc"
fi
grep -q '^Format: 3.0 (quilt)$' "$work"/libc-fatal_*.dsc && ok "the source format is 3.0 (quilt)" ||
  fail "the .dsc's format is not 3.0 (quilt)"

echo "=== tests/chroots/packages.sh: each lintian override has its reason"
for file in debian/*lintian-overrides debian/source/lintian-overrides; do
  [ -f "$file" ] || continue
  awk -v f="$file" '/^#/ { reason = 1; next } /^$/ { reason = 0; next }
    !reason { print "FAIL: " f ":" FNR ": an override without a reason above it"; bad = 1 }
    END { exit bad }' "$file" && ok "$file: every override has a reason" || fail "$file"
done

# What the test reads inside, at the paths it has here.
mkdir "$work/test"
cp -r build/debs "$work/test/"
cp -r --parents tests/chroots/packages.sh tests/lib/lib.sh tests/artifact/consumers.sh tests/artifact/consumer \
  tests/chroots/debian-consumer examples src/libc_fatal.map debian/libc-fatal1.symbols cmake/i386.cmake cmake/facts.cmake \
  cmake/libc_fatal.pc.in "$work/test/"

echo "=== tests/chroots/packages.sh: a clean amd64 chroot with i386 added"
status=0
in_base "$(host_release)" amd64 "$work/test" bash /srv/work/tests/chroots/packages.sh --inside || status=$?
[ $status -eq 0 ] && ok "the chroot's checks" || fail "the chroot's checks"
finish
