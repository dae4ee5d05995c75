#!/usr/bin/env bash
# `cmake --install` into a temporary prefix, then a C program outside the
# tree built against that install with pkg-config and with CMake alone; each
# must count the same packets as the installed wiretale.
#   install.sh BUILD-DIR SOURCE-DIR C-COMPILER CMAKE GENERATOR [FLAGS [LIBS]]
# FLAGS and LIBS are what a program must add to use a library built with the
# sanitizers (the runtimes); both are empty for an ordinary build.
set -u
build=$(realpath "$1") src=$(realpath "$2") cc=$3 cmake=$4 generator=$5
extra=${6:-} extra_libs=${7:-}
tmp=$(mktemp -d "${TMPDIR:-/tmp}/wiretale-inst.XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

"$cmake" --install "$build" --prefix "$prefix" > "$tmp/install.log" 2>&1 ||
	{ cat "$tmp/install.log"; echo "FAIL: cmake --install"; exit 1; }

libdir=$(dirname "$(find "$prefix" -name libtrawl.a | head -n 1)")
for f in bin/wiretale include/trawl.h share/man/man1/wiretale.1 share/man/man3/trawl.3 \
	share/man/man3/trawl_loop.3 share/bash-completion/completions/wiretale; do
	[ -s "$prefix/$f" ] || fail "$f not installed"
done
for f in libtrawl.a libtrawl.so pkgconfig/trawl.pc cmake/trawl/trawlConfig.cmake \
	cmake/trawl/trawlConfigVersion.cmake; do
	[ -e "$libdir/$f" ] || fail "$f not installed in $libdir"
done
# Each function's page name leads to the library's page.
[ "$(cat "$prefix/share/man/man3/trawl_open_offline.3")" = ".so man3/trawl.3" ] ||
	fail "trawl_open_offline.3 does not lead to trawl.3"
# Nothing installed points back into the build tree: no path in the package
# files, no run path in the program or the library.
if grep -rlF "$build" "$libdir/pkgconfig" "$libdir/cmake" > "$tmp/refs"; then
	fail "installed files name the build tree: $(tr '\n' ' ' < "$tmp/refs")"
fi
for f in "$prefix/bin/wiretale" "$libdir/libtrawl.so"; do
	if readelf -d "$f" 2>/dev/null | grep -E 'RPATH|RUNPATH' | grep -qF "$build"; then
		fail "$f has a run path into the build tree"
	fi
done

# The sample, plain and compressed; the installed program gives the count.
cp "$src/samples/sample.sav" "$tmp/sample.sav"
gzip -c "$tmp/sample.sav" > "$tmp/sample.sav.gz"
want_tcp=$("$prefix/bin/wiretale" -r "$tmp/sample.sav" tcp 2>/dev/null | wc -l)
want_udp=$("$prefix/bin/wiretale" -r "$tmp/sample.sav.gz" udp 2>/dev/null | wc -l)
[ "$want_tcp" -gt 0 ] && [ "$want_udp" -gt 0 ] || fail "the installed wiretale counts $want_tcp and $want_udp"

check() { # PROGRAM
	local got
	got=$(LD_LIBRARY_PATH=$libdir "$1" "$tmp/sample.sav" tcp) || fail "$1 tcp: exit $?"
	[ "$got" = "$want_tcp" ] || fail "$1 counts $got TCP packets, wiretale $want_tcp"
	got=$(LD_LIBRARY_PATH=$libdir "$1" "$tmp/sample.sav.gz" udp) || fail "$1 udp: exit $?"
	[ "$got" = "$want_udp" ] || fail "$1 counts $got UDP packets in the gzip file, wiretale $want_udp"
}

# pkg-config: the flags it gives are all the program needs.
export PKG_CONFIG_PATH=$libdir/pkgconfig
if command -v pkg-config >/dev/null; then
	[ "$(pkg-config --modversion trawl)" = "$("$prefix/bin/wiretale" -h 2>&1 | sed -n '1s/.* version //p')" ] ||
		fail "pkg-config version $(pkg-config --modversion trawl)"
	# shellcheck disable=SC2046,SC2086
	"$cc" $extra -o "$tmp/count-pc" "$src/tests/install/consumer/count.c" \
		$(pkg-config --cflags --libs trawl) $extra_libs 2> "$tmp/cc.log" ||
		fail "building with pkg-config: $(cat "$tmp/cc.log")"
	[ -x "$tmp/count-pc" ] && check "$tmp/count-pc"
	# Static: the archive, and the libraries that --static says it needs.
	static_libs=$(pkg-config --static --libs trawl | sed 's/-ltrawl\( \|$\)/ /')
	# shellcheck disable=SC2046,SC2086
	"$cc" $extra -o "$tmp/count-pc-static" "$src/tests/install/consumer/count.c" \
		$(pkg-config --cflags trawl) "$libdir/libtrawl.a" $static_libs $extra_libs 2> "$tmp/cc.log" ||
		fail "building statically with pkg-config: $(cat "$tmp/cc.log")"
	[ -x "$tmp/count-pc-static" ] && check "$tmp/count-pc-static"
	if [ -x "$tmp/count-pc-static" ] && ldd "$tmp/count-pc-static" | grep -q libtrawl; then
		fail "the static pkg-config build still needs the shared library"
	fi
else
	fail "no pkg-config"
fi

# CMake alone: find_package(trawl) with the prefix, shared and static.
unset PKG_CONFIG_PATH
"$cmake" -S "$src/tests/install/consumer" -B "$tmp/consumer" -G "$generator" \
	-DCMAKE_C_COMPILER="$cc" -DCMAKE_PREFIX_PATH="$prefix" \
	-DCMAKE_C_FLAGS="$extra" -DCMAKE_EXE_LINKER_FLAGS="$extra $extra_libs" > "$tmp/cmake.log" 2>&1 &&
	"$cmake" --build "$tmp/consumer" >> "$tmp/cmake.log" 2>&1 ||
	fail "building with CMake: $(tail -n 30 "$tmp/cmake.log")"
for prog in count_shared count_static; do
	[ -x "$tmp/consumer/$prog" ] && check "$tmp/consumer/$prog"
done
# The static program carries the library.
if [ -x "$tmp/consumer/count_static" ] && ldd "$tmp/consumer/count_static" | grep -q libtrawl; then
	fail "count_static needs the shared library"
fi

[ $fails -eq 0 ] && echo "install: all checks passed"
exit $((fails > 0))
