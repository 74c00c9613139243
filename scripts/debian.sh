# debian.sh - sourced by the scripts: this machine's Debian release, the Debian archives a release is
# reached by, and packages downloaded from them without installing them.
# SPDX-License-Identifier: MIT

host_release() { (. /etc/os-release && echo "$VERSION_CODENAME"); }

# debian_sources RELEASE: one-line apt sources ("deb URI SUITE COMPONENT")
# for RELEASE: this machine's Debian archives, with RELEASE's name in place
# of this machine's release (unstable has no updates or security suite).
# Needs apt's lists read (apt-get update).
debian_sources() {
  local release=$1 host uri codename component
  host=$(host_release)
  apt-get indextargets --format '$(REPO_URI) $(CODENAME) $(COMPONENT)' 'Origin: Debian' 'Identifier: Packages' |
    sort -u | while read -r uri codename component; do
    case $release:$codename in
    sid:*-*) ;;
    *) echo "deb $uri ${codename/#$host/$release} $component" ;;
    esac
  done | sort -u
}

# private_apt FOLDER ARCH RELEASE...: apt of its own in FOLDER (its own
# lists, status and cache), for packages of ARCH alone from RELEASEs, from
# this machine's Debian archives (debian_sources); APT_CONFIG exported,
# and lists a day old, or read from other sources, read again.  Nothing of
# this machine's apt or dpkg changes: no architecture is added to it.
private_apt() {
  local apt=$1 arch=$2 release
  shift 2
  mkdir -p "$apt"/{lists/partial,archives/partial,parts}
  : >"$apt/status"
  for release in "$@"; do debian_sources "$release"; done | sort -u >"$apt/sources.list.new"
  [ -s "$apt/sources.list.new" ] || { echo "the host's apt lists name no Debian archive (apt-get update first)" >&2; return 1; }
  cat >"$apt/apt.conf" <<EOF_CONF
Dir::State::Lists "$apt/lists";
Dir::State::status "$apt/status";
Dir::Cache "$apt/cache";
Dir::Cache::archives "$apt/archives";
Dir::Etc::SourceList "$apt/sources.list";
Dir::Etc::SourceParts "$apt/parts";
Dir::Etc::Preferences "$apt/parts/none";
Dir::Etc::PreferencesParts "$apt/parts";
APT::Architecture "$arch";
APT::Architectures { "$arch"; };
EOF_CONF
  export APT_CONFIG=$apt/apt.conf
  mv "$apt/sources.list.new" "$apt/sources.list"
  if ! cmp -s "$apt/sources.list" "$apt/lists/sources.list" ||
    [ -z "$(find "$apt/lists" -maxdepth 1 -name '*_Packages*' -mmin -1440)" ]; then
    apt-get update -qq
    cp "$apt/sources.list" "$apt/lists/sources.list"
  fi
}

# download_debs FOLDER PACKAGE...: each package's candidate, as apt (its
# configuration: APT_CONFIG) sees it, downloaded into FOLDER unless it is
# there already, and each file's path on standard output, one a line.
# Nothing is installed.  A download that fails (an archive that has moved
# on since the lists were read answers 404) is tried again after the lists
# are read again, three times in all, each failure named.
download_debs() {
  local folder=$1 package try version arch deb download
  shift
  mkdir -p "$folder"
  # apt's own user writes the download, where apt runs as root.
  download=$(mktemp -d)
  chmod 777 "$download"
  for package in "$@"; do
    for try in 1 2 3; do
      version=$(apt-cache policy "$package" | sed -n 's/^ *Candidate: //p')
      arch=$(apt-cache show --no-all-versions "$package" 2>/dev/null | sed -n 's/^Architecture: //p')
      deb=$folder/${package%%:*}_${version//:/%3a}_$arch.deb
      [ -z "$version" ] || [ "$version" = "(none)" ] || [ ! -e "$deb" ] || break
      if [ -n "$version" ] && [ "$version" != "(none)" ] &&
        (cd "$download" && apt-get download -qq "$package") && [ -e "$download/${deb##*/}" ]; then
        mv "$download/${deb##*/}" "$deb"
        break
      fi
      echo "download_debs: downloading $package ${version:-(unknown to apt)} failed (try $try of 3)" >&2
      if [ "$try" -eq 3 ]; then
        rm -rf "$download"
        return 1
      fi
      sleep 5
      apt-get update -qq || true
    done
    echo "$deb"
  done
  rm -rf "$download"
}
