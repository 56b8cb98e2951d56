#!/usr/bin/env bash
# Draws the program's own tool bar icons (used where the desktop's icon theme has none) at 64 x 64
# and writes them reduced to 16, 24 and 32 pixels, plus the application icon. Needs ImageMagick.
# Run from this directory after changing a drawing.
set -euo pipefail
cd "$(dirname "$0")"

blue='#2f6fc0'; dblue='#1b4a87'; green='#2e9a48'; dgreen='#1d6b30'; red='#c73a32'; dred='#8a2420'
grey='#6b7078'; dgrey='#3c4047'; paper='#fbfbf8'; yellow='#e8b53a'; dyellow='#a87a16'

draw() {  # name, then MVG drawing commands for a 64 x 64 canvas
  local name=$1; shift
  convert -size 64x64 xc:none -strokewidth 3 -draw "$*" "/tmp/vantoric-icon-$name.png"
  for size in 16 24 32; do
    mkdir -p "$size"
    convert "/tmp/vantoric-icon-$name.png" -filter Box -resize ${size}x${size} -strip "PNG32:$size/$name.png"
  done
  rm -f "/tmp/vantoric-icon-$name.png"
}

triangle_right() { echo "polygon $1,$2 $(( $1 + $3 )),$(( $2 + $3 )) $1,$(( $2 + 2 * $3 ))"; }
triangle_left()  { echo "polygon $(( $1 + $3 )),$2 $1,$(( $2 + $3 )) $(( $1 + $3 )),$(( $2 + 2 * $3 ))"; }

draw open "fill $yellow stroke $dyellow path 'M6,16 L24,16 L29,22 L52,22 L52,52 L6,52 Z'
           fill '#f6d57a' stroke $dyellow path 'M6,52 L16,30 L60,30 L52,52 Z'"
draw saveas "fill $blue stroke $dblue roundrectangle 8,8 56,56 4,4
             fill $paper stroke $dblue rectangle 16,10 48,28
             fill $dgrey stroke none rectangle 20,40 44,56
             fill $paper rectangle 36,43 41,53"
draw print "fill $paper stroke $dgrey rectangle 18,6 46,26
            fill $grey stroke $dgrey roundrectangle 6,24 58,48 5,5
            fill $paper stroke $dgrey rectangle 18,40 46,58
            stroke $grey line 23,47 41,47 line 23,52 37,52"
draw exit "fill $paper stroke $dgrey rectangle 8,8 36,56
           fill $red stroke $dred polygon 30,26 44,26 44,18 60,32 44,46 44,38 30,38"
draw filelist "fill $paper stroke $dgrey rectangle 6,8 58,56
               fill $blue stroke none rectangle 11,15 17,21 rectangle 11,29 17,35 rectangle 11,43 17,49
               fill $dgrey rectangle 22,16 52,20 rectangle 22,30 52,34 rectangle 22,44 52,48"
lens="fill '#dbe9f7' stroke $dgrey stroke-width 5 circle 26,26 26,8
      stroke $dgrey stroke-width 9 line 39,39 56,56"
draw zoomout "$lens fill none stroke $dblue stroke-width 5 line 17,26 35,26"
draw zoomin "$lens fill none stroke $dblue stroke-width 5 line 17,26 35,26 line 26,17 26,35"
draw zoomoriginal "$lens fill $dblue stroke none rectangle 16,18 20,35 rectangle 32,18 36,35 rectangle 24,21 28,25 rectangle 24,29 28,33"
draw zoomfit "$lens fill none stroke $dblue stroke-width 3 rectangle 17,19 35,33"
draw fullscreen "fill '#dbe9f7' stroke $dgrey rectangle 6,10 58,54
                 fill $blue stroke none polygon 10,14 24,14 10,28  polygon 54,14 40,14 54,28
                 polygon 10,50 24,50 10,36  polygon 54,50 40,50 54,36"
draw reload "fill none stroke $green stroke-width 7 arc 12,12 52,52 300,220
             fill $green stroke $dgreen stroke-width 2 polygon 33,2 49,12 33,22"
draw slideshow "fill $paper stroke $dgrey rectangle 4,6 60,46
                stroke $dgrey line 32,46 22,60 line 32,46 42,60
                fill $blue stroke none $(triangle_right 26 14 12)"
draw previous "fill $blue stroke $dblue polygon 6,32 30,10 30,22 58,22 58,42 30,42 30,54"
draw next "fill $blue stroke $dblue polygon 58,32 34,10 34,22 6,22 6,42 34,42 34,54"
draw first "fill $blue stroke $dblue polygon 18,32 40,12 40,52 fill $dblue rectangle 8,12 15,52 polygon 38,32 58,14 58,50"
draw last "fill $blue stroke $dblue polygon 46,32 24,12 24,52 fill $dblue rectangle 49,12 56,52 polygon 26,32 6,14 6,50"
draw wallpaper "fill '#9cc7ef' stroke $dgrey rectangle 4,8 60,52
                fill $green stroke none polygon 5,51 22,28 36,44 44,36 59,51
                fill $yellow circle 46,20 46,14"
draw batch "fill $paper stroke $dgrey rectangle 4,4 30,38 rectangle 12,12 38,46
            fill $blue stroke $dblue polygon 36,38 50,38 50,30 62,44 50,58 50,50 36,50"
draw options "fill $grey stroke $dgrey circle 32,32 32,10
              fill $paper circle 32,32 32,22
              fill $dgrey stroke none rectangle 28,2 36,12 rectangle 28,52 36,62 rectangle 2,28 12,36 rectangle 52,28 62,36"
draw help "fill $blue stroke $dblue circle 32,32 32,4
           fill none stroke white stroke-width 6 stroke-linecap round ellipse 32,22 10,10 170,420 line 38,30 32,35 line 32,35 32,39
           fill white stroke none circle 32,50 32,46"
draw play "fill $green stroke $dgreen $(triangle_right 16 8 24)"
draw pause "fill $blue stroke $dblue rectangle 14,10 26,54 rectangle 38,10 50,54"
draw stop "fill $red stroke $dred rectangle 12,12 52,52"
draw firstframe "fill $blue stroke $dblue rectangle 8,12 14,52 $(triangle_left 16 12 20) $(triangle_left 36 12 20)"
draw previousframe "fill $blue stroke $dblue $(triangle_left 8 12 20) $(triangle_left 30 12 20)"
draw nextframe "fill $blue stroke $dblue $(triangle_right 8 12 20) $(triangle_right 30 12 20)"
draw lastframe "fill $blue stroke $dblue $(triangle_right 8 12 20) $(triangle_right 28 12 20) rectangle 50,12 56,52"

# The application icon: a framed picture with hills and a sun.
convert -size 64x64 xc:none -strokewidth 3 -draw "fill '#f4f1e8' stroke '#5a4a2a' roundrectangle 3,7 61,57 4,4
  fill '#8ec5f0' stroke none rectangle 9,13 55,51
  fill '#3f9a4c' polygon 9,51 24,30 36,43 44,35 55,51
  fill '#f2c230' circle 44,22 44,17" -strip PNG32:vantoric.png
