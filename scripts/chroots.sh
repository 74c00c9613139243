# chroots.sh - sourced by the scripts that build or test in clean Debian chroots: one base a release
# and architecture, made once and copied afresh for each step, with one package cache.
# SPDX-License-Identifier: MIT
# Needs need_packages.sh and debian.sh sourced first; as root.
#
# A base is a minbase chroot (essential packages and apt, with apt's lists),
# made by mmdebstrap from this machine's own apt sources and settings, kept
# as build/chroots/RELEASE-ARCH.tar and made again when a day old.  Each
# step unpacks a fresh copy, installs what it needs from the shared cache
# build/chroots/cache, and runs in it with /proc, /sys and /dev mounted, as
# sbuild's chroots have them; the copy is removed afterwards.

chroots=$PWD/build/chroots

# The Debian releases the package is built on, oldest first, each with the
# architectures its packages are built for there: Debian 12, Debian 13 and
# unstable, where uploads go.
debian_releases=(bookworm:amd64,i386 trixie:amd64,i386 sid:amd64)
# The releases users run, where the README's commands are tested, and the
# presets that scripts/test runs on each of them besides the host's,
# with that release's compilers and tools.
user_releases=(bookworm trixie)
release_presets=(x86_64 i386 x86_64-musl i386-musl)
# The release whose packages scripts/debs builds with link-time
# optimization (DEB_BUILD_MAINT_OPTIONS=optimize=+lto), as Ubuntu's, Fedora's
# and openSUSE's builds give every package.
lto_release=sid
# The release whose CBMC checks the routine (tests/proof/proof.sh): Debian 12
# has none.
proof_release=trixie

# release_debs RELEASE: where scripts/debs builds RELEASE's packages:
# build/debs for this machine's release, build/debs-RELEASE for another.
release_debs() {
  if [ "$1" = "$(host_release)" ]; then echo build/debs; else echo "build/debs-$1"; fi
}

# release_sources RELEASE FILE: the apt sources a RELEASE chroot reaches its
# packages by, into FILE: on the host's release, the host's own source
# files; on another, the host's Debian archives with the release's name in
# place of the host's (debian_sources).
release_sources() {
  local file
  : >"$2"
  if [ "$1" = "$(host_release)" ]; then
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
      [ -f "$file" ] && grep -qE '^[[:space:]]*[^#[:space:]]' "$file" && echo "$file" >>"$2"
    done
  else
    debian_sources "$1" >"$2.list"
    [ -s "$2.list" ] && echo "$2.list" >"$2"
  fi
  [ -s "$2" ] || { echo "This machine has no Debian apt sources for a $1 chroot." >&2; return 1; }
}

# chroot_base RELEASE ARCH: makes the base, unless one less than a day old
# is there.
chroot_base() {
  local release=$1 arch=$2 tar=$chroots/$1-$2.tar work
  [ -z "$(find "$tar" -mmin -1440 2>/dev/null)" ] || return 0
  need_packages mmdebstrap arch-test
  mkdir -p "$chroots/cache"
  work=$(mktemp -d)
  release_sources "$release" "$work/sources" || { rm -rf "$work"; return 1; }
  mapfile -t sources <"$work/sources"
  # This machine's settings for reaching its archives (an expired
  # Release file accepted, a proxy), which every chroot keeps.
  apt-config dump | grep -E '^Acquire::(Check-Valid-Until|Check-Date|https?::Proxy|Retries) ' >"$work/apt.conf" || true
  echo "=== a $release $arch base chroot, $tar" >&2
  mmdebstrap --variant=minbase --architectures="$arch" --format=tar --quiet --aptopt="$work/apt.conf" \
    --skip=cleanup/apt/lists --skip=download/empty \
    --setup-hook='mkdir -p "$1/var/cache/apt/archives"' \
    --setup-hook="sync-in $chroots/cache /var/cache/apt/archives" \
    --customize-hook="sync-out /var/cache/apt/archives $chroots/cache" \
    --customize-hook='rm -f "$1"/var/cache/apt/archives/*.deb' \
    "$release" "$tar.part" "${sources[@]}" </dev/null || { rm -rf "$work" "$tar.part"; return 1; }
  mv "$tar.part" "$tar"
  rm -rf "$work"
}

# make_bases: every base that the steps of scripts/test use.
make_bases() {
  local entry arch archs
  for entry in "${debian_releases[@]}"; do
    IFS=, read -r -a archs <<<"${entry#*:}"
    for arch in "${archs[@]}"; do chroot_base "${entry%%:*}" "$arch" || return 1; done
  done
}

# in_base RELEASE ARCH FOLDER COMMAND...: runs COMMAND as root in a fresh
# copy of the RELEASE ARCH base, with FOLDER mounted at /srv/work, so that
# what the command leaves there stays; its status is the command's.  With
# in_base_from=TAR, the copy is of TAR instead, a chroot that an earlier
# step left there with in_base_save=TAR: the chroot as the command left it
# (where it succeeded), without what is mounted in it.
in_base() {
  local release=$1 arch=$2 folder from=${in_base_from:-} save=${in_base_save:-}
  folder=$(cd "$3" && pwd)
  shift 3
  [ -n "$from" ] || { chroot_base "$release" "$arch" || return 1; from=$chroots/$release-$arch.tar; }
  (
    root=$(mktemp -d /var/tmp/libc-fatal-chroot.XXXXXX)
    mounts=()
    # Each mount is undone before the copy is removed, and a copy that
    # still has one is left in place rather than removed through it.
    cleanup() {
      local i
      for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do umount -R "${mounts[i]}" 2>/dev/null || umount -lR "${mounts[i]}"; done
      if grep -qF " $root/" /proc/self/mounts; then
        echo "in_base: $root still has mounts; left in place" >&2
      else
        rm -rf --one-file-system "$root"
      fi
    }
    trap cleanup EXIT
    trap 'exit 130' INT TERM
    # Every step here must succeed (set -e does not hold where the caller
    # tests the status).
    tar -xf "$from" -C "$root" || exit 1
    cp /etc/resolv.conf "$root/etc/resolv.conf" || exit 1
    mkdir -p "$root/srv/work" || exit 1
    mount -t proc proc "$root/proc" && mounts+=("$root/proc") || exit 1
    mount -t sysfs sys "$root/sys" && mounts+=("$root/sys") || exit 1
    mount --rbind /dev "$root/dev" && mount --make-rslave "$root/dev" && mounts+=("$root/dev") || exit 1
    mount --bind "$chroots/cache" "$root/var/cache/apt/archives" && mounts+=("$root/var/cache/apt/archives") || exit 1
    mount --bind "$folder" "$root/srv/work" && mounts+=("$root/srv/work") || exit 1
    chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root TERM=dumb \
      LC_ALL=C.UTF-8 DEBIAN_FRONTEND=noninteractive CI="${CI:-}" "$@" </dev/null || exit
    [ -z "$save" ] || tar -cf "$save" -C "$root" --exclude='./proc/*' --exclude='./sys/*' --exclude='./dev/*' \
      --exclude='./var/cache/apt/archives/*' --exclude='./srv/work/*' . || exit 1
  )
}
