#!/usr/bin/env bash
# fuzz/seed.sh BUILD CORPUS: writes a seed corpus for every fuzz target into
# CORPUS/<target>/, from the examples the build made (worlds, their records,
# pictures, descriptions), the tests' fixtures (bin/*_seed_corpus) and the
# standard cursors. BUILD is a fuzz build (cmake --preset fuzz) in which the
# fuzz targets, the seed tools and the examples are built. Files already in a
# corpus stay; seeds of the same name are written again.
set -euo pipefail
build=$(cd "$1" && pwd)
corpus=$2
src=$(cd "$(dirname "$0")/.." && pwd)
bin=$build/bin
ex=$build/examples

targets=$(sed -n 's/^kwm_fuzz(\([a-z_]*\) .*/\1/p' "$src/fuzz/CMakeLists.txt")
for t in $targets; do mkdir -p "$corpus/$t"; done
c() { echo "$corpus/$1"; }

worlds=("$ex"/*.kwm)
pictures=("$ex"/*.png "$ex"/*.jpg)
fixtures=$(mktemp -d)
trap 'rm -rf "$fixtures"' EXIT
mkdir -p "$fixtures/world" "$fixtures/jpeg" "$fixtures/png" "$fixtures/plain"
"$bin/world_seed_corpus" "$fixtures/world"
"$bin/animation_seed_corpus" "$(c animation_stream_fuzz)"
"$bin/jpeg_seed_corpus" "$fixtures/jpeg"
"$bin/png_seed_corpus" "$fixtures/png"
# The examples' worlds also as saved state writes them: without compression.
for json in "$src"/examples/showcase/*.json "$src"/examples/hello.json; do
  "$bin/kwm-pack" "$json" --uncompressed -o "$fixtures/plain/plain-$(basename "$json" .json).kwm"
done
plain=("$fixtures"/plain/*.kwm)

# The payload targets: the examples' records behind their selector bytes.
"$bin/record_seed_corpus" "$corpus" "${worlds[@]}" "${plain[@]}" >/dev/null
cp "$(c content_payload_fuzz)"/* "$(c payload_reader_fuzz)"/

# Whole worlds. The fixtures end with the decoder targets' chunk-size byte 0.
for f in "${worlds[@]}" "${plain[@]}"; do
  n=$(basename "$f")
  for t in world_decoder_fuzz world_check_fuzz clipart_fuzz; do
    { cat "$f"; printf '\0'; } >"$(c $t)/$n"
    { cat "$f"; printf '\045'; } >"$(c $t)/$n-37"
  done
  cp "$f" "$(c pack_dump_fuzz)/$n"
  cp "$f" "$(c saved_state_fuzz)/$n"
  # Content-Type line, Content-Length (little-endian), chunk size, end: done.
  len=$(stat -c %s "$f")
  le=$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $((len & 255)) $((len >> 8 & 255)) $((len >> 16 & 255)) $((len >> 24 & 255)))
  { printf 'application/vnd.talvora.kwm22; charset=binary\n'; printf "$le"; printf '\x40\x00'; cat "$f"; } \
    >"$(c browser_stream_fuzz)/$n"
  { printf 'text/html\n'; printf '\xff\xff\xff\xff\x00\x01'; cat "$f"; } >"$(c browser_stream_fuzz)/$n-html"
done
for f in "$fixtures"/world/*; do
  n=world-$(basename "$f")
  for t in world_decoder_fuzz world_check_fuzz clipart_fuzz; do cp "$f" "$(c $t)/$n"; done
  head -c -1 "$f" >"$(c pack_dump_fuzz)/$n"
  head -c -1 "$f" >"$(c saved_state_fuzz)/$n"
done

# Streamed animations: the example's file, whole and in 7-byte chunks.
for f in "$ex"/stream/*.kwa; do
  [ -e "$f" ] || continue
  n=$(basename "$f")
  { cat "$f"; printf '\0'; } >"$(c animation_stream_fuzz)/$n"
  { cat "$f"; printf '\007'; } >"$(c animation_stream_fuzz)/$n-7"
  cp "$f" "$(c pack_dump_fuzz)/$n"
done

# Pictures.
for f in "${pictures[@]}" "$fixtures"/jpeg/* "$fixtures"/png/*; do
  n=$(basename "$f")
  case "$f" in
    *jpeg/*|*.jpg) cp "$f" "$(c jpeg_fuzz)/$n" ;;
    *) cp "$f" "$(c png_image_fuzz)/$n" ;;
  esac
  { printf '\0'; cat "$f"; } >"$(c url_image_fuzz)/$n"
  # Frame 0, hot spot (0, 0), colour cursor.
  { printf '\x08\x08\x08\x01'; cat "$f"; } >"$(c image_cursor_fuzz)/$n"
done
cp "$build"/resources/cursors/*.cur "$(c cursor_resource_fuzz)/"

# Shadow maps: the light's x, y, z (float32), then width, height, blur
# (int32) and auto update: above the floor, off to one side, and under it.
printf '\0\0\0\0\0\0\0\0\0\0\x80\x40\x20\0\0\0\x20\0\0\0\x02\0\0\0\x01' >"$(c shadow_map_fuzz)/above"
printf '\0\0\x80\x3f\0\0\x80\xbf\0\0\x40\x40\x10\0\0\0\x08\0\0\0\0\0\0\0\0' >"$(c shadow_map_fuzz)/aside"
printf '\0\0\0\0\0\0\0\0\0\0\0\xc0\x08\0\0\0\x08\0\0\0\x01\0\0\0\x01' >"$(c shadow_map_fuzz)/under"

# Videos.
"$bin/video_seed_corpus" "$(c video_media_fuzz)"

# Descriptions.
cp "$src"/examples/showcase/*.json "$src"/examples/hello.json "$(c pack_json_fuzz)/"

# Embed parameters: name and value pairs, each string ended by a zero byte.
p=$(c embed_parameters_fuzz)
printf 'src\0showcase.kwm\0SaveState\0true\0Transparent\0 +1x\0' >"$p/flags"
printf 'ProgressForeground\0#FF8000\0ProgressBackground\0none\0DownloadSize\0  +4294967295\0' >"$p/progress"
printf 'Antialiased\01\0Dithered\0FALSE\0DisableZeroZeroHack\0TRUE\0\xff\0true\0' >"$p/quality"

# URLs: byte 0 picks the page (0 local, 1 http, 2 from the input up to '\n').
u=$(c url_origin_fuzz)
printf '\0sub/w.kwm' >"$u/local"
printf '\0out/../out/secret' >"$u/link"
printf '\0file:///etc/passwd' >"$u/file"
printf '\1//other.test/x.png?q#f' >"$u/http"
printf '\2file:///tmp/page.html\n../%%2e%%2e/x' >"$u/escape"
printf '\2https://h.test\nimg/a%%20b.png' >"$u/base"
echo "seeded $(find "$corpus" -type f | wc -l) files for $(echo "$targets" | wc -w) targets in $corpus"
