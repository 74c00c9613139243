#!/usr/bin/env bash
# own_kernel.sh - the real-kernel test programs of one or more builds of a target (each C library,
# each instruction set), run in one boot of the target's own Debian kernel under qemu-system (TCG),
# not on the host's kernel through qemu-user or the compat layer; and the benchmark's alternate-stack
# figures there.
# SPDX-License-Identifier: MIT
# Usage: tests/own_kernel/own_kernel.sh PRESET [PRESET...]
#   (build/PRESET: that preset's build, tests built; every PRESET's toolchain
#   file names the same kernel, and the first's facts boot it)
#
# The first preset's toolchain file names the kernel and how to boot it
# (libc_fatal_kernel*, docs/architectures.md); each build lists its
# programs (build/PRESET/own_kernel_programs: every GoogleTest program,
# tests/kernel/rows.c's builds, and the benchmark's alternate-stack runs).
# The kernel and busybox come from Debian's packages (download_debs and
# private_apt, scripts/debian.sh): nothing is installed, and the host's
# apt is left as it is.  Each build's C and C++ libraries are those its
# programs were built against: its sysroot (a cross target's C library,
# or musl's, unpacked), else the host release's packages.  The downloads
# are kept in the first build's own-kernel/, apt's lists in build/apt/ARCH.  The test programs and the
# libraries go into an initramfs at the paths they have here, so that
# their run paths hold (the initramfs is the guest's writable root, /tmp
# included, which stays unmounted so that a build under /tmp is not
# hidden).  Each program's calls are checked to reach this library before
# the VM starts (tests/lib/lib.sh), and each GoogleTest program checks
# again in the guest; the guest runs the files checked, by their checksums.
# The guest's init (tests/own_kernel/init) prints each file's
# checksum and each program's exit status on its console, and powers off.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/need_packages.sh
presets=("${@:?usage: tests/own_kernel/own_kernel.sh PRESET [PRESET...]}")
preset=${presets[0]}
build=$(cd "build/$preset" && pwd)
# (The first build's script facts, for the binutils of the target.)
. "$build/tests/environment.sh"
. tests/lib/lib.sh
fact() { preset_fact "libc_fatal_$1" "$preset"; }
kernel=$(fact kernel)
[ -n "$kernel" ] || { echo "$preset: its toolchain file names no kernel" >&2; exit 2; }
for other in "${presets[@]}"; do
  [ "$(preset_fact libc_fatal_kernel "$other")" = "$kernel" ] ||
    { echo "$other's toolchain file names another kernel than $preset's, $kernel" >&2; exit 2; }
done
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
# The programs, one a line with their arguments, as each build lists them,
# each named in the guest by its preset and file name: "NAME PROGRAM ARG...".
runs=() programs=() names=()
for other in "${presets[@]}"; do
  while read -r program arguments_of; do
    runs+=("$other/${program##*/} $program${arguments_of:+ $arguments_of}")
    programs+=("$program")
    names+=("$other/${program##*/}")
  done <"build/$other/own_kernel_programs"
done
started=$SECONDS
cache=$build/own-kernel
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Every call of __libc_fatal each program makes must reach this library,
# learnt with its own build's facts (LIBC_FATAL_EMULATOR and the rest, for
# tests/lib/lib.sh).  Where this machine runs none of a build's programs
# (tests/CMakeLists.txt's probe), its loader cannot say here where a
# dynamic program's calls bind: the program asks dladdr in the guest,
# before any call (tests/lib/this_library.h).
for i in "${!programs[@]}"; do
  other=${names[$i]%/*}
  if [ "$(. "build/$other/tests/environment.sh" && echo "$LIBC_FATAL_PROGRAMS_RUN")" = OFF ] &&
    [ -n "$(. tests/lib/lib.sh && interpreter_of "${programs[$i]}")" ]; then
    ok "${names[$i]}'s calls: checked in the guest, before any call (its loader runs there alone)"
  elif why=$(. "build/$other/tests/environment.sh" && . tests/lib/lib.sh &&
    reaches_this_library "${programs[$i]}" </dev/null); then
    ok "${names[$i]}'s calls reach this library"
  else
    fail "$why ($other): not run"
  fi
done
[ "$failed" -eq 0 ] || finish

# The guest's C and C++ libraries are those the programs were built
# against: each build's sysroot, which qemu-user runs them with, or else
# the host release's packages for the architecture.  The kernel and
# busybox may come from the release the toolchain file names.
sysroots=() host_libraries=0
for other in "${presets[@]}"; do
  other_sysroot=$(preset_fact libc_fatal_sysroot "$other")
  if [ -z "$other_sysroot" ]; then
    host_libraries=1
  elif [[ " ${sysroots[*]} " != *" $other_sysroot "* ]]; then
    sysroots+=("$other_sysroot")
  fi
done
triplet=$(fact triplet)

# apt, for the target's architecture and the host's and the guest's
# releases alone.
mkdir -p "$cache/debs"
private_apt "$PWD/build/apt/$arch" "$arch" "$host_suite" "$suite"
# The image package that the kernel's metapackage names today.
image=$(apt-cache depends "$kernel" | sed -n 's/^ *Depends: \(linux-image-[^ ]*\)$/\1/p')
image=${image%%$'\n'*}
[ -n "$image" ] || { echo "apt knows no $kernel for $arch in $suite" >&2; exit 1; }
packages=("$image" busybox-static)
if [ "$host_libraries" = 1 ]; then
  mapfile -t libraries < <(fact kernel_libraries)
  [ ${#libraries[@]} -gt 0 ] || { echo "$preset: its toolchain file names no libc_fatal_kernel_libraries" >&2; exit 2; }
  packages+=("${libraries[@]}")
fi
# Each package's candidate, downloaded once.
mapfile -t debs < <(download_debs "$cache/debs" "${packages[@]}")
[ ${#debs[@]} -eq ${#packages[@]} ] || exit 1
echo "guest ($arch, its kernel from Debian $suite): $(printf '%s\n' "${debs[@]##*/}" | sed 's/\.deb$//' | paste -sd' ')${sysroots[*]:+, and the C and C++ libraries of ${sysroots[*]}}"

