#!/usr/bin/env bash
# Installs the program as a packager would and checks what the desktop sees of
# it: the files under the prefix (and under DESTDIR), the desktop entry, the
# document types in a MIME database of its own, and the installed program
# starting from the prefix and opening the files it is handed.
#   xvfb-run -a CheckDesktopInstall.sh BUILD_DIR
set -euo pipefail
build=$1
app_id=org.morvessan.Morvessan
native=application/vnd.org.morvessan.morvessan
zipped=application/vnd.org.morvessan.morvessan.zip

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Staged under DESTDIR: every file lands below the stage, at the prefix's places
# (the program's data; the program itself is installed whole below).
for component in desktop resources; do
  DESTDIR=$work/stage cmake --install "$build" --prefix /opt/morvessan --component $component >/dev/null
done
for f in share/applications/$app_id.desktop share/mime/packages/$app_id.xml \
         share/icons/hicolor/scalable/apps/$app_id.svg share/icons/hicolor/16x16/apps/$app_id.png \
         share/icons/hicolor/256x256/apps/$app_id.png share/morvessan/resources/ToolPaint.png \
         "share/morvessan/resources/Presets/Brushes/Basic.morvessan_brushes"; do
  [ -e "$work/stage/opt/morvessan/$f" ] || fail "DESTDIR install has no $f"
done
[ ! -e /opt/morvessan ] || fail "DESTDIR was ignored"

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
[ -x "$prefix/bin/morvessan" ] || fail "the program was not installed"
# The program opens FFmpeg through this module beside it on the first movie.
[ -f "$prefix/lib/morvessan/libmorvessan_video.so" ] || fail "the video module was not installed"
desktop-file-validate "$prefix/share/applications/$app_id.desktop" || fail "the desktop entry does not validate"
mime_line=$(grep '^MimeType=' "$prefix/share/applications/$app_id.desktop")
for type in $native $zipped image/vnd.adobe.photoshop image/png image/jpeg image/tiff image/gif; do
  [[ "$mime_line" == *"$type;"* ]] || fail "the desktop entry does not take $type"
done

# A MIME database of its own: the system's types plus the program's.
data=$work/data
mkdir -p "$data/mime/packages" "$data/applications" "$work/config"
cp /usr/share/mime/packages/freedesktop.org.xml "$prefix/share/mime/packages/$app_id.xml" "$data/mime/packages/"
cp "$prefix/share/applications/$app_id.desktop" "$data/applications/"
export XDG_DATA_DIRS=$data XDG_DATA_HOME=$data XDG_CONFIG_HOME=$work/config
update-mime-database "$data/mime"
grep -qx "$native inode/directory" "$data/mime/subclasses" || fail "the document folder's type is not declared"
grep -qx "$zipped application/zip" "$data/mime/subclasses" || fail "the zipped type is not a zip"

mkdir -p "$work/files"
python3 - "$work/files/Zipped.morvessan" "$work/files/plain.zip" <<'PY'
import sys, zipfile
for path in sys.argv[1:]:
    with zipfile.ZipFile(path, "w") as z:
        z.writestr("data.json", "{}")
PY
[ "$(xdg-mime query filetype "$work/files/Zipped.morvessan")" = "$zipped" ] || fail "a zipped document is not typed $zipped"
[ "$(xdg-mime query filetype "$work/files/plain.zip")" = application/zip ] || fail "a plain zip changed type"
xdg-mime default $app_id.desktop $native $zipped image/vnd.adobe.photoshop
for type in $native $zipped image/vnd.adobe.photoshop; do
  [ "$(xdg-mime query default $type)" = "$app_id.desktop" ] || fail "$type does not open with the program"
done

# The installed program, from the prefix, on the display xvfb-run gives it, with a
# fresh home: a picture handed to it becomes a document named after it, which
# Quit saves; that document, copied elsewhere, opens again from the command line.
[ -n "${DISPLAY:-}" ] || fail "no display: run under xvfb-run"
export QT_QPA_PLATFORM=xcb
# The sanitizers stay on, but not the leak check at exit: the GL driver's
# allocations there come from code the unwinder cannot name (the shader
# compiler's generated code), so no suppression can single them out. The
# program's own leaks are checked by the test programs.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0

run_until_window() {  # title, then the program's arguments
  local title=$1; shift
  HOME=$work/home "$prefix/bin/morvessan" "$@" >"$work/program.log" 2>&1 &
  local pid=$!
  local window
  # Polled rather than waited for with --sync, which ends with an X error when a
  # window it looks at closes meanwhile (the progress window of the opening).
  window=""
  for _ in $(seq 600); do
    window=$(xdotool search --name "^$title - Morvessan\$" 2>/dev/null | head -n 1) || true
    [ -n "$window" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.5
  done
  [ -n "$window" ] || {
    kill "$pid" 2>/dev/null; cat "$work/program.log" >&2; fail "no window titled \"$title - Morvessan\""; }
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
  # The picture (all #3366cc) on the canvas says the document is open, not
  # only being opened. The screenshot is kept beside the test's log.
  local shot="desktop_install.$title.png" shown=0
  for _ in $(seq 120); do
    import -window root "$shot"
    shown=$(convert "$shot" -alpha off -fuzz 3% -fill white -opaque '#3366cc' -fill black +opaque white \
            -format '%[fx:mean>0.02]' info:)
    [ "$shown" = 1 ] && break
    sleep 1
  done
  [ "$shown" = 1 ] || { kill "$pid"; fail "the document's picture never showed (see $shot)"; }
  xdotool key --clearmodifiers ctrl+q
  local status=0
  timeout 300 tail --pid="$pid" -f /dev/null || { kill -9 "$pid"; fail "Quit did not end the program"; }
  wait "$pid" || status=$?
  [ "$status" -eq 0 ] || { cat "$work/program.log" >&2; fail "the program ended with status $status"; }
}

rm -rf "$work/home"; mkdir -p "$work/home"
convert -size 64x48 xc:'#3366cc' "$work/files/Harbour.png"
run_until_window Harbour "$work/files/Harbour.png"
saved=$work/home/Documents/Morvessan/Harbour.morvessan
[ -d "$saved" ] || fail "the picture's document was not saved at $saved"

cp -r "$saved" "$work/files/Lighthouse.morvessan"
rm -rf "$work/home"; mkdir -p "$work/home"
run_until_window Lighthouse "$work/files/Lighthouse.morvessan"
