#!/usr/bin/env bash
# Windows syntax check: Debian's MinGW-w64 cross compiler reads every file of the core, every
# file with a Windows branch and the Windows side of os/ with -fsyntax-only against Qt's headers,
# so a Windows-only mistake (a POSIX call outside os/posix, a missing Windows include, a
# Windows branch that no longer compiles) shows here and not on an office's build machine.
# Usage: test_windows_syntax.sh CXX SOURCE_DIR GENERATED_INCLUDE_DIR [FILE...]
# (FILE: paths under SOURCE_DIR, to read only those)
set -u
cxx=$1 src=$2 generated=$3
shift 3
qt=$(pkg-config --variable=includedir Qt6Core 2>/dev/null || echo /usr/include/x86_64-linux-gnu/qt6)

# Third-party headers one by one: the folders that hold them also hold Linux's own headers,
# which must not shadow MinGW's.
shim=$(mktemp -d)
trap 'rm -rf "$shim"' EXIT
for h in /usr/include/sodium.h /usr/include/sodium /usr/include/ini.h; do
  ln -s "$h" "$shim/"
done
curl_dir=$(dirname "$(find /usr/include -path '*/curl/curl.h' -print -quit)")
ln -s "$curl_dir" "$shim/curl"
cp "$(dirname "$0")/windows/iconv.h" "$shim/"
# GLib's configuration header is made per platform; the Linux one, turned to Windows where it
# says which system it is on.
glibconfig=$(pkg-config --variable=libdir glib-2.0)/glib-2.0/include/glibconfig.h
sed -e 's/^#define G_OS_UNIX$/#define G_OS_WIN32\n#define G_PLATFORM_WIN32/' \
    -e 's/^typedef int GPid;/typedef void *GPid;/' "$glibconfig" > "$shim/glibconfig.h"

flags=(-std=c++20 -fsyntax-only -Wno-attributes -DQT_CORE_LIB -DQT_GUI_LIB -DQT_WIDGETS_LIB
  -DQT_SQL_LIB -DQT_NETWORK_LIB -DQT_NO_DEBUG -DUNICODE -D_UNICODE
  -I"$src" -I"$generated" -isystem "$shim"
  -isystem "$qt" -isystem "$qt/QtCore" -isystem "$qt/QtGui" -isystem "$qt/QtWidgets"
  -isystem "$qt/QtSql" -isystem "$qt/QtNetwork"
  $(pkg-config --cflags-only-I gmime-3.0 | sed 's/-I/-isystem /g'))

# The core as the Windows build compiles it (os/win instead of os/posix), plus every other file
# that has a Windows branch of its own.
if [ $# -gt 0 ]; then files=("$@"); else mapfile -t files < <(cd "$src" && {
  ls console/*.cpp data/*.cpp declaration/*.cpp rules/*.cpp plan/*.cpp report/*.cpp \
     mail/*.cpp helpers/*.cpp os/win/*.cpp
  grep -l -E 'Q_OS_WIN|_WIN32' app/*.cpp demo/*.cpp 2>/dev/null
} | sort -u); fi

failed=0
for f in "${files[@]}"; do
  if ! out=$("$cxx" "${flags[@]}" "$src/$f" 2>&1); then
    echo "FAIL $f"; echo "$out" | grep -E 'error' | head -n 20
    failed=$((failed + 1))
  fi
done
echo "${#files[@]} files read for Windows, $failed failed"
[ "$failed" -eq 0 ]
