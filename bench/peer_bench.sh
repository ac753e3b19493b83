#!/usr/bin/env bash
# The mosaic against its peers, one thread each, on one generated scene:
# 16 RGB u8 tiles of 4096 x 4096 pixels on one grid (UTM 32N, 20 % overlap,
# nodata 0, a gain, offset and brightness ramp per tile), a 13924 x 13924
# output.  Timed with GNU time (wall and user seconds, peak resident memory):
#   floor         gdalbuildvrt + gdal_translate to a tiled GeoTIFF
#   gdalwarp      gdalwarp -wo NUM_THREADS=1
#   otb none      the Orfeo ToolBox Mosaic application, -comp.feather none
#   otb large     the same with -comp.feather large
#   ours overlay  seamcraft_mosaic --overlay
#   ours feather  seamcraft_mosaic (feathering by edges)
#   ours balance  seamcraft_mosaic --balance (feathering, colour balancing, dodging)
# and ours once more on 1024 x 1024 tiles of the same scene, for the memory
# bar.  Then the table, the ratios and the four bars.
#
#   bench/peer_bench.sh            full run; installs otb-bin, libotb-apps and
#                                  GNU time (apt-get, once) when missing
#   bench/peer_bench.sh --small    4 tiles of 256 x 256, ours only, installs
#                                  nothing (the test command's run)
#
# BUILD names the build folder (build/release), WORK the scratch folder
# (a new temporary one, removed at the end unless KEEP=1).
set -euo pipefail
cd "$(dirname "$0")/.."
small=0
[ "${1:-}" = "--small" ] && small=1
build=${BUILD:-build/release}
mosaic=$build/tools/mosaic/seamcraft_mosaic
scenegen=$build/tools/scenegen/seamcraft_scenegen
if [ ! -x "$mosaic" ] || [ ! -x "$scenegen" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target seamcraft_mosaic seamcraft_scenegen >/dev/null
fi
work=${WORK:-$(mktemp -d "${TMPDIR:-/tmp}/seamcraft-peers.XXXXXX")}
mkdir -p "$work"
cleanup() { [ "${KEEP:-0}" = 1 ] || rm -rf "$work"; }
trap cleanup EXIT

# The peers, installed only by the full run and only when missing.
if [ $small = 0 ]; then
  need=()
  for p in otb-bin libotb-apps time gdal-bin; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
  done
  if [ ${#need[@]} -gt 0 ]; then
    echo "installing ${need[*]}"
    sudo=""
    [ "$(id -u)" = 0 ] || sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${need[@]}" >/dev/null
  fi
fi
timer=/usr/bin/time
[ -x "$timer" ] || timer=""

# One thread for everything timed.
export GDAL_NUM_THREADS=1 ITK_GLOBAL_DEFAULT_NUMBER_OF_THREADS=1 OMP_NUM_THREADS=1
export OTB_MAX_RAM_HINT=${OTB_MAX_RAM_HINT:-256}

# The scene: tiles step by 3276 pixels of 4096 (the 13924-pixel output).
scene() {  # folder size
  local size=$2 tiles=4
  [ $small = 1 ] && tiles=2
  local overlap
  overlap=$(awk -v s="$size" 'BEGIN { printf "%.12f", 1 - int(s * 0.8) / s }')
  mkdir -p "$1"
  "$scenegen" --out "$1" --size "${size}x${size}" --tiles "${tiles}x${tiles}" --bands 3 \
    --overlap "$overlap" --pixel $((40960 / size)) --center 9.0,46.5 --projections utm:32 \
    --no-dem >/dev/null
}

results=()
# run NAME COMMAND...: times the command, keeps "name wall user rss_mib".
run() {
  local name=$1
  shift
  local t="$work/$name.time"
  if [ -n "$timer" ]; then
    "$timer" -f "%e %U %M" -o "$t" "$@" >"$work/$name.log" 2>&1 || {
      echo "$name failed:"; tail -5 "$work/$name.log"; return 1; }
    read -r wall user rss <"$t"
  else
    local s e
    s=$(date +%s.%N)
    "$@" >"$work/$name.log" 2>&1 || { echo "$name failed:"; tail -5 "$work/$name.log"; return 1; }
    e=$(date +%s.%N)
    wall=$(awk -v a="$s" -v b="$e" 'BEGIN { printf "%.2f", b - a }')
    user=$wall
    rss=0
  fi
  results+=("$name $wall $user $(awk -v k="$rss" 'BEGIN { printf "%.0f", k / 1024 }')")
  printf '  %-14s %8.2f s wall %8.2f s user %6s MiB\n' "$name" "$wall" "$user" \
    "$(awk -v k="$rss" 'BEGIN { printf "%.0f", k / 1024 }')"
  rm -f "$work"/out_*.tif "$work"/*.vrt
}

size=4096
[ $small = 1 ] && size=256
echo "== scene: $([ $small = 1 ] && echo 2x2 || echo 4x4) RGB u8 tiles of ${size}^2"
scene "$work/tiles" $size
tiles=("$work"/tiles/tile_*.tif)

echo "== runs (one thread each)"
if [ $small = 0 ]; then
  run floor bash -c "gdalbuildvrt -q -srcnodata 0 -vrtnodata 0 '$work/m.vrt' ${tiles[*]} &&
    gdal_translate -q -co TILED=YES '$work/m.vrt' '$work/out_floor.tif'"
  run gdalwarp gdalwarp -q -wo NUM_THREADS=1 -srcnodata 0 -dstnodata 0 -co TILED=YES \
    "${tiles[@]}" "$work/out_warp.tif"
  run otb_none otbcli_Mosaic -il "${tiles[@]}" -out "$work/out_otb.tif" uint8 \
    -comp.feather none -nodata 0
  run otb_large otbcli_Mosaic -il "${tiles[@]}" -out "$work/out_otb.tif" uint8 \
    -comp.feather large -nodata 0
fi
run ours_overlay "$mosaic" --overlay "$work/out_ours.tif" "${tiles[@]}"
run ours_feather "$mosaic" "$work/out_ours.tif" "${tiles[@]}"
run ours_balance "$mosaic" --balance "$work/out_ours.tif" "${tiles[@]}"
if [ $small = 0 ]; then
  rm -rf "$work/tiles"
  echo "== the same scene in 1024^2 tiles (memory)"
  scene "$work/tiles1k" 1024
  run ours_feather_1k "$mosaic" "$work/out_ours.tif" "$work"/tiles1k/tile_*.tif
fi

echo "== table"
printf '%-16s %10s %10s %10s\n' run "wall s" "user s" "peak MiB"
for r in "${results[@]}"; do
  # shellcheck disable=SC2086
  set -- $r
  printf '%-16s %10.2f %10.2f %10s\n' "$1" "$2" "$3" "$4"
done
[ $small = 1 ] && { echo "small run: the peers and the bars are left out"; exit 0; }

get() {  # name field(2 wall, 3 user, 4 rss)
  for r in "${results[@]}"; do
    # shellcheck disable=SC2086
    set -- $r
    [ "$1" = "$name_" ] && { eval echo "\${$field_}"; return; }
  done
}
val() { name_=$1 field_=$2 get; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
ok() { awk -v c="$1" 'BEGIN { exit !(c) }' && echo met || echo "NOT met"; }

floor=$(val floor 2) large=$(val otb_large 2)
ov=$(val ours_overlay 2) fe=$(val ours_feather 2) ba=$(val ours_balance 2)
rss=$(val ours_feather 4) rss1k=$(val ours_feather_1k 4)
maxrss=0
for n in ours_overlay ours_feather ours_balance ours_feather_1k; do
  v=$(val $n 4)
  [ "$v" -gt "$maxrss" ] && maxrss=$v
done
echo "== ratios and bars"
echo "overlay / floor            $(ratio "$ov" "$floor")  (at most 1.05): $(ok "$ov <= 1.05 * $floor")"
echo "feather / otb large        $(ratio "$fe" "$large")  (at most 0.40): $(ok "$fe <= 0.4 * $large")"
echo "feather / floor            $(ratio "$fe" "$floor")  (at most 1.50): $(ok "$fe <= 1.5 * $floor")"
echo "balance / otb large        $(ratio "$ba" "$large")  (at most 1.00): $(ok "$ba <= $large")"
echo "peak memory, largest       ${maxrss} MiB (under 256): $(ok "$maxrss < 256")"
echo "peak 4096^2 / 1024^2 tiles $(ratio "$rss" "$rss1k")  (within 10 %): $(ok "$rss <= 1.1 * $rss1k && $rss1k <= 1.1 * $rss")"
