#!/usr/bin/env bash
# The real target: builds the 32-bit x86 Windows module brix.dll from this tree,
# checks what it exports and imports, runs a small Windows host under Wine and
# compares its pixels with those of the Linux build.
#
# Needs root on a fresh machine (it installs the cross toolchain, Wine and
# qemu's i386 user-mode emulator, which runs 32-bit Wine on this kernel).
# Usage: scripts/win32.sh [LINUX_BUILD_DIR]   (default build/release)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
linux_build=${1:-build/release}
deps=$root/build/win32-deps
out=$root/build/win32

# The Debian archive this machine already installs bookworm from, as
# "URI SIGNED-BY" (SIGNED-BY may be empty): read from its apt sources in both
# the one-line and the deb822 form, so the extra entries below use the same
# mirror or proxy.
bookworm_archive() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    awk '$1 == "deb" {
           i = 2; opts = ""
           if ($i ~ /^\[/) { while ($i !~ /\]$/) { opts = opts " " $i; i++ } opts = opts " " $i; i++ }
           if ($(i + 1) == "bookworm") {
             key = ""; if (match(opts, /signed-by=[^] ]+/)) key = substr(opts, RSTART + 10, RLENGTH - 10)
             print $i, key; exit
           }
         }' "$f"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && [ "$f" != /etc/apt/sources.list.d/brix-win32.sources ] || continue
    awk 'function flush() {
           if (types ~ /(^| )deb( |$)/ && (" " suites " ") ~ / bookworm / && enabled != "no" && uri != "") {
             print uri, key; found = 1; exit
           }
           types = suites = uri = key = enabled = ""
         }
         /^[ \t]*#/ { next }
         /^[ \t]*$/ { flush(); next }
         { field = tolower($1); sub(/:$/, "", field); $1 = ""; sub(/^ +/, "") }
         field == "types" { types = $0 } field == "suites" { suites = $0 }
         field == "uris" { uri = $1 } field == "signed-by" { key = $1 } field == "enabled" { enabled = tolower($1) }
         END { if (!found) flush() }' "$f"
  done | head -n 1
}

