#!/usr/bin/env bash
# The Windows build on Debian 12: installs mingw-w64 (posix threads) and Wine, cross-builds the
# dependencies from Debian's own source packages into a prefix (each skipped once there), builds
# the project with cmake/mingw-w64.cmake into build-windows/ and runs its tests under Wine.
#
#   bash scripts/windows.sh [--finestra] [--zip] [--senza-test]
#
#   --finestra    also Qt (qtbase, about 20 minutes on 2 cores the first time) and the window
#   --zip         the release for a practice, build-windows/molvera-importazione-windows.zip
#                 (implies --finestra)
#   --senza-test  builds only the programs
#
# The prefix is $MOLVERA_WINDOWS_DEPS (default ~/.cache/molvera-windows), shared by every clone.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build-windows
deps=${MOLVERA_WINDOWS_DEPS:-$HOME/.cache/molvera-windows}
export MOLVERA_WINDOWS_DEPS=$deps
export WINEDEBUG=${WINEDEBUG:--all}
window=0 zip=0 tests=1
for option in "$@"; do
  case $option in
    --finestra) window=1 ;;
    --zip) window=1 zip=1 ;;
    --senza-test) tests=0 ;;
    *) echo "opzione sconosciuta: $option (--finestra, --zip, --senza-test)" >&2; exit 2 ;;
  esac
done
jobs=$(nproc)

step() { printf '\n== %s (%s)\n' "$1" "$(date +%T)"; }

