#!/usr/bin/env bash
# i386_kernel.sh - the i386 build's real-kernel test programs, run on Debian's i386 kernel under
# qemu-system-i386 (TCG), not on the host's x86_64 kernel.
# SPDX-License-Identifier: MIT
# Usage: tests/i386_kernel.sh BUILD_DIR   (BUILD_DIR: the i386 preset's build, tests built)
#
# The kernel and the guest's user space (busybox, the i386 C and C++
# libraries) come from Debian's packages through apt-get download and
# dpkg-deb -x, into BUILD_DIR/i386-kernel/; nothing is installed on the
# host.  The test programs and the library go into an initramfs at the
# paths they have here, so that their run paths hold (the initramfs is the
# guest's writable root, /tmp included, which stays unmounted so that a
# build under /tmp is not hidden); the guest prints
# each file's checksum and each program's exit status on the serial
# console, and powers off.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
build=$(cd "$1" && pwd)
programs=(scripted_test_shared scripted_test_static platform_test_shared platform_test_static
  hostile_test noheap_test small_stack_test_shared small_stack_test_static)
started=$SECONDS
cache=$build/i386-kernel
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The image package that linux-image-686 names today, and the user space.
mkdir -p "$cache/debs"
image=$(apt-cache depends linux-image-686:i386 | sed -n 's/^ *Depends: \(linux-image-[^ ]*\)$/\1/p')
image=${image%%$'\n'*}
[ -n "$image" ] || { echo "apt knows no linux-image-686:i386 (is i386 an apt architecture here?)" >&2; exit 1; }
# (Into a folder apt's own user may write, where apt runs as root.)
download=$(mktemp -d)
chmod 777 "$download"
for package in "${image%:i386}:i386" busybox-static:i386 libc6:i386 libstdc++6:i386 libgcc-s1:i386; do
  name=${package%:i386}
  ls "$cache/debs/${name}_"*_i386.deb >/dev/null 2>&1 || (cd "$download" && apt-get download -qq "$package")
done
mv "$download"/*.deb "$cache/debs/" 2>/dev/null || true
rm -rf "$download"
echo "guest: $image, $(cd "$cache/debs" && ls busybox-static_* libc6_* | paste -sd' ')"

root=$work/root
mkdir -p "$root"/{bin,dev,proc,sys,tmp}
for deb in "$cache/debs"/*.deb; do
  case $(basename "$deb") in
  linux-image-*) dpkg-deb -x "$deb" "$work/kernel" ;;
  *) dpkg-deb -x "$deb" "$root" ;;
  esac
done
kernel=$(ls "$work"/kernel/boot/vmlinuz-*)
# The 32-bit loader where programs look for it, whatever the package's layout.
[ -e "$root/lib/ld-linux.so.2" ] || ln -s i386-linux-gnu/ld-linux.so.2 "$root/lib/ld-linux.so.2"
mkdir -p "$root$build/tests"
cp -a "$build"/libc_fatal.so* "$root$build/"
files=("$build"/libc_fatal.so.*.*.*)
for program in "${programs[@]}"; do
  cp "$build/tests/$program" "$root$build/tests/"
  files+=("$build/tests/$program")
done

cat >"$root/init" <<EOF
#!/bin/busybox sh
/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
echo "kernel: \$(uname -srm)"
cd /tmp
for file in ${files[*]}; do
  echo "sum: \$(sha256sum "\$file")"
done
for program in ${programs[*]}; do
  $build/tests/\$program --gtest_brief=1 >/tmp/out 2>&1
  status=\$?
  [ \$status -eq 0 ] || cat /tmp/out
  grep -E '^\[  (PASSED|SKIPPED|FAILED)  \] ' /tmp/out | sed "s/^/\$program: /"
  echo "result: \$program \$status"
done
echo "guest done"
poweroff -f
EOF
chmod +x "$root/init"
(cd "$root" && find . | cpio -o -H newc --quiet) >"$work/initramfs"

echo "booting $(basename "$kernel") under qemu-system-i386 -accel tcg"
booted=$SECONDS
timeout 600 qemu-system-i386 -accel tcg -m 1024 -smp 2 -nographic -no-reboot -kernel "$kernel" \
  -initrd "$work/initramfs" -append "console=ttyS0 panic=-1 quiet cryptomgr.notests noisapnp" \
  </dev/null >"$work/console" 2>&1 || true
tr -d '\r' <"$work/console" >"$work/log"
echo "the VM took $((SECONDS - booted)) s"
sed -n 's/^kernel: //p' "$work/log"
grep -E '^[a-z_]+: \[  (PASSED|SKIPPED|FAILED)  \] ' "$work/log" || true

for file in "${files[@]}"; do
  sum=$(sha256sum "$file" | cut -d' ' -f1)
  if grep -qxF "sum: $sum  $file" "$work/log"; then ok "the guest runs this build's $(basename "$file")"; else fail "the guest's $(basename "$file") is not this build's"; fi
done
for program in "${programs[@]}"; do
  status=$(sed -n "s/^result: $program //p" "$work/log")
  status=${status%%$'\n'*}
  if [ "$status" = 0 ]; then
    ok "$program passes on the i386 kernel"
  elif [ -n "$status" ]; then
    fail "$program: status $status"
  else
    fail "$program: no result (the VM did not finish)"
  fi
done
grep -q '^guest done$' "$work/log" || { fail "the guest did not finish"; tail -n 40 "$work/log"; }
[ "$failed" -eq 0 ] || grep -vE '^(sum|result): ' "$work/log" | tail -n 60
echo "tests/i386_kernel.sh took $((SECONDS - started)) s"
finish
