#!/usr/bin/env bash
# Makes the page's home-screen icons (web/icons/) from the title's globe (assets/ui/GEO1.png) on the
# title's night blue, with ImageMagick. The icons are committed: run this again only when the art
# changes. "any" icons fill a rounded square; maskable ones keep the globe inside the circle of
# 80% a phone's mask may cut to.
set -euo pipefail
cd "$(dirname "$0")/../.."
out=web/icons
mkdir -p "$out"
globe=assets/ui/GEO1.png
blue='#122e4e'
icon() {  # icon SIZE GLOBE-SHARE ROUNDED FILE
  local size=$1 share=$2 rounded=$3 file=$4 g r
  g=$(( size * share / 100 ))
  r=$(( size / 5 ))
  if [ "$rounded" = yes ]; then
    convert -size "${size}x${size}" xc:none -fill "$blue" -draw "roundrectangle 0,0 $((size-1)),$((size-1)) $r,$r" \
      \( "$globe" -resize "${g}x${g}" \) -gravity center -composite -strip PNG32:"$file"
  else
    convert -size "${size}x${size}" xc:"$blue" \( "$globe" -resize "${g}x${g}" \) -gravity center -composite \
      -strip PNG32:"$file"
  fi
}
icon 192 84 yes "$out/icon-192.png"
icon 512 84 yes "$out/icon-512.png"
icon 192 62 no "$out/maskable-192.png"
icon 512 62 no "$out/maskable-512.png"
icon 180 76 no "$out/apple-touch-icon.png"