install_packages() {
  local src=/etc/apt/sources.list.d/brix-win32.sources
  local need_update=0
  if [ ! -f "$src" ]; then
    local archive uri key signed_by=""
    archive=$(bookworm_archive)
    if [ -z "$archive" ]; then
      echo "error: no apt source for Debian bookworm is configured on this machine; the Windows build needs its source packages and backports" >&2
      return 1
    fi
    read -r uri key <<<"$archive"
    [ -n "$key" ] && signed_by="Signed-By: $key"
    # Source entries (for libzip, libwebp, Clipper and simdjson) and backports (for a qemu that starts Wine
    # in seconds) of the Debian archive the machine already uses.
    cat > "$src" <<SOURCES
Types: deb-src
URIs: $uri
Suites: bookworm
Components: main
$signed_by

Types: deb
URIs: $uri
Suites: bookworm-backports
Components: main
$signed_by
SOURCES
    need_update=1
  fi
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
    need_update=1
  fi
  # duktape-dev ships the engine's single-file source, compiled into the DLL.
  local pkgs=(g++-mingw-w64-i686-posix binutils-mingw-w64-i686 libz-mingw-w64-dev dpkg-dev wine wine32:i386 duktape-dev)
  local missing=()
  for p in "${pkgs[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  local qemu_version
  qemu_version=$(dpkg-query -W -f='${Version}' qemu-user 2>/dev/null || true)
  export DEBIAN_FRONTEND=noninteractive
  if [ ${#missing[@]} -gt 0 ] || [[ "$qemu_version" != *bpo* ]]; then
    [ "$need_update" = 1 ] || [ ${#missing[@]} -gt 0 ] && apt-get -o DPkg::Lock::Timeout=900 update -qq
    [ ${#missing[@]} -eq 0 ] || apt-get -o DPkg::Lock::Timeout=900 install -y -qq "${missing[@]}" >/dev/null
    [[ "$qemu_version" == *bpo* ]] || apt-get -o DPkg::Lock::Timeout=900 install -y -qq -t bookworm-backports qemu-user >/dev/null
  fi
}

# Run 32-bit ELF programs (32-bit Wine) through qemu's user-mode emulator.
register_binfmt() {
  local dir=/proc/sys/fs/binfmt_misc
  [ -f "$dir/register" ] || mount -t binfmt_misc binfmt_misc "$dir"
  [ -e "$dir/brix-qemu-i386" ] && return 0
  printf '%s' ':brix-qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386:F' > "$dir/register"
}

# Static libzip (zlib only, memory sources only) and libwebp (decoder, no
# threads) from Debian's own source packages, and the include folders of the
# header-only libraries, staged in one prefix.
build_deps() {
  if [ -f "$deps/lib/libzip.a" ] && [ -f "$deps/lib/libwebp.a" ]; then return 0; fi
  rm -rf "$deps" && mkdir -p "$deps/src" "$deps/include"
  ln -s /usr/include/rapidjson "$deps/include/rapidjson"
  ln -s /usr/include/stb "$deps/include/stb"
  (cd "$deps/src" && apt-get source -qq libzip libwebp >/dev/null 2>&1)
  local zipsrc webpsrc
  zipsrc=$(find "$deps/src" -maxdepth 1 -type d -name 'libzip-*' | head -n 1)
  webpsrc=$(find "$deps/src" -maxdepth 1 -type d -name 'libwebp-*' | head -n 1)
  # The Windows file sources (and the ADVAPI32 imports they bring) give way
  # to a stub: the module never opens an archive by file name.
  cp "$root/scripts/win32/zip_memory_only.c" "$zipsrc/lib/"
  perl -0pi -e 's/if\(WIN32\)\n  target_sources\(zip PRIVATE\n    zip_source_file_win32\.c.*?else\(WIN32\)/if(WIN32)\n  target_sources(zip PRIVATE zip_memory_only.c)\nelse(WIN32)/s' "$zipsrc/lib/CMakeLists.txt"
  grep -q zip_memory_only.c "$zipsrc/lib/CMakeLists.txt" || { echo "error: cannot leave libzip's file sources out" >&2; return 1; }
  cmake -S "$zipsrc" -B "$deps/src/build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DCMAKE_INSTALL_PREFIX="$deps" \
    -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF \
    -DENABLE_WINDOWS_CRYPTO=OFF -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF \
    -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF >/dev/null 2>&1
  cmake --build "$deps/src/build" -j "$(nproc)" >/dev/null 2>&1
  cmake --install "$deps/src/build" >/dev/null
  cmake -S "$webpsrc" -B "$deps/src/build-webp" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DCMAKE_INSTALL_PREFIX="$deps" \
    -DWEBP_USE_THREAD=OFF -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF -DWEBP_BUILD_DWEBP=OFF \
    -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF -DWEBP_BUILD_WEBPINFO=OFF \
    -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF >/dev/null 2>&1
  # Only the library itself is built and staged: the module decodes.
  cmake --build "$deps/src/build-webp" -j "$(nproc)" --target webp >/dev/null 2>&1
  [ -f "$deps/src/build-webp/libwebp.a" ] || { echo "error: libwebp did not build" >&2; return 1; }
  mkdir -p "$deps/include/webp"
  cp "$webpsrc"/src/webp/decode.h "$webpsrc"/src/webp/types.h "$deps/include/webp/"
  cp "$deps/src/build-webp/libwebp.a" "$deps/lib/"
}

# Static Clipper (polygon clipping) from Debian's source package, compiled
# like the module itself.
build_clipping() {
  if [ -f "$deps/lib/libpolyclipping.a" ]; then return 0; fi
  mkdir -p "$deps/src" "$deps/lib" "$deps/include/polyclipping"
  (cd "$deps/src" && apt-get source -qq libpolyclipping >/dev/null 2>&1)
  local src
  src=$(find "$deps/src" -maxdepth 1 -type d -name 'libpolyclipping-*' | head -n 1)
  i686-w64-mingw32-g++-posix -O2 -msse2 -mfpmath=sse -c "$src/cpp/clipper.cpp" -o "$deps/src/clipper.o"
  rm -f "$deps/lib/libpolyclipping.a"
  i686-w64-mingw32-ar rcs "$deps/lib/libpolyclipping.a" "$deps/src/clipper.o"
  cp "$src/cpp/clipper.hpp" "$deps/include/polyclipping/"
}

# Static simdjson from Debian's source package: its single-file library,
# compiled like the module (a 32-bit build has only the portable kernel),
# without threads or exceptions.
build_simdjson() {
  if [ -f "$deps/lib/libsimdjson.a" ]; then return 0; fi
  mkdir -p "$deps/src" "$deps/lib" "$deps/include"
  (cd "$deps/src" && apt-get source -qq simdjson >/dev/null 2>&1)
  local src
  src=$(find "$deps/src" -maxdepth 1 -type d -name 'simdjson-*' | head -n 1)
  i686-w64-mingw32-g++-posix -std=c++17 -O2 -msse2 -mfpmath=sse -fno-exceptions -DSIMDJSON_EXCEPTIONS=0 \
    -c "$src/singleheader/simdjson.cpp" -I "$src/singleheader" -o "$deps/src/simdjson.o"
  rm -f "$deps/lib/libsimdjson.a"
  i686-w64-mingw32-ar rcs "$deps/lib/libsimdjson.a" "$deps/src/simdjson.o"
  cp "$src/singleheader/simdjson.h" "$deps/include/"
}

build_dll() {
  cmake -S "$root" -B "$out" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
    -DBRIX_WIN32_DEPS="$deps" -DCMAKE_BUILD_TYPE=Release \
    -DBRIX_TESTS=OFF -DBRIX_BENCH=OFF -DBRIX_TOOLS=OFF -DBRIX_WERROR=ON >/dev/null
  cmake --build "$out" -j "$(nproc)" --target brix >"$out/build.log" 2>&1 || { tail -n 40 "$out/build.log"; return 1; }
  i686-w64-mingw32-gcc-posix -O2 -msse2 -mfpmath=sse -static -I include \
    tests/win32/smoke_host.c -o "$out/smoke_host.exe"
  gcc -O2 -I include tests/win32/smoke_host.c -o "$linux_build/smoke_host" -ldl
}

# Exactly one export, and imports from Windows system and C runtime DLLs only.
check_dll_shape() {
  local dump exports imports bad
  dump=$(i686-w64-mingw32-objdump -p "$out/brix.dll")
  exports=$(printf '%s\n' "$dump" | awk '/\[Ordinal\/Name Pointer\] Table/{t=1;next} t&&/^[ \t]*\[/{print $NF;next} t{t=0}')
  imports=$(printf '%s\n' "$dump" | awk '/DLL Name:/{print $3}' | sort -u)
  echo "brix.dll: $(stat -c %s "$out/brix.dll") bytes; exports: $exports; imports: $(echo $imports)"
  if [ "$exports" != "brix_get_api" ]; then
    echo "error: brix.dll must export exactly brix_get_api" >&2; return 1
  fi
  bad=$(printf '%s\n' "$imports" | grep -viE '^(KERNEL32|msvcrt)\.dll$' || true)
  if [ -n "$bad" ]; then
    echo "error: brix.dll imports unexpected DLLs: $bad" >&2; return 1
  fi
}

# Wine maps drive Z: to the Unix root.
windows_path() {
  local p
  p=$(realpath "$1")
  printf 'Z:%s' "${p//\//\\}"
}

# Besides the examples and the format's own samples, the list holds real
# animations with merge paths (hamster, banner), layer blend modes
# (slack_app_loader), drop shadows (pr_2559), shape modifiers (pucker_bloat)
# and images in an archive (pr_2676), so the two builds are compared where
# offscreens, blurs and boolean operations do floating-point work.
run_smoke() {
  local inputs=()
  for f in examples/*.json examples/*.lottie \
           ../shared/corpus/lottie-spec/*.json ../shared/corpus/lottie-spec/examples/*.json \
           ../shared/corpus/lottie-web/starfish.json ../shared/corpus/lottie-web/banner.json \
           ../shared/corpus/dotlottie-web/hamster.lottie \
           ../shared/corpus/lottie-android/lottiefiles/download_copy.json \
           ../shared/corpus/lottie-android/lottiefiles/slack_app_loader.json \
           ../shared/corpus/lottie-ios/Issues/pr_2676.lottie \
           ../shared/corpus/lottie-ios/Issues/pr_2559.json \
           ../shared/corpus/lottie-ios/DotLottie/multiple_animations.lottie; do
    [ -f "$f" ] && inputs+=("$f")
  done
  local pixels=$out/pixels
  rm -rf "$pixels" && mkdir -p "$pixels"
  export WINEPREFIX=$out/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  rm -rf "$WINEPREFIX"
  local files=()
  for f in "${inputs[@]}"; do files+=("$(windows_path "$f")"); done
  echo "running the smoke host under Wine on ${#inputs[@]} inputs"
  timeout 900 wine "$out/smoke_host.exe" "$(windows_path "$out/brix.dll")" "$(windows_path "$pixels")" "${files[@]}"
  local module
  module=$(find "$linux_build" -name libbrix.so | head -n 1)
  "$linux_build/smoke_host" "$module" "$pixels" --compare "${inputs[@]}"
}

install_packages
register_binfmt
build_deps
build_clipping
build_simdjson
build_dll
check_dll_shape
run_smoke
