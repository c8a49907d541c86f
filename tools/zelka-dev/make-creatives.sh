#!/usr/bin/env bash
# Makes the creatives zelka-dev serves, one file for each line of `zelka-dev --list-creatives`:
# PNG banners and short MP4 videos (ffmpeg, the app's name drawn in DejaVu Sans Bold), and the
# HTML host pages. A file that is already there is kept, so running it again costs nothing.
#
#   tools/zelka-dev/make-creatives.sh OUT_DIR ZELKA_DEV [CATALOGUE]
set -euo pipefail

[ $# -ge 2 ] || { echo "usage: $0 OUT_DIR ZELKA_DEV [CATALOGUE]" >&2; exit 2; }
out=$1
zelka_dev=$2
catalogue=${3:-}
command -v ffmpeg >/dev/null || { echo "make-creatives: ffmpeg is missing (scripts/setup.sh)" >&2; exit 1; }
mkdir -p "$out"

font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
list=(--list-creatives)
[ -n "$catalogue" ] && list+=(--catalogue "$catalogue")

# The label: letters, digits and blanks only (the server makes sure), so it needs no escaping.
label_filter() {
  local label=$1 size=$2 y=$3 x=${4:-"(w-text_w)/2"}
  [ -f "$font" ] || { echo "null"; return; }
  echo "drawtext=fontfile=$font:text='$label':fontcolor=white:fontsize=$size:x=$x:y=$y:shadowx=2:shadowy=2"
}

host_page() {
  local kind=$1 target=$2
  if [ "$kind" = banner ]; then
    cat >"$target" <<'EOF'
<!DOCTYPE html>
<html><head><meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1">
<title>zelka-dev banner</title>
<style>html,body{margin:0;height:100%;background:#000}img{display:block;width:100%;height:100%;object-fit:contain}</style>
</head><body><img src="$asset_path_0$" alt=""></body></html>
EOF
  else
    cat >"$target" <<'EOF'
<!DOCTYPE html>
<html><head><meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1">
<title>zelka-dev</title>
<style>html,body{margin:0;height:100%;background:#000}video{display:block;width:100%;height:100%;object-fit:contain}</style>
</head><body><video src="$asset_path_0$" autoplay muted playsinline loop></video></body></html>
EOF
  fi
}

"$zelka_dev" "${list[@]}" | while read -r file kind width height colour label; do
  target="$out/$file"
  [ -s "$target" ] && continue
  part="$out/.$file.part"
  case $kind in
    html)
      host_page "$label" "$part"
      ;;
    png)
      ffmpeg -nostdin -v error -y -f lavfi -i "color=c=$colour:s=${width}x${height}" \
        -vf "$(label_filter "$label" $((height / 2)) "(h-text_h)/2")" \
        -frames:v 1 -f image2 -c:v png "$part"
      ;;
    mp4)
      # Three seconds at 24 frames: the name, and "Play now" moving across, so it plays visibly.
      ffmpeg -nostdin -v error -y -f lavfi -i "color=c=$colour:s=${width}x${height}:d=3:r=24" \
        -vf "$(label_filter "$label" $((width / 10)) "h/3"),$(label_filter "Play now" $((width / 14)) "h*2/3" "mod(t*w/3\,w)")" \
        -c:v libx264 -preset veryfast -pix_fmt yuv420p -movflags +faststart -an -f mp4 "$part"
      ;;
    *)
      echo "make-creatives: unknown kind $kind of $file" >&2
      exit 1
      ;;
  esac
  mv "$part" "$target"
done