root=$work/root
mkdir -p "$root"/{dev,proc,sys,tmp}
for deb in "${debs[@]}"; do
  case $(basename "$deb") in
  linux-image-*) dpkg-deb -x "$deb" "$work/kernel" ;;
  *) dpkg-deb -x "$deb" "$root" ;;
  esac
done
image_file=$(ls "$work"/kernel/boot/vmlinu[xz]-*)
# Each sysroot's run-time libraries, where the loader looks for the
# target's own: the C library's and the compiler's (musl's loader is its
# libc.so).
for sysroot in "${sysroots[@]}"; do
  mkdir -p "$root/usr/lib/$triplet"
  for library in ld*.so* libc.so.* libm.so.* libpthread.so.* libdl.so.* librt.so.* libstdc++.so.* \
    libgcc_s.so.* libatomic.so.*; do
    for file in "$sysroot"/lib/$library "$sysroot"/lib64/$library; do
      # Each name once, its file's bytes (lib64's loader may be a link).
      [ ! -e "$file" ] || [ -e "$root/usr/lib/$triplet/${file##*/}" ] || cp -L "$file" "$root/usr/lib/$triplet/"
    done
  done
done
# A release with /usr merged ships its files under /usr only, and the
# system's links from / are not in any package.
for folder in bin sbin lib lib64 lib32 libx32; do
  [ -e "$root/$folder" ] || [ ! -d "$root/usr/$folder" ] || ln -s "usr/$folder" "$root/$folder"
done
# Each loader where the programs look for it, whatever the package's
# layout.  musl's, where no sysroot holds it (i386-musl), is the host's
# installed musl, which the programs were built against: its loader is its
# libc.so, the one file it needs.
for loader in $(for program in "${programs[@]}"; do interpreter_of "$program"; done | sort -u); do
  if [ ! -e "$root$loader" ] && [ ! -L "$root$loader" ] && [[ $loader == */ld-musl-* ]] && [ -e "$loader" ]; then
    mkdir -p "$root$(dirname "$loader")"
    cp -L "$loader" "$root$loader"
  fi
  if [ ! -e "$root$loader" ] && [ ! -L "$root$loader" ]; then
    found=$(cd "$root" && find lib usr/lib -name "$(basename "$loader")" 2>/dev/null) || true
    [ -n "$found" ] || { echo "the guest has no $(basename "$loader")" >&2; exit 1; }
    mkdir -p "$root$(dirname "$loader")"
    ln -s "/${found%%$'\n'*}" "$root$loader"
  fi
done
files=()
for other in "${presets[@]}"; do
  other_build=$(cd "build/$other" && pwd)
  mkdir -p "$root$other_build"
  cp -a "$other_build"/libc_fatal.so* "$root$other_build/"
  files+=("$other_build"/libc_fatal.so.*.*.*)
done
files+=("${programs[@]}")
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
for name in "${names[@]}"; do
  status=$(sed -n "s|^result: $name ||p" "$work/log")
  status=${status%%$'\n'*}
  if [ "$status" = 0 ] && grep -qE "^out $name: \[  SKIPPED \] [0-9]" "$work/log"; then
    fail "$name skips tests on its own kernel"
  elif [ "$status" = 0 ]; then
    ok "$name passes on the $arch kernel"
  elif [ "$status" = 77 ]; then
    fail "$name skips rows on its own kernel: $(sed -n "s|^out $name: SKIP: ||p" "$work/log" | head -n 1)"
  elif [ -n "$status" ]; then
    fail "$name: status $status"
  else
    fail "$name: no result (the VM did not finish)"
  fi
done
grep -q '^guest done$' "$work/log" || { fail "the guest did not finish"; tail -n 40 "$work/log"; }
[ "$failed" -eq 0 ] || grep -vE "^(sum|result): " "$work/log"
echo "tests/own_kernel/own_kernel.sh ${presets[*]} took $((SECONDS - started)) s"
finish
