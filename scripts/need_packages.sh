# need_packages.sh - sourced by the scripts: the presets, and the Debian packages a command needs.
# SPDX-License-Identifier: MIT
. "$(dirname "${BASH_SOURCE[0]}")/debian.sh"

# need_packages PACKAGE...: as root, installs those that are missing (adding
# the architecture first where a name ends in :ARCH); otherwise names them
# and exits.
need_packages() {
  local missing=() pkg arch
  for pkg in "$@"; do
    [[ $(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null) == *" ok installed" ]] || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing Debian packages: ${missing[*]}" >&2
    echo "Install them with: sudo apt-get install ${missing[*]}" >&2
    for arch in $(foreign_architectures "${missing[@]}"); do
      echo "(after: sudo dpkg --add-architecture $arch && sudo apt-get update)" >&2
    done
    exit 1
  fi
  for arch in $(foreign_architectures "${missing[@]}"); do dpkg --add-architecture "$arch"; done
  echo "Installing: ${missing[*]}"
  apt-get update -qq
  # apt settles a conflict by removing packages; one preset's packages must
  # never take another's (the cross GCC packages would take g++-multilib).
  local removed
  removed=$(apt-get -s install --no-install-recommends "${missing[@]}" | sed -n 's/^Remv \([^ ]*\).*/\1/p')
  if [ -n "$removed" ]; then
    echo "Installing ${missing[*]} would remove: $removed. Not installing." >&2
    exit 1
  fi
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# foreign_architectures PACKAGE...: the architectures those NAME:ARCH
# packages name that dpkg does not have yet, one a line.
foreign_architectures() {
  printf '%s\n' "$@" | sed -n 's/^[^:]*:\([a-z0-9]*\)$/\1/p' | sort -u | while read -r arch; do
    [ "$arch" = "$(dpkg --print-architecture)" ] || grep -qx "$arch" <<<"$(dpkg --print-foreign-architectures)" ||
      echo "$arch"
  done
}

# unpack_packages PACKAGE...: each package (NAME:ARCH) unpacked into
# build/unpacked/NAME-ARCH, where it cannot be installed beside the
# packages of other presets (libc_fatal_unpack, a toolchain file's fact);
# downloaded once, by an apt of ARCH's own (private_apt, in
# build/apt/ARCH, which the own kernel's step shares), and unpacked once.
unpack_packages() {
  local package folder deb arch
  for package in "$@"; do
    folder=build/unpacked/${package/:/-}
    [ ! -e "$folder/.unpacked" ] || continue
    rm -rf "$folder"
    arch=${package##*:}
    echo "Unpacking $package into $folder"
    deb=$(private_apt "$PWD/build/apt/$arch" "$arch" "$(host_release)" >&2 &&
      download_debs build/unpacked/debs "${package%%:*}") || { echo "Could not download $package" >&2; exit 1; }
    dpkg-deb -x "$deb" "$folder"
    touch "$folder/.unpacked"
  done
}

# need_presets [--build] PRESET...: what those presets need, installed (as
# root; otherwise named) and unpacked before they are configured: to build
# and test them, or with --build to build alone.
need_presets() {
  local packages unpack
  if [ "$1" = --build ]; then
    shift
    mapfile -t packages < <(preset_build_packages "$@")
  else
    mapfile -t packages < <(preset_packages "$@")
  fi
  need_packages "${packages[@]}"
  mapfile -t unpack < <(preset_fact libc_fatal_unpack "$@")
  unpack_packages "${unpack[@]}"
}

# What building the library needs: CMake and GCC; and its tests besides:
# GoogleTest.
library_packages=(cmake make g++)
build_packages=("${library_packages[@]}" binutils googletest libgtest-dev)
# What the tests need besides: clang (and its runtime libraries, the
# release's own version, as its default clang names them), lld (the
# consumers built with link-time optimization), the debuggers, the linters,
# the man page and package tools, the emulator of the library's machine code
# and the proof's disassembler and solver.
test_packages=(clang libclang-rt-dev lld gdb valgrind clang-tidy clang-format cppcheck mandoc man-db pkg-config dpkg-dev
  python3-unicorn python3-pyelftools python3-capstone python3-z3)
# What the benchmark needs besides.
bench_packages=(valgrind strace)

# presets: the configure presets, one a line, as CMakePresets.json lists them.
presets() {
  cmake --list-presets | sed -n 's/^  "\([^"]*\)".*/\1/p'
}

# preset_fact VARIABLE PRESET...: what those presets' toolchain files set
# VARIABLE to (docs/architectures.md), one value a line.
preset_fact() {
  local fact=$1 IFS=';'
  shift
  cmake -DFACT="$fact" -DPRESETS="$*" -P cmake/preset_fact.cmake
}

# preset_packages PRESET...: the Debian packages those presets' toolchain
# files ask for, to build (a target's compiler, binutils, libraries) and to
# test (its emulator, debug libraries), one a line; preset_build_packages
# PRESET...: those to build alone.
preset_packages() { preset_fact libc_fatal_packages "$@"; preset_fact libc_fatal_test_packages "$@"; }
preset_build_packages() { preset_fact libc_fatal_packages "$@"; }

# in_chroot PRESET: whether the preset builds and tests in a chroot of its
# own (scripts/chroot_test), because its packages would remove others'.
in_chroot() { [ -n "$(preset_fact libc_fatal_in_chroot "$1")" ]; }

# copy_tree FOLDER: the work tree as it stands into FOLDER, without what git
# ignores (build/ among it), nor what is deleted and not yet committed; in
# a tree that is no git checkout (an unpacked upstream tarball or source
# package), every file but what .gitignore names and quilt's state (.pc).
copy_tree() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -co --exclude-standard | while IFS= read -r file; do
      if [ -e "$file" ]; then printf '%s\n' "$file"; fi
    done | tar cf - -T - | tar xf - -C "$1"
  else
    local excludes=(--exclude=./.git --exclude=./.pc) pattern
    while read -r pattern; do
      case $pattern in '' | '#'*) continue ;; esac
      pattern=${pattern#/}
      excludes+=("--exclude=./${pattern%/}")
    done <.gitignore
    tar cf - "${excludes[@]}" . | tar xf - -C "$1"
  fi
}

# upstream_tarball DIR: the upstream tarball of the work tree as it stands,
# DIR/libc-fatal_VERSION.orig.tar.xz (VERSION: debian/changelog's, without
# its Debian revision), and its name on standard output.  The tracked files
# without debian/, in the one folder libc-fatal-VERSION/, sorted, with fixed
# owners, modes and times (the changelog's date): the same tree gives the
# same bytes, whatever the umask, locale or clock.
upstream_tarball() {
  local version epoch folder
  version=$(dpkg-parsechangelog -SVersion)
  version=${version%-*}
  epoch=$(dpkg-parsechangelog -STimestamp)
  folder=$1/libc-fatal-$version
  mkdir "$folder"
  copy_tree "$folder"
  rm -rf "$folder/debian"
  LC_ALL=C tar --sort=name --mtime="@$epoch" --owner=0 --group=0 --numeric-owner \
    --mode='u+rwX,go+rX,go-w' -C "$1" -cf - "libc-fatal-$version" | xz -6 -T1 >"$1/libc-fatal_$version.orig.tar.xz"
  rm -rf "$folder"
  echo "libc-fatal_$version.orig.tar.xz"
}
