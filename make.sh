#!/usr/bin/env bash
# Sets up, builds and runs Orvanel:
#   ./make.sh example | test | sanitize | fuzz [SECONDS] | package | long-double-64 | arm64 | mpi
#             | windows | python | r
set -euo pipefail
cd "$(dirname "$0")"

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

# A locale with a decimal comma, under which the value reader's tests run once more; made only
# where that is cheap (the locales package and the rights to add one), else those tests skip.
decimal_comma_locale() {
  locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$' && return
  [ "$(id -u)" -eq 0 ] || return 0
  ensure_packages locales
  localedef -i de_DE -f UTF-8 de_DE.UTF-8 || true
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

# The tests whose results could depend on the processor or on what long double is: the
# extended-format arithmetic, the statistic, the field formatter, the engine against the
# reference, and whole runs whose p-values hit midpoints of the printed digits.
portable_tests='^(Extended|SingleQuotient|AgainstLongDouble|SplitStatistic|FormatFixed|PermuteLabels|RelabellingWalk|Scan|MidpointRun)\.'

# googletest_for DIR [cmake options...]: GoogleTest from Debian's sources, built with the given
# options (a cross toolchain) into DIR/googletest.
googletest_for() {
  local dir=$1
  shift
  if [ ! -f "$dir/googletest/lib/cmake/GTest/GTestConfig.cmake" ]; then
    cmake -S /usr/src/googletest -B "$dir/googletest-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_INSTALL_PREFIX="$PWD/$dir/googletest" -DCMAKE_INSTALL_LIBDIR=lib "$@" >/dev/null
    cmake --build "$dir/googletest-build" --target install -j "$(nproc)" >/dev/null
  fi
}

# elsewhere DIR [cmake options...]: GoogleTest from Debian's sources and the portable tests,
# built with the given options, then run.
elsewhere() {
  local dir=$1
  shift
  googletest_for "$dir" "$@"
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DGTest_DIR="$PWD/$dir/googletest/lib/cmake/GTest" "$@" >/dev/null
  cmake --build "$dir" -j "$(nproc)" --target orvanel orvanel_unit_tests orvanel_engine_tests
  ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" -R "$portable_tests"
}

# Every stage builds with CMake and Ninja; each adds the compilers and libraries it needs.
ensure_packages cmake ninja-build
# clang with its sanitizer runtimes and libFuzzer: Debian's libclang-rt-dev is the one for the
# clang that the clang package installs, whichever version that is.
clang_packages=(clang libclang-rt-dev)
case "${1:-test}" in
  example)
    # The program alone, needing no library for the tests or benchmarks: the tests wait for
    # ./make.sh test, which shares this build folder and turns them on again.
    ensure_packages g++
    configure build -DCMAKE_BUILD_TYPE=Release -DORVANEL_BUILD_TESTS=OFF -DORVANEL_BUILD_BENCH=OFF
    cmake --build build -j "$(nproc)" --target orvanel
    (cd examples && ../build/orvanel dune.par)
    ;;
  test)
    # The benchmark programs are built too, so that they keep up with the code; they run by hand.
    ensure_packages g++ libgtest-dev libbenchmark-dev
    build build -DCMAKE_BUILD_TYPE=Release -DORVANEL_BUILD_TESTS=ON -DORVANEL_BUILD_BENCH=ON
    decimal_comma_locale
    ctest --test-dir build --output-on-failure -j "$(nproc)"
    ;;
  sanitize)
    ensure_packages "${clang_packages[@]}" libgtest-dev
    build build-sanitize -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
      -DORVANEL_SANITIZE=ON -DORVANEL_WERROR=ON
    # The heavy limit tests run in the optimised build only.
    ctest --test-dir build-sanitize --output-on-failure -j "$(nproc)" -LE heavy
    ;;
  fuzz)
    # Each fuzz target for SECONDS (default 20), starting from its checked-in corpus; what it
    # learns stays in build-fuzz/corpus, a finding in build-fuzz/ and the exit status.
    seconds=${2:-20}
    ensure_packages "${clang_packages[@]}"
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
    ensure_packages g++ dpkg-dev mandoc man-db g++-mingw-w64-x86-64-posix unzip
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
    googletest_for build-windows -DCMAKE_TOOLCHAIN_FILE="$toolchain"
    wine_run="env;WINEPREFIX=$WINEPREFIX;WINEDEBUG=-all"
    build build-windows -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
      -DGTest_DIR="$PWD/build-windows/googletest/lib/cmake/GTest" \
      -DCMAKE_CROSSCOMPILING_EMULATOR="$wine_run;wine" \
      -DORVANEL_CONSOLE_EMULATOR="$wine_run;$PWD/tests/support/wine-console.sh"
    ctest --test-dir build-windows --output-on-failure -j "$(nproc)"
    ;;
  long-double-64)
    # As where long double is plain double (Apple Silicon, Microsoft's compiler).
    ensure_packages g++ googletest
    elsewhere build-long-double-64 -DCMAKE_CXX_FLAGS=-mlong-double-64
    ;;
  arm64)
    # Cross-built for ARM64 Linux, whose long double is IEEE quad, and run under qemu.
    ensure_packages googletest g++-aarch64-linux-gnu qemu-user-static
    elsewhere build-arm64 -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/aarch64-linux-gnu.cmake"
    ;;
  mpi)
    # The program over the processes of an MPI launcher, and the tests that run it under Open
    # MPI's mpirun on 1, 2 and 3 processes: the only tests whose results can differ there.
    ensure_packages g++ libgtest-dev libopenmpi-dev openmpi-bin
    configure build-mpi -DCMAKE_BUILD_TYPE=Release -DORVANEL_MPI=ON
    cmake --build build-mpi -j "$(nproc)" --target orvanel orvanel_cluster_tests \
      orvanel_cluster_transfer_tests
    ctest --test-dir build-mpi --output-on-failure -L mpi
    ;;
  python)
    # The Python module, installed from the repository into a fresh scratch environment that
    # sees Debian's numpy, pandas and pytest, then its tests.
    ensure_packages g++ python3-dev python3-venv python3-pip python3-setuptools python3-pybind11 \
      python3-numpy python3-pandas python3-pytest python3-scipy python3-matplotlib python3-tqdm \
      python3-skbio
    rm -rf build-python bindings/python/engine bindings/python/build bindings/python/*.egg-info
    /usr/bin/python3 -m venv --system-site-packages build-python/venv
    NPY_NUM_BUILD_JOBS=$(nproc) build-python/venv/bin/pip install --no-build-isolation -q \
      ./bindings/python
    # From outside the source folder, so that the installed module is the one imported. The
    # zone benchmark's methods are checked too, and its call of the module.
    (cd build-python && venv/bin/python -m pytest -q -p no:cacheprovider ../bindings/python/tests \
      ../bench/zones)
    ;;
  r)
    # The R package: the engine's sources copied in, built, checked as CRAN would (without the
    # PDF manual), and installed into a scratch library.
    ensure_packages g++ r-base-dev r-cran-testthat
    bindings/R/prepare.sh
    rm -rf build-r && mkdir -p build-r/library
    (cd build-r && R CMD build ../bindings/R/orvanel &&
      MAKEFLAGS=-j$(nproc) _R_CHECK_FORCE_SUGGESTS_=false R CMD check --no-manual orvanel_*.tar.gz &&
      R CMD INSTALL -l library orvanel_*.tar.gz)
    # R CMD check reports problems as ERROR, WARNING or NOTE and fails on errors only.
    if grep -E "^Status: .*(ERROR|WARNING)" build-r/orvanel.Rcheck/00check.log; then exit 1; fi
    ;;
  *)
    echo "usage: ./make.sh example|test|sanitize|fuzz [SECONDS]|package|long-double-64|arm64|mpi|windows|python|r" >&2
    exit 2
    ;;
esac
