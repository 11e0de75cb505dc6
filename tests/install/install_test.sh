#!/usr/bin/env bash
# cmake --install into a prefix of its own: the command in bin/, the Octave
# module and its .m files in one folder Octave can be pointed at, the Python
# module among the site packages; init names the command that runs.
# Usage: install_test.sh CMAKE BUILD_DIR SOURCE_DIR WORK_DIR
set -euo pipefail
cmake=$1 build=$2 source=$3 work=$4
rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix
fail() { echo "FAIL: $*" >&2; exit 1; }
# An instrumented module loads only after the sanitizer's runtime: its
# files are checked, not loaded.
instrumented=false
[ "${DORVANE_SANITIZE:-OFF}" = ON ] && instrumented=true

"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log"
command=$prefix/bin/dorvane
[ -x "$command" ] || fail "no $command"
"$command" --version | grep -q '^dorvane ' || fail "the installed command does not run"

# init prints the path of the command that ran it.
texture=$source/examples/textures/gravel.pgm
for runner in "$command" "$build/dorvane"; do
  rm -f "$work"/p*.txt "$work"/p_filters.txt
  "$runner" init "$texture" "$work/p.txt" >"$work/init.out"
  grep -qxF "  $(realpath "$runner") $(realpath "$work/p.txt")" "$work/init.out" ||
    fail "init through $runner printed: $(cat "$work/init.out")"
done

octave_dir=$prefix/share/octave/site/m/dorvane
if [ -e "$build/dorvane.mex" ]; then
  for file in dorvane.mex dorvane.m dorvane_read_errors.m dorvane_plot_errors.m; do
    [ -f "$octave_dir/$file" ] || fail "no $octave_dir/$file"
  done
  octave=$(command -v octave-cli || command -v octave || true)
  if [ -n "$octave" ] && ! $instrumented; then
    found=$("$octave" --no-gui --norc --no-history --quiet --eval \
      "addpath('$octave_dir'); printf('%d %s\n', exist('dorvane'), which('dorvane'))")
    [ "$found" = "3 $octave_dir/dorvane.mex" ] || fail "Octave finds: $found"
  fi
fi

shopt -s nullglob
built_python=("$build"/python/dorvane*.so)
if ((${#built_python[@]})); then
  installed=("$prefix"/lib/python3*/*-packages/dorvane*.so)
  ((${#installed[@]} == 1)) || fail "the Python module is not under $prefix/lib"
  $instrumented && { echo "install: every front door installed"; exit 0; }
  site=$(dirname "${installed[0]}")
  imported=$(env -u PYTHONPATH /usr/bin/python3 -c "import sys; sys.path.insert(0, '$site'); import dorvane; print(dorvane.__file__)" 2>&1) ||
    fail "import: $imported"
  [ "$imported" = "${installed[0]}" ] || fail "Python imports $imported"
fi
echo "install: every front door installed"
