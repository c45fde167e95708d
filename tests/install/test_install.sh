#!/bin/sh
# cmake --install of this build into a new prefix, then what a user of the
# installation does with it:
#   - a tiny CMake project, find_package(orbisca CONFIG) and orbisca::orbisca,
#   - the same program built with the flags of `pkg-config orbisca`,
# both computing Qext of a small lens, which must print the same bytes and
# agree with the installed orbisca-cli to its last printed digit; and the
# tools the docs run from bin/ (merge-sweeps merging shards with the
# orbisca-cli beside it, found without ORBISCA_CLI or the PATH).
#
#   test_install.sh CMAKE BUILD_DIR CXX VERSION [TOOLCHAIN_FILE [EMULATOR [FLAGS]]]
#
# TOOLCHAIN_FILE and EMULATOR are the build's when cross-compiled, FLAGS the
# sanitizers' compile and link flags when built with them (each may be "").
# Exit status 0 passed, 1 failed, 77 skipped (no pkg-config).
set -u
cmake=$1 build=$2 cxx=$3 version=$4 toolchain=${5:-} emulator=${6:-} flags=${7:-}
here=$(cd "$(dirname "$0")" && pwd)

command -v pkg-config > /dev/null 2>&1 || { echo "pkg-config not found: skipped"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# Runs a program built for the target (under the emulator when cross-compiled).
run() { $emulator "$@"; }

"$cmake" --install "$build" --prefix "$prefix" > "$work/install.log" 2>&1 ||
  { cat "$work/install.log"; echo "FAIL: cmake --install"; exit 1; }

# --- the tools in bin/ -------------------------------------------------------
for tool in orbisca-cli plot-table compare-tables plot-sweep merge-sweeps; do
  [ -x "$prefix/bin/$tool" ] || fail "$tool not installed in bin/"
done
for tool in plot-table compare-tables plot-sweep; do
  sh "$prefix/bin/$tool" --help > /dev/null 2>&1 || fail "$tool --help from bin/"
done
for tool in physical-check reference-check accuracy-report dd-accuracy; do
  [ ! -e "$prefix/bin/$tool" ] || fail "$tool, which needs a build tree, installed"
done

cli=$prefix/bin/orbisca-cli
sweep="--focal 1 --mp 2 --wavelength 0.5 --sweep radius 0.5:1:5 --at 180"
run "$cli" $sweep --output "$work/whole.csv" &&
  run "$cli" $sweep --shard 1/2 --output "$work/shard-1.csv" &&
  run "$cli" $sweep --shard 2/2 --output "$work/shard-2.csv" || fail "the installed orbisca-cli's sweep"
if [ -z "$emulator" ]; then
  # No orbisca-cli on this PATH and no ORBISCA_CLI: only the one beside it.
  if PATH=/usr/bin:/bin command -v orbisca-cli > /dev/null 2>&1; then
    fail "an orbisca-cli in /usr/bin or /bin hides what this test checks"
  fi
  (unset ORBISCA_CLI; cd "$work" && PATH=/usr/bin:/bin "$prefix/bin/merge-sweeps" shard-2.csv shard-1.csv > merged.csv) ||
    fail "merge-sweeps from bin/ did not merge the shards"
  cmp -s "$work/whole.csv" "$work/merged.csv" || fail "merge-sweeps from bin/: not the whole sweep"
fi

qext_of_cli=$(run "$cli" --radius 0.8 --focal 1 --mp 3 --wavelength 0.5 --efficiencies --precision dd |
              sed -n 's/^Qext = //p')
[ -n "$qext_of_cli" ] || fail "the installed orbisca-cli printed no Qext"

# --- find_package(orbisca CONFIG) -------------------------------------------
set -- -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_PREFIX_PATH="$prefix" \
       -DORBISCA_EXPECTED_PREFIX="$prefix" -DORBISCA_EXPECTED_VERSION="$version"
[ -z "$toolchain" ] || set -- "$@" -DCMAKE_TOOLCHAIN_FILE="$toolchain"
[ -z "$flags" ] || set -- "$@" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags"
if "$cmake" -S "$here/consumer" -B "$work/consumer" "$@" > "$work/consumer.log" 2>&1 &&
   "$cmake" --build "$work/consumer" >> "$work/consumer.log" 2>&1; then
  run "$work/consumer/qext" "$qext_of_cli" > "$work/cmake.out" ||
    fail "the program of find_package(orbisca): $(cat "$work/cmake.out")"
else
  cat "$work/consumer.log"
  fail "a project with find_package(orbisca CONFIG) and orbisca::orbisca did not build"
fi

# --- pkg-config --------------------------------------------------------------
pcdir=$(dirname "$(find "$prefix" -name orbisca.pc | head -n 1)")
export PKG_CONFIG_LIBDIR="$pcdir" PKG_CONFIG_PATH=
[ "$(pkg-config --modversion orbisca)" = "$version" ] || fail "pkg-config --modversion orbisca: not $version"
if $cxx $flags $(pkg-config --cflags orbisca) -o "$work/qext-pc" "$here/qext.cpp" $(pkg-config --libs orbisca) \
     > "$work/pc.log" 2>&1; then
  run "$work/qext-pc" "$qext_of_cli" > "$work/pc.out" ||
    fail "the program of pkg-config orbisca: $(cat "$work/pc.out")"
else
  cat "$work/pc.log"
  fail "$cxx \$(pkg-config --cflags orbisca) qext.cpp \$(pkg-config --libs orbisca) did not build"
fi

if [ -s "$work/cmake.out" ] && [ -s "$work/pc.out" ]; then
  cmp -s "$work/cmake.out" "$work/pc.out" || fail "the two programs printed different Qext"
  cat "$work/cmake.out"
fi

[ "$failures" -eq 0 ] || exit 1
echo "installed into a new prefix: tools, find_package(orbisca) and pkg-config orbisca work"
