#!/usr/bin/env bash
# Sets up, builds and runs Orvanel:
# ./make.sh example | test | sanitize | fuzz [SECONDS] | package | windows
set -euo pipefail
cd "$(dirname "$0")"

packages=(cmake ninja-build g++ clang libgtest-dev libgmock-dev libbenchmark-dev libclang-rt-14-dev)

# ensure_packages PACKAGE...: installs those of them the machine lacks.
ensure_packages() {
  local missing=()
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
}

# configure DIR [cmake options...]
configure() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
}

# build DIR [cmake options...]
build() {
  configure "$@"
  cmake --build "$1" -j "$(nproc)"
}

ensure_packages "${packages[@]}"
case "${1:-test}" in
  example)
    # The program alone: the tests wait for ./make.sh test, which shares this build folder.
    configure build -DCMAKE_BUILD_TYPE=Release
    cmake --build build -j "$(nproc)" --target orvanel
    (cd examples && ../build/orvanel dune.par)
    ;;
  test)
    build build -DCMAKE_BUILD_TYPE=Release
    ctest --test-dir build --output-on-failure -j "$(nproc)"
    ;;
  sanitize)
    build build-sanitize -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
      -DORVANEL_SANITIZE=ON -DORVANEL_WERROR=ON
    # The heavy limit tests run in the optimised build only.
    ctest --test-dir build-sanitize --output-on-failure -j "$(nproc)" -LE heavy
    ;;
  fuzz)
    # Each fuzz target for SECONDS (default 20), starting from its checked-in corpus; what it
    # learns stays in build-fuzz/corpus, a finding in build-fuzz/ and the exit status.
    seconds=${2:-20}
    build build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
      -DORVANEL_FUZZ=ON -DORVANEL_BUILD_TESTS=OFF -DORVANEL_WERROR=ON
    for corpus in fuzz/corpus/*/; do
      target=$(basename "$corpus")
      mkdir -p "build-fuzz/corpus/$target"
      nice -n 10 "build-fuzz/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 \
        -artifact_prefix="build-fuzz/$target-" "build-fuzz/corpus/$target" "$corpus"
    done
    ;;
  package)
    # The Debian package, built with Debian's hardening flags, and the Windows zip, checked as
    # a user gets them.
    ensure_packages dpkg-dev mandoc man-db g++-mingw-w64-x86-64-posix unzip
    export DEB_BUILD_MAINT_OPTIONS=hardening=+all
    rm -f build-package/orvanel_*.deb build-package-windows/orvanel-*-win64.zip
    # Only the program and what installs with it are built; cpack adds no build of its own.
    configure build-package -DCMAKE_BUILD_TYPE=Release -DORVANEL_BUILD_TESTS=OFF \
      -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON \
      -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
      -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)"
    cmake --build build-package -j "$(nproc)" --target orvanel
    (cd build-package && cpack)
    # orvanel.exe cross-built as ./make.sh windows builds it, with the README and the example.
    configure build-package-windows -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
      -DCMAKE_BUILD_TYPE=Release -DORVANEL_BUILD_TESTS=OFF -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON
    cmake --build build-package-windows -j "$(nproc)" --target orvanel
    (cd build-package-windows && cpack)
    packaging/check-package.sh build-package/orvanel_*.deb build-package-windows/orvanel-*-win64.zip
    ;;
  windows)
    # orvanel.exe, cross-built for 64-bit Windows with MinGW-w64 (static: no DLL but the
    # system's), and the tests that can differ on Windows, run under wine in a prefix of their
    # own. GoogleTest is built for Windows from Debian's sources.
    ensure_packages g++-mingw-w64-x86-64-posix wine googletest
    export WINEPREFIX=$PWD/build-windows/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    if [ ! -f "$WINEPREFIX/.prepared" ]; then
      mkdir -p "$WINEPREFIX"
      wineboot --init >/dev/null 2>&1
      wineserver --wait  # the server writes the prefix's registry as it ends
      touch "$WINEPREFIX/.prepared"
    fi
    # One wine server for the whole build and test run (one already running serves as well),
    # ended with it.
    wineserver --persistent || true
    trap 'wineserver --kill' EXIT
    # The prefix's background programs (services, the desktop) start with the first program and
    # inherit its output: started now, not by a test whose output CMake reads through a pipe,
    # which they would keep open.
    wine cmd /c exit </dev/null >/dev/null 2>&1
    toolchain=$PWD/cmake/mingw-w64-x86_64.cmake
    googletest=$PWD/build-windows/googletest
    if [ ! -d "$googletest/lib/cmake/GTest" ]; then
      cmake -S /usr/src/googletest -B build-windows/googletest-build -G Ninja -DBUILD_GMOCK=OFF \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$googletest" >/dev/null
      cmake --build build-windows/googletest-build -j "$(nproc)"
      cmake --install build-windows/googletest-build >/dev/null
    fi
    wine_run="env;WINEPREFIX=$WINEPREFIX;WINEDEBUG=-all"
    build build-windows -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
      -DGTest_DIR="$googletest/lib/cmake/GTest" \
      -DCMAKE_CROSSCOMPILING_EMULATOR="$wine_run;wine" \
      -DORVANEL_CONSOLE_EMULATOR="$wine_run;$PWD/tests/support/wine-console.sh"
    ctest --test-dir build-windows --output-on-failure -j "$(nproc)"
    ;;
  *)
    echo "usage: ./make.sh example|test|sanitize|fuzz [SECONDS]|package|windows" >&2
    exit 2
    ;;
esac