install_packages() {
  local packages=(
    build-essential cmake ninja-build pkg-config dpkg-dev zip
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine wine64 nasm
    libgtest-dev libstb-dev firebird-dev
  )
  [ $window = 1 ] && packages+=(qt6-base-dev qt6-base-dev-tools qt6-translations-l10n perl python3)
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    local sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# apt-get with a configuration of its own: the deb-src twins of the machine's Debian sources, in
# lists of its own, so the machine's sources stay as they are.
private_apt() {
  local dir=$deps/apt
  if [ ! -f "$dir/apt.conf" ]; then
    mkdir -p "$dir/lists/partial" "$dir/cache/archives/partial" "$dir/sources.list.d"
    : > "$dir/sources.list"
    [ -f /etc/apt/sources.list ] && sed -n 's/^deb /deb-src /p' /etc/apt/sources.list >> "$dir/sources.list"
    for f in /etc/apt/sources.list.d/*.list; do [ -f "$f" ] && sed -n 's/^deb /deb-src /p' "$f" >> "$dir/sources.list"; done
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] && sed 's/^Types:.*/Types: deb-src/' "$f" > "$dir/sources.list.d/$(basename "$f")"
    done
    cat > "$dir/apt.conf.new" <<EOF
Dir::Etc::SourceList "$dir/sources.list";
Dir::Etc::SourceParts "$dir/sources.list.d";
Dir::State::Lists "$dir/lists";
Dir::Cache "$dir/cache";
EOF
    APT_CONFIG=$dir/apt.conf.new apt-get update -qq
    mv "$dir/apt.conf.new" "$dir/apt.conf"
  fi
  APT_CONFIG=$dir/apt.conf apt-get "$@"
}

# The source of a Debian package at the version of the installed binary package, unpacked under
# $deps/src; prints its folder.
debian_source() {
  local source=$1 binary=$2 version folder
  version=$(dpkg-query -W -f='${source:Version}' "$binary")
  folder=$deps/src/$source-$version
  if [ ! -d "$folder" ]; then
    mkdir -p "$deps/src/tmp-$source"
    (cd "$deps/src/tmp-$source" && private_apt source -qq "$source=$version" >/dev/null 2>&1 ||
       { echo "apt-get source $source=$version non riuscito" >&2; exit 1; })
    local unpacked
    unpacked=$(find "$deps/src/tmp-$source" -mindepth 1 -maxdepth 1 -type d | head -1)
    mv "$unpacked" "$folder"
    rm -rf "$deps/src/tmp-$source"
  fi
  echo "$folder"
}

cross_cmake() {
  cmake -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$deps" "$@"
}

# Each dependency is built once: its stamp names what was built.
built() { [ -f "$deps/stamps/$1" ]; }
stamp() { mkdir -p "$deps/stamps"; date > "$deps/stamps/$1"; }

build_jpeg() {
  built libjpeg-turbo && return
  step "libjpeg-turbo (statica, con SIMD)"
  local src
  src=$(debian_source libjpeg-turbo libjpeg62-turbo-dev)
  cross_cmake -S "$src" -B "$deps/work/jpeg" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF \
    -DWITH_SIMD=ON -DCMAKE_ASM_NASM_COMPILER=nasm -DCMAKE_INSTALL_LIBDIR="$deps/lib" \
    -DCMAKE_INSTALL_INCLUDEDIR="$deps/include" -DCMAKE_INSTALL_BINDIR="$deps/bin" -DCMAKE_INSTALL_DOCDIR="$deps/share/doc" \
    -DCMAKE_INSTALL_MANDIR="$deps/share/man" -Wno-dev >/dev/null
  cmake --build "$deps/work/jpeg" -j"$jobs" >/dev/null
  cmake --install "$deps/work/jpeg" >/dev/null
  stamp libjpeg-turbo
}

build_googletest() {
  built googletest && return
  step "googletest (/usr/src/googletest)"
  cross_cmake -S /usr/src/googletest -B "$deps/work/googletest" -DBUILD_GMOCK=ON -Dgtest_force_shared_crt=ON >/dev/null
  cmake --build "$deps/work/googletest" -j"$jobs" >/dev/null
  cmake --install "$deps/work/googletest" >/dev/null
  stamp googletest
}

# Debian ships stb's implementations only in a shared library: the two the project uses become a
# small static one, with the pkg-config file platform/ looks for.
build_stb() {
  built stb && return
  step "stb"
  mkdir -p "$deps/work/stb" "$deps/include/stb" "$deps/lib/pkgconfig"
  cp /usr/include/stb/stb_image.h /usr/include/stb/stb_image_write.h "$deps/include/stb/"
  printf '#define STB_IMAGE_IMPLEMENTATION\n#include "stb_image.h"\n#define STB_IMAGE_WRITE_IMPLEMENTATION\n#include "stb_image_write.h"\n' \
    > "$deps/work/stb/stb.c"
  x86_64-w64-mingw32-gcc-posix -O2 -I"$deps/include/stb" -c "$deps/work/stb/stb.c" -o "$deps/work/stb/stb.o"
  x86_64-w64-mingw32-ar rcs "$deps/lib/libstb.a" "$deps/work/stb/stb.o"
  cat > "$deps/lib/pkgconfig/stb.pc" <<EOF
prefix=$deps
Name: stb
Description: stb_image and stb_image_write
Version: 0
Cflags: -I\${prefix}/include/stb -I\${prefix}/include
Libs: -L\${prefix}/lib -lstb
EOF
  stamp stb
}

# Firebird's C++ interfaces are headers only; fbclient.dll is loaded at run time.
copy_firebird_headers() {
  built firebird-headers && return
  step "intestazioni di Firebird"
  mkdir -p "$deps/include"
  cp -r /usr/include/firebird "$deps/include/"
  cp /usr/include/ibase.h /usr/include/iberror.h "$deps/include/"
  stamp firebird-headers
}

build_qt() {
  built qtbase && return
  step "qtbase (circa 20 minuti su 2 core)"
  local src
  src=$(debian_source qt6-base qt6-base-dev)
  # Debian's tree leaves out wintab (tablet events); the window needs no OpenGL.
  cross_cmake -S "$src" -B "$deps/work/qtbase" -DCMAKE_INSTALL_PREFIX="$deps/qt6" -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/cmake \
    -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DFEATURE_tabletevent=OFF \
    -DINPUT_opengl=no -DFEATURE_dynamicgl=OFF -DFEATURE_sql=OFF -DFEATURE_dbus=OFF \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_freetype=OFF \
    -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF \
    >"$deps/work/qtbase-configure.log" 2>&1 || { tail -30 "$deps/work/qtbase-configure.log" >&2; exit 1; }
  # Only what the window and its tests use: the three modules, Qt Test, the entry point of a
  # window program, the Windows and offscreen platforms and the Windows style.
  local modules=(Core Gui Widgets Test EntryPointImplementation QWindowsIntegrationPlugin
                 QOffscreenIntegrationPlugin QWindowsVistaStylePlugin)
  nice cmake --build "$deps/work/qtbase" -j"$jobs" --target "${modules[@]}" >"$deps/work/qtbase-build.log" 2>&1 ||
    { tail -30 "$deps/work/qtbase-build.log" >&2; exit 1; }
  # Each folder's own install rules, so that nothing left unbuilt is asked for.
  (
    cd "$deps/work/qtbase"
    for folder in . src src/3rdparty src/3rdparty/* src/corelib src/gui src/widgets src/testlib src/entrypoint \
                  src/plugins src/plugins/platforms src/plugins/platforms/windows src/plugins/platforms/offscreen \
                  src/plugins/styles src/plugins/styles/windowsvista; do
      [ -f "$folder/cmake_install.cmake" ] || continue
      cmake -DCMAKE_INSTALL_LOCAL_ONLY=ON -DCMAKE_INSTALL_DO_STRIP=ON -P "$folder/cmake_install.cmake" >/dev/null
    done
  )
  stamp qtbase
}

# The first start of Wine makes its prefix (about 20 seconds); later ones find it.
prepare_wine() {
  [ -f "${WINEPREFIX:-$HOME/.wine}/system.reg" ] || wineboot -i >/dev/null 2>&1 || true
}

build_project() {
  step "progetto (build-windows)"
  local window_flag=OFF
  [ $window = 1 ] && window_flag=ON
  cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMOLVERA_WINDOW=$window_flag -DMOLVERA_TESTS=$([ $tests = 1 ] && echo ON || echo OFF) >/dev/null
  # The build lists each test program's tests by running it under Wine: it needs the DLLs too.
  WINEPATH="$(wine_path)" QT_QPA_PLATFORM=offscreen nice cmake --build "$build" -j"$jobs"
}

run_tests() {
  step "test sotto Wine"
  # One Wine server for all the tests, rather than one started by each, and Wine's own services
  # started once before two tests start side by side.
  wineserver -p 60
  wine cmd /c exit >/dev/null 2>&1 || true
  # A test that fails is run once more: Wine now and then fails to start a process (seen: a test
  # ended after 0.01 s without a line of output, and passed when run again).
  WINEPATH="$(wine_path)" QT_QPA_PLATFORM=offscreen ctest --test-dir "$build" --output-on-failure -j2 \
    --repeat until-pass:2
}

# Where Wine finds the DLLs the programs import: Qt's, when the window is built, and the
# compiler's run-time ones.
wine_path() {
  local qt_path=""
  [ $window = 1 ] && qt_path="$deps/qt6/bin;"
  echo "$qt_path$(runtime_folders)"
}

# Where the compiler's run-time DLLs lie (the Qt DLLs import them).
runtime_folders() {
  local gcc
  gcc=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
  echo "$gcc;/usr/x86_64-w64-mingw32/lib"
}

# The release for a practice: both programs, the window's Qt DLLs and plugins, Qt's Italian
# catalogue, the compiler's run-time DLLs the Qt DLLs use, and LEGGIMI.txt, in one zip.
make_zip() {
  step "pacchetto per lo studio"
  local stage=$build/rilascio/Molvera-Importazione zip=$build/molvera-importazione-windows.zip
  rm -rf "$build/rilascio" "$zip"
  mkdir -p "$stage/platforms" "$stage/styles" "$stage/translations"
  cp "$build/app/molvera-import.exe" "$build/app/molvera-importazione.exe" "$stage/"
  x86_64-w64-mingw32-strip "$stage"/*.exe
  cp "$deps"/qt6/bin/Qt6{Core,Gui,Widgets}.dll "$stage/"
  cp "$deps/qt6/plugins/platforms/qwindows.dll" "$stage/platforms/"
  cp "$deps/qt6/plugins/styles/qwindowsvistastyle.dll" "$stage/styles/"
  cp /usr/share/qt6/translations/qtbase_it.qm "$stage/translations/"
  local gcc
  gcc=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
  cp "$gcc/libstdc++-6.dll" "$gcc/libgcc_s_seh-1.dll" /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll "$stage/"
  x86_64-w64-mingw32-strip "$stage"/lib*.dll
  printf '[Paths]\r\nPrefix=.\r\nPlugins=.\r\nTranslations=translations\r\n' > "$stage/qt.conf"
  sed 's/$/\r/' scripts/windows/LEGGIMI.txt > "$stage/LEGGIMI.txt"
  (cd "$build/rilascio" && zip -qr9 "$zip" Molvera-Importazione)
  echo "$zip: $(du -k "$zip" | cut -f1) KiB"
}

install_packages
prepare_wine
build_jpeg
build_googletest
build_stb
copy_firebird_headers
[ $window = 1 ] && build_qt
build_project
[ $tests = 1 ] && run_tests
[ $zip = 1 ] && make_zip
step "fatto: $build/app/molvera-import.exe"
