#include "foundation/UIColorInterface.h"

#include "foundation/UIImageAdditions.h"

Color morvessanDarkGrayColor() { return Color::colorWithWhite(0.35, 1.0); }
Color morvessanDarkerGrayColor() { return Color::colorWithWhite(0.25, 1.0); }
Color morvessanDarkestGrayColor() { return Color::colorWithWhite(0.18, 1.0); }
Color morvessanLightGrayColor() { return Color::colorWithWhite(0.8, 1.0); }
Color morvessanGrayLineColor() { return Color::colorWithWhite(0.5, 1.0); }
Color morvessanButtonTitleColor() { return Color::colorWithWhite(0.9, 1.0); }
Color morvessanOrangeColor() { return Color::colorWithRed(1.0, 0.5, 0.0, 1.0); }
Color morvessanYellowColor() { return Color::colorWithRed(1.0, 1.0, 0.0, 1.0); }
Color morvessanLightCheckersColor1() { return Color::colorWithWhite(1.0, 1.0); }
Color morvessanLightCheckersColor2() { return Color::colorWithWhite(0.85, 1.0); }
Color morvessanCanvasCheckersColor1() { return Color::colorWithWhite(0.8, 1.0); }
Color morvessanCanvasCheckersColor2() { return Color::colorWithWhite(0.7, 1.0); }

const QBrush& morvessanLightCheckersPattern() {
    static const QBrush pattern(
        imageWithCheckersSize(6.0f, morvessanLightCheckersColor1(), morvessanLightCheckersColor2()));
    return pattern;
}

const QBrush& morvessanCanvasCheckersPattern() {
    static const QBrush pattern(
        imageWithCheckersSize(8.0f, morvessanCanvasCheckersColor1(), morvessanCanvasCheckersColor2()));
    return pattern;
}
