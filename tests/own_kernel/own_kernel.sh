#!/usr/bin/env bash
# own_kernel.sh - a preset's real-kernel test programs, run on the target's own Debian kernel under
# qemu-system (TCG), not on the host's kernel through qemu-user or the compat layer; and the
# benchmark's alternate-stack figures there.
# SPDX-License-Identifier: MIT
# Usage: tests/own_kernel/own_kernel.sh PRESET   (build/PRESET: that preset's build, tests built)
#
# The preset's toolchain file names the kernel and how to boot it
# (libc_fatal_kernel*, docs/architectures.md); the build lists the
# programs (build/PRESET/own_kernel_programs: every GoogleTest program, and
# the benchmark's alternate-stack runs).  The kernel and busybox come from
# Debian's packages (download_debs, scripts/debian.sh), with an apt
# configuration of the step's own (its own lists, status and cache, the
# host's Debian sources); nothing is installed, and the host's apt is left
# as it is.  The target's C and C++ libraries are those the programs were
# built against: a cross target's sysroot, else the host release's
# packages.  All of it is
# kept in build/PRESET/own-kernel/.  The test programs and the library go
# into an initramfs at the paths they have here, so that their run paths
# hold (the initramfs is the guest's writable root, /tmp included, which
# stays unmounted so that a build under /tmp is not hidden).  Each
# program's calls are checked to reach this library before the VM starts
# (tests/lib/lib.sh), and each test program's main() checks again in the guest.
# The guest's init (tests/own_kernel/init) prints each file's checksum and
# each program's exit status on its console, and powers off.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/need_packages.sh
preset=${1:?usage: tests/own_kernel/own_kernel.sh PRESET}
build=$(cd "build/$preset" && pwd)
# What the build's own script tests are given (LIBC_FATAL_EMULATOR and the
# rest, for tests/lib/lib.sh).
. "$build/tests/environment.sh"
. tests/lib/lib.sh
fact() { preset_fact "libc_fatal_$1" "$preset"; }
kernel=$(fact kernel)
[ -n "$kernel" ] || { echo "$preset: its toolchain file names no kernel" >&2; exit 2; }
arch=$(fact debian_arch)
qemu=$(fact kernel_qemu) machine=$(fact kernel_machine) cpu=$(fact kernel_cpu)
console=$(fact kernel_console) cpus=$(fact kernel_cpus) dtb=$(fact kernel_dtb)
arguments=$(fact kernel_arguments) memory=$(fact kernel_memory)
memory=${memory:-1024}
# The Debian release the guest comes from: the host's, unless the target
# names another.
host_suite=$(host_release)
suite=$(fact kernel_suite)
suite=${suite:-$host_suite}
# The programs, one a line with their arguments, as the build lists them.
mapfile -t runs <"$build/own_kernel_programs"
programs=("${runs[@]%% *}")
started=$SECONDS
cache=$build/own-kernel
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Every call of __libc_fatal each program makes must reach this library.
for program in "${programs[@]}"; do
  if why=$(reaches_this_library "$program"); then
    ok "$(basename "$program")'s calls reach this library"
  else
    fail "$why: not run"
  fi
done
[ "$failed" -eq 0 ] || finish

# The guest's C and C++ libraries are those the programs were built
# against: a cross target's sysroot, which qemu-user runs them with, or
# else the host release's packages for the architecture.  The kernel and
# busybox may come from the release the toolchain file names.
sysroot=$(fact sysroot) triplet=$(fact triplet)

