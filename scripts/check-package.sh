#!/usr/bin/env bash
# Checks the Debian package that `cpack -G DEB` made: exactly the files an
# installation needs, root's ownership, the control fields with the libraries
# found by dpkg-shlibdeps and the packages named by hand, binaries without
# sanitizers or build paths, and a launcher and metadata that the desktop's
# validators accept.
#   scripts/check-package.sh build-package/korvalink_0.1.0_amd64.deb
set -euo pipefail

deb=${1:?usage: check-package.sh PACKAGE.deb}
[ -f "$deb" ] || { echo "check-package: no package at $deb" >&2; exit 1; }
failures=0
fail() {
  echo "check-package: $*" >&2
  failures=$((failures + 1))
}

id=org.korvalink.Korvalink
expected_files=$(sort <<EOF_FILES
./usr/bin/korvalink
./usr/bin/korvalink-get
./usr/share/applications/$id.desktop
./usr/share/bash-completion/completions/korvalink-get
./usr/share/icons/hicolor/48x48/apps/$id.png
./usr/share/icons/hicolor/scalable/apps/$id.svg
./usr/share/man/man1/korvalink-get.1
./usr/share/metainfo/$id.metainfo.xml
EOF_FILES
)

# dpkg-deb -c prints: mode owner/group size date time path.
listing=$(dpkg-deb -c "$deb")
files=$(awk '$1 !~ /^d/ {print $6}' <<<"$listing" | sort)
if [ "$files" != "$expected_files" ]; then
  fail "the package's files differ from the expected list (< expected, > packaged):"
  diff <(echo "$expected_files") <(echo "$files") >&2 || true
fi
not_root=$(awk '$2 != "root/root" {print $2, $6}' <<<"$listing")
[ -z "$not_root" ] || fail "entries not owned by root/root: $not_root"
for program in korvalink korvalink-get; do
  mode=$(awk -v p="./usr/bin/$program" '$6 == p {print $1}' <<<"$listing")
  [ "$mode" = "-rwxr-xr-x" ] || fail "/usr/bin/$program has mode '$mode', expected -rwxr-xr-x"
done

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = korvalink ] || fail "Package is '$(field Package)', expected korvalink"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] ||
  fail "Architecture is '$(field Architecture)', expected $(dpkg --print-architecture)"
[ -n "$(field Version)" ] || fail "no Version field"
[ -n "$(field Maintainer)" ] || fail "no Maintainer field"
[ "$(field Section)" = net ] || fail "Section is '$(field Section)', expected net"

# Depends, one alternative group a line without version constraints.
depends=$(field Depends | tr ',' '\n' | sed -E 's/\([^)]*\)//g; s/[[:space:]]+/ /g; s/^ //; s/ $//')
for needed in libc6 libstdc++6 libcurl4 libqt6core6 libqt6gui6 libqt6widgets6 \
  qt6-translations-l10n qt6-qpa-plugins "fonts-liberation | fonts-liberation2" fonts-dejavu-core \
  libc-l10n; do
  grep -qxF -- "$needed" <<<"$depends" || fail "Depends lacks '$needed' (Depends: $(field Depends))"
done
# Decoded bodies are inflated with zlib itself, not through libcurl.
grep -qxF zlib1g <<<"$depends" || fail "Depends lacks 'zlib1g' (Depends: $(field Depends))"
# Versions on the libraries show that dpkg-shlibdeps, not a hand-written list, named them.
field Depends | grep -qE 'libqt6widgets6 \(>= ' ||
  fail "Depends has no version on libqt6widgets6: dpkg-shlibdeps did not run"
if grep -qE 'asan|ubsan' <<<"$depends"; then
  fail "Depends names a sanitizer runtime: the package was built from a sanitized build"
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -x "$deb" "$scratch"
for program in korvalink korvalink-get; do
  dynamic=$(readelf -d "$scratch/usr/bin/$program")
  if grep -qE '\((RPATH|RUNPATH)\)' <<<"$dynamic"; then
    fail "/usr/bin/$program carries a library search path: $(grep -E 'RPATH|RUNPATH' <<<"$dynamic")"
  fi
  if grep -qE 'lib(a|ub)san' <<<"$dynamic"; then
    fail "/usr/bin/$program is linked with a sanitizer runtime"
  fi
done
launcher=$scratch/usr/share/applications/$id.desktop
if [ -f "$launcher" ]; then
  desktop-file-validate "$launcher" >&2 || fail "desktop-file-validate refuses the launcher"
  if grep -qE '^(MimeType|X-KDE-Protocols)=' "$launcher"; then
    fail "the launcher claims file types or address schemes"
  fi
  grep -qE '^Categories=(.*;)?Network;' "$launcher" || fail "the launcher is not in the Network category"
  grep -qE '^Exec=korvalink$' "$launcher" || fail "the launcher does not start korvalink without arguments"
fi
metainfo=$scratch/usr/share/metainfo/$id.metainfo.xml
if [ -f "$metainfo" ]; then
  appstreamcli validate --no-net "$metainfo" >&2 || fail "appstreamcli refuses the metadata"
fi

if [ "$failures" -ne 0 ]; then
  echo "check-package: $deb: $failures problem(s)" >&2
  exit 1
fi
echo "check-package: $deb is sound ($(wc -l <<<"$files") files, Depends: $(field Depends))"
