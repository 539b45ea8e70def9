#!/usr/bin/env bash
# Usage: tst_package.sh BUILD_DIR VERSION
# Installs BUILD_DIR into a throw-away DESTDIR under a strict umask and checks every file and mode,
# validates the desktop entry and the metainfo, then packs a .deb from the same build and lints it.
set -euo pipefail
build=$1
version=$2
id=io.github.docx_translator.DocxTranslator
batch=io.github.docx_translator.DocxTranslatorBatch
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The files' modes are the install rules' own, whatever the umask.
root=$work/root
(umask 077 && DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null)

# Exactly these files, and so nothing of the tests or the benchmarks.
expected="755 usr/bin/docx-translator
755 usr/bin/docx-translator-batch
755 usr/bin/docx-translator-cli
644 usr/share/applications/$id.desktop
644 usr/share/applications/$batch.desktop
644 usr/share/doc/docx-translator/changelog.gz
644 usr/share/doc/docx-translator/copyright
644 usr/share/icons/hicolor/scalable/apps/$id.svg
644 usr/share/icons/hicolor/scalable/apps/$batch.svg
644 usr/share/lintian/overrides/docx-translator
644 usr/share/man/man1/docx-translator-batch.1.gz
644 usr/share/man/man1/docx-translator-cli.1.gz
644 usr/share/man/man1/docx-translator.1.gz
644 usr/share/metainfo/$id.metainfo.xml
644 usr/share/metainfo/$batch.metainfo.xml"
actual=$(cd "$root" && find . -type f -printf '%m %P\n' | LC_ALL=C sort -k2)
diff <(echo "$expected") <(echo "$actual") || fail "the installed files differ from the list above"

"$root/usr/bin/docx-translator-cli" --help >/dev/null || fail "the installed command line does not run"
[ "$("$root/usr/bin/docx-translator-cli" --version)" = "docx-translator-cli $version" ] ||
  fail "docx-translator-cli --version does not say $version"
for page in "$root"/usr/share/man/man1/*.gz; do
  gzip -t "$page" || fail "$page is not gzip"
  zgrep -q "^\.TH .*\"docx-translator[-a-z]* $version\"" "$page" || fail "$page does not name version $version"
done

# Each window: its desktop entry starts an installed program and names its own icon, which is
# installed; its metainfo is valid and launches that entry.
for app in "$id:docx-translator" "$batch:docx-translator-batch"; do
  app_id=${app%%:*}
  program=${app#*:}
  desktop=$root/usr/share/applications/$app_id.desktop
  desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $desktop"
  exec_program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
  [ "$exec_program" = "$program" ] || fail "Exec= of $app_id names '$exec_program', not $program"
  [ -x "$root/usr/bin/$exec_program" ] || fail "Exec= names '$exec_program', which is not installed"
  grep -qx "Icon=$app_id" "$desktop" || fail "Icon= of $app_id is not $app_id"
  [ -f "$root/usr/share/icons/hicolor/scalable/apps/$app_id.svg" ] || fail "no icon $app_id.svg"
  [ -f "$root/usr/share/man/man1/$program.1.gz" ] || fail "no manual page for $program"

  metainfo=$root/usr/share/metainfo/$app_id.metainfo.xml
  appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects $metainfo"
  grep -q "<release version=\"$version\"" "$metainfo" || fail "the $app_id metainfo has no release $version"
  grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
    fail "the $app_id metainfo does not launch $app_id.desktop"
done
# Files and folders given to the batch window, as "Open with" and a drop on its icon give them.
grep -qx 'Exec=docx-translator-batch %F' "$root/usr/share/applications/$batch.desktop" ||
  fail "the batch window's entry does not pass its files and folders"

# The package from this same build: cpack only installs and packs what is built. Folders get the
# umask's modes, so this one is scripts/package's.
(umask 022 && cpack --config "$build/CPackConfig.cmake" -B "$work/deb" >/dev/null)
deb=$work/deb/docx-translator_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "cpack made no $(basename "$deb")"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's Version is not $version"
dpkg-deb -f "$deb" Depends | grep -q 'libqt5core5a' || fail "Depends does not name the Qt libraries"
packed=$(dpkg-deb -c "$deb" | awk '
  { sub("^\\./", "", $6) }
  $1 == "-rwxr-xr-x" { print "755", $6; next }
  $1 == "-rw-r--r--" { print "644", $6; next }
  $1 != "drwxr-xr-x" || $2 != "root/root" { print $1, $2, $6 }' | LC_ALL=C sort -k2)
diff <(echo "$expected") <(echo "$packed") || fail "the package holds other files or modes than the install"
lintian --fail-on error,warning "$deb" || fail "lintian finds errors or warnings"
echo "PASS: $(basename "$deb")"
