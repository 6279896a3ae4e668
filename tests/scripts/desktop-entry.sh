#!/bin/sh
# Installs the build into a fresh prefix with `cmake --install` and checks what the desktop is
# given: the entry passes desktop-file-validate, starts the installed program with the opened
# links, and registers merrowby:// and the bundle types, whose globs the MIME database knows; the
# session bus's service file starts the installed program; the owner check's PAM service is
# installed beside them, and every module the build made sits in lib/merrowby beside bin/.
#
# Usage: desktop-entry.sh BUILD_FOLDER
set -eu
build=$1
prefix=$(mktemp -d "${TMPDIR:-/tmp}/merrowby-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT INT TERM

fail() {
    echo "desktop-entry.sh: $*" >&2
    exit 1
}

cmake --install "$build" --prefix "$prefix" >/dev/null
entry=$prefix/share/applications/merrowby.desktop
[ -x "$prefix/bin/merrowby" ] || fail "no installed program"
[ -x "$prefix/bin/merrowby-mcp" ] || fail "no installed bridge"
[ -f "$prefix/share/icons/hicolor/scalable/apps/merrowby.svg" ] || fail "no icon"
desktop-file-validate "$entry" || fail "the entry doesn't validate"
grep -qx "Exec=$prefix/bin/merrowby --open %U" "$entry" || fail "Exec doesn't start the installed program"
service=$prefix/share/dbus-1/services/org.merrowby.Merrowby.service
grep -qx "Name=org.merrowby.Merrowby" "$service" || fail "the bus's service file names no org.merrowby.Merrowby"
grep -qx "Exec=$prefix/bin/merrowby" "$service" || fail "the bus's service file doesn't start the installed program"
grep -q '^x-scheme-handler/merrowby=merrowby.desktop;' "$prefix/share/applications/mimeinfo.cache" ||
    fail "merrowby:// has no handler"
grep -q '^application/x-merrowby-bundle=merrowby.desktop;' "$prefix/share/applications/mimeinfo.cache" ||
    fail "bundle files have no handler"
grep -q ':application/x-merrowby-bundle:\*\.quillet$' "$prefix/share/mime/globs2" || fail "no glob for .quillet"
grep -q ':application/x-merrowby-bundle+json:\*\.quillet\.json$' "$prefix/share/mime/globs2" ||
    fail "no glob for .quillet.json"
# The owner check's PAM service, including the system's common-auth; outside /usr it lands under
# the prefix for the administrator to copy into /etc/pam.d.
[ -f "$prefix/etc/pam.d/merrowby" ] || fail "no PAM service"
grep -qx '@include common-auth' "$prefix/etc/pam.d/merrowby" || fail "the PAM service doesn't include common-auth"
# The modules, where the program looks for them: ../lib/merrowby from its own folder.
[ -f "$prefix/lib/merrowby/libmerrowby-textrecognition.so" ] || fail "no text recognition module"
for module in "$build"/lib/merrowby/libmerrowby-*.so; do
    [ -f "$prefix/lib/merrowby/${module##*/}" ] || fail "the module ${module##*/} isn't installed"
done
echo "desktop entry: valid, installed in $prefix"