# apt, for the target's architecture and the host's and the guest's
# releases alone.
mkdir -p "$cache/debs"
private_apt "$cache/apt" "$arch" "$host_suite" "$suite"
# The image package that the kernel's metapackage names today.
image=$(apt-cache depends "$kernel" | sed -n 's/^ *Depends: \(linux-image-[^ ]*\)$/\1/p')
image=${image%%$'\n'*}
[ -n "$image" ] || { echo "apt knows no $kernel for $arch in $suite" >&2; exit 1; }
packages=("$image" busybox-static)
[ -n "$sysroot" ] || packages+=(libc6 libstdc++6 libgcc-s1 libatomic1)
# Each package's candidate, downloaded once.
mapfile -t debs < <(download_debs "$cache/debs" "${packages[@]}")
[ ${#debs[@]} -eq ${#packages[@]} ] || exit 1
echo "guest ($arch, its kernel from Debian $suite): $(printf '%s\n' "${debs[@]##*/}" | sed 's/\.deb$//' | paste -sd' ')${sysroot:+, and the C and C++ libraries of $sysroot}"

root=$work/root
mkdir -p "$root"/{dev,proc,sys,tmp}
for deb in "${debs[@]}"; do
  case $(basename "$deb") in
  linux-image-*) dpkg-deb -x "$deb" "$work/kernel" ;;
  *) dpkg-deb -x "$deb" "$root" ;;
  esac
done
image_file=$(ls "$work"/kernel/boot/vmlinu[xz]-*)
# The sysroot's run-time libraries, where the loader looks for the
# target's own: the C library's and the compiler's.
if [ -n "$sysroot" ]; then
  mkdir -p "$root/usr/lib/$triplet"
  for library in ld*.so* libc.so.* libm.so.* libpthread.so.* libdl.so.* librt.so.* libstdc++.so.* \
    libgcc_s.so.* libatomic.so.*; do
    for file in "$sysroot"/lib/$library "$sysroot"/lib64/$library; do
      # Each name once, its file's bytes (lib64's loader may be a link).
      [ ! -e "$file" ] || [ -e "$root/usr/lib/$triplet/${file##*/}" ] || cp -L "$file" "$root/usr/lib/$triplet/"
    done
  done
fi
# A release with /usr merged ships its files under /usr only, and the
# system's links from / are not in any package.
for folder in bin sbin lib lib64; do
  [ -e "$root/$folder" ] || [ ! -d "$root/usr/$folder" ] || ln -s "usr/$folder" "$root/$folder"
done
# The loader where the programs look for it, whatever the package's layout.
loader=$(interpreter_of "${programs[0]}")
if [ ! -e "$root$loader" ] && [ ! -L "$root$loader" ]; then
  found=$(cd "$root" && find lib usr/lib -name "$(basename "$loader")" 2>/dev/null) || true
  [ -n "$found" ] || { echo "the guest has no $(basename "$loader")" >&2; exit 1; }
  mkdir -p "$root$(dirname "$loader")"
  ln -s "/${found%%$'\n'*}" "$root$loader"
fi
mkdir -p "$root$build"
cp -a "$build"/libc_fatal.so* "$root$build/"
files=("$build"/libc_fatal.so.*.*.* "${programs[@]}")
for file in "${programs[@]}"; do
  mkdir -p "$root$(dirname "$file")"
  cp -a "$file" "$root$file"
done
mkdir "$root/own_kernel"
printf '%s\n' "${files[@]}" >"$root/own_kernel/files"
printf '%s\n' "${runs[@]}" >"$root/own_kernel/programs"
cp tests/own_kernel/init "$root/init"
(cd "$root" && find . | cpio -o -H newc --quiet) >"$work/initramfs"

boot=(-M "$machine")
[ -z "$cpu" ] || boot+=(-cpu "$cpu")
[ -z "$dtb" ] || boot+=(-dtb "$(ls "$work"/kernel/usr/lib/linux-image-*/"$dtb")")
echo "booting $(basename "$image_file") under $qemu ${boot[*]//$work\/kernel\//} -m $memory -smp $cpus -accel tcg"
# A guest under TCG now and then crawls (s390x's has taken over 600 s, where
# it takes about 60): one that runs out of time is booted once more, and
# says so.  A routine that hangs fails its program's own alarm inside.
for try in 1 2; do
  booted=$SECONDS vm_status=0
  timeout 600 "$qemu" -accel tcg "${boot[@]}" -m "$memory" -smp "$cpus" -nographic -no-reboot \
    -kernel "$image_file" -initrd "$work/initramfs" \
    -append "console=$console panic=-1 quiet cryptomgr.notests $arguments" \
    </dev/null >"$work/console" 2>&1 || vm_status=$?
  tr -d '\r' <"$work/console" >"$work/log"
  echo "the VM took $((SECONDS - booted)) s"
  if [ $vm_status -eq 124 ] && [ $try -eq 1 ] && ! grep -q '^guest done$' "$work/log"; then
    echo "the VM ran out of its 600 s before the guest finished; booting it once more"
    continue
  fi
  break
done
sed -n 's/^kernel: //p' "$work/log"
sed -n 's/^out //p' "$work/log"

for file in "${files[@]}"; do
  sum=$(sha256sum "$file" | cut -d' ' -f1)
  if grep -qxF "sum: $sum  $file" "$work/log"; then ok "the guest runs this build's $(basename "$file")"; else fail "the guest's $(basename "$file") is not this build's"; fi
done
for program in "${programs[@]##*/}"; do
  status=$(sed -n "s/^result: $program //p" "$work/log")
  status=${status%%$'\n'*}
  if [ "$status" = 0 ] && grep -qE "^out $program: \[  SKIPPED \] [0-9]" "$work/log"; then
    fail "$program skips tests on its own kernel"
  elif [ "$status" = 0 ]; then
    ok "$program passes on the $arch kernel"
  elif [ -n "$status" ]; then
    fail "$program: status $status"
  else
    fail "$program: no result (the VM did not finish)"
  fi
done
grep -q '^guest done$' "$work/log" || { fail "the guest did not finish"; tail -n 40 "$work/log"; }
[ "$failed" -eq 0 ] || grep -vE "^(sum|result): " "$work/log"
echo "tests/own_kernel/own_kernel.sh $preset took $((SECONDS - started)) s"
finish
