#!/usr/bin/env bash
# lintian.sh - a Debian release's lintian on the packages built there: every tag fails but the
# overridden ones, an override that only another release's lintian uses, and on an older release an
# override of a tag that only a newer one knows.
# SPDX-License-Identifier: MIT
# Usage: tests/chroots/lintian.sh [RELEASE]   (as root, after scripts/debs [--release RELEASE]; it runs itself
#                                      again inside a chroot of that release)
set -euo pipefail

if [ "${1:-}" = --inside ]; then
  cd /srv/work
  . tests/lib/lib.sh
  apt-get install -y -qq --no-install-recommends lintian >/tmp/lintian-install.log 2>&1 ||
    { cat /tmp/lintian-install.log; exit 1; }
  echo "--- $(lintian --version), --pedantic --display-info --display-experimental on each .changes"
  # Each tag kept on purpose is overridden in debian/, with its reason and
  # the release that needs it beside it, and shown as O:.  The package is
  # built on several releases, whose lintian differ: the override that one
  # needs may be unused on another, and an older one may not know its tag
  # yet (alien-tag); the newest release's lintian knows every tag, and
  # there an unknown one is a mistake.
  newest=$2
  lintian --pedantic --display-info --display-experimental --show-overrides debs/*.changes 2>&1 |
    grep -v 'running with root privileges' >lintian.log || true
  cat lintian.log
  while read -r kind rest; do
    case $kind:$rest in
    N:* | O:* | I:*" unused-override "*) ;;
    E:*" alien-tag "*" [debian/source/lintian-overrides:"*) [ "$newest" = no ] || fail "lintian: $kind $rest" ;;
    *) fail "lintian: $kind $rest" ;;
    esac
  done <lintian.log
  [ "$failed" -ne 0 ] || ok "lintian: no tag but the overridden ones, and the overrides another release needs"
  finish
fi

cd "$(dirname "$0")/../.."
. scripts/need_packages.sh
. scripts/chroots.sh
. tests/lib/lib.sh
if [ "$(id -u)" -ne 0 ]; then
  echo "tests/chroots/lintian.sh makes a chroot, as root, which this user is not." >&2
  exit 1
fi
release=${1:-$(host_release)}
debs=$(release_debs "$release")
ls "$debs"/*.changes >/dev/null || { echo "No packages in $debs: run scripts/debs first." >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$debs" "$work/debs"
cp --parents tests/chroots/lintian.sh tests/lib/lib.sh "$work/"
echo "=== tests/chroots/lintian.sh: $release's lintian on $debs/*.changes"
status=0
newest=no last=${debian_releases[-1]}
[ "$release" != "${last%%:*}" ] || newest=yes
in_base "$release" amd64 "$work" bash /srv/work/tests/chroots/lintian.sh --inside "$newest" || status=$?
[ $status -eq 0 ] && ok "$release's lintian" || fail "$release's lintian"
finish
