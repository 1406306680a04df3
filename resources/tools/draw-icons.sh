#!/bin/sh
# Draws the tool column's images: white shapes on transparency, 30 x 30 (the
# column tints them). Run from this folder after changing a shape.
set -e
cd "$(dirname "$0")"
draw() {
    name=$1
    shift
    convert -size 30x30 xc:none -fill white -stroke white -strokewidth 2 "$@" "$name.png"
}
outline() {
    name=$1
    shift
    convert -size 30x30 xc:none -fill none -stroke white -strokewidth 2 "$@" "$name.png"
}
# A brush: handle and a round tip.
draw ToolPaint -draw "line 24,4 13,17" -draw "ellipse 10,20 5,5 0,360"
# A pencil: a thin shaft and a pointed end.
draw ToolPencil -draw "polygon 22,4 26,8 11,23 7,19" -draw "polygon 7,19 11,23 4,26"
# A brush with a drop below it.
draw ToolWetPaint -draw "line 24,3 15,12" -draw "ellipse 12,15 4,4 0,360" -draw "ellipse 8,24 3,3 0,360"
# An eraser block on a slant.
draw ToolEraser -draw "polygon 16,4 26,14 14,26 4,16"
# A finger pushing paint.
draw ToolSmudge -draw "roundrectangle 11,3 18,17 3,3" -draw "ellipse 14,23 8,3 0,360"
# A blurred drop.
draw ToolBlur -draw "polygon 15,4 22,16 8,16" -draw "ellipse 15,18 7,7 0,360"
# A sharp triangle.
draw ToolSharpen -draw "polygon 15,3 26,26 4,26"
# A lollipop: dodge.
draw ToolDodge -draw "ellipse 15,10 7,7 0,360" -draw "line 15,17 15,27"
# A hand with a hole: burn.
outline ToolBurn -draw "ellipse 15,12 8,8 0,360" -draw "line 15,20 15,27"
# A sponge: a rounded block with pores.
outline ToolSponge -draw "roundrectangle 5,8 25,22 4,4" -draw "point 11,13" -draw "point 18,17" -draw "point 15,12"
# A stamp.
draw ToolClone -draw "rectangle 12,4 18,14" -draw "rectangle 6,14 24,19" -draw "line 6,25 24,25"
# A plaster: heal.
outline ToolHeal -draw "roundrectangle 4,10 26,20 5,5" -draw "line 13,15 17,15" -draw "line 15,13 15,17"
# A dropper.
draw ToolEyedropper -draw "ellipse 21,9 4,4 0,360" -draw "line 19,11 6,24"
# A dashed rectangle and a dashed ellipse.
outline ToolSelection -draw "stroke-dasharray 3 2 rectangle 5,7 25,23"
outline ToolEllipseSelection -draw "stroke-dasharray 3 2 ellipse 15,15 10,8 0,360"
# A free loop with its tail: the lasso.
outline ToolSelectLasso -draw "stroke-dasharray 3 2 ellipse 16,12 11,8 0,360" -draw "bezier 9,18 6,24 12,27 8,29"
# A dashed polygon with corner dots: the polygon lasso.
outline ToolSelectPolyLasso -draw "stroke-dasharray 3 2 polygon 4,10 14,4 26,12 20,26 8,22" \
    -fill white -draw "rectangle 3,9 5,11" -draw "rectangle 13,3 15,5" -draw "rectangle 25,11 27,13" \
    -draw "rectangle 19,25 21,27" -draw "rectangle 7,21 9,23"
# A wand with a spark.
draw ToolSelectMagicWand -draw "line 5,25 18,12" -draw "polygon 22,3 24,7 28,8 24,10 22,14 20,10 16,8 20,7"
# A tipped bucket pouring a drop.
draw ToolBucket -draw "polygon 6,12 16,4 24,14 14,22" -draw "ellipse 25,23 3,4 0,360"
# The bucket with a checked drop: the pattern bucket.
outline ToolPatternBucket -draw "polygon 6,12 16,4 24,14 14,22" -draw "line 10,13 18,9" -draw "line 12,17 20,13" \
    -draw "ellipse 25,23 3,4 0,360"
# A bar running from empty to full: the gradient.
outline ToolGradient -draw "rectangle 4,8 26,22" -fill white -draw "polygon 4,22 26,8 26,22"
# A magnifier.
outline ToolZoom -draw "ellipse 12,12 7,7 0,360" -draw "line 17,17 26,26"
# A four-way arrow: pan.
draw ToolPan -draw "line 15,4 15,26" -draw "line 4,15 26,15" -draw "polygon 15,2 12,6 18,6" \
    -draw "polygon 15,28 12,24 18,24" -draw "polygon 2,15 6,12 6,18" -draw "polygon 28,15 24,12 24,18"
# A pointer beside a four-way arrow: move.
draw ToolMove -draw "polygon 4,3 4,19 8,15 11,22 13,21 10,14 15,14" -draw "line 21,12 21,28" -draw "line 13,20 29,20" \
    -draw "polygon 21,10 18,14 24,14" -draw "polygon 21,30 18,26 24,26" -draw "polygon 11,20 15,17 15,23" \
    -draw "polygon 31,20 27,17 27,23"
# Two crossed corner marks: crop.
outline ToolCrop -draw "line 8,2 8,22" -draw "line 8,22 28,22" -draw "line 2,8 22,8" -draw "line 22,8 22,28"
# A turning arrow.
outline ToolRotate -draw "arc 5,5 25,25 200,500" -fill white -draw "polygon 23,4 26,11 19,10"
# Crossed guide lines with a small ruler: guidelines.
outline ToolGuidelines -draw "stroke-dasharray 3 2 line 10,2 10,28" -draw "stroke-dasharray 3 2 line 2,19 28,19" \
    -draw "rectangle 16,4 27,10"
# A capital T: text.
draw ToolText -draw "rectangle 5,4 25,8" -draw "rectangle 13,8 17,26"
# A star: the favourites button.
draw ToolFav -draw "polygon 15,3 18,11 27,12 20,17 22,26 15,21 8,26 10,17 3,12 12,11"
# The pack arrow in a tool's corner: a small triangle.
convert -size 6x6 xc:none -fill white -draw "polygon 6,0 6,6 0,6" ToolSubtoolsArrow.png
