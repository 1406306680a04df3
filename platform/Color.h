#pragma once

#include <QtGlobal>

// A colour value standing in for the platform's colour object: straight-alpha
// red, green, blue and alpha in doubles. A colour made as a grey keeps that
// model: it answers its grey for red, green and blue, and equals only another
// grey colour with the same white and alpha (as the platform's equality).
class Color {
public:
    Color() = default;  // transparent black, RGB model

    static Color colorWithRed(double red, double green, double blue, double alpha);
    static Color colorWithWhite(double white, double alpha);

    static Color clearColor() { return colorWithWhite(0.0, 0.0); }
    static Color blackColor() { return colorWithWhite(0.0, 1.0); }
    static Color whiteColor() { return colorWithWhite(1.0, 1.0); }

    bool isGrey() const { return grey_; }
    double red() const { return red_; }
    double green() const { return grey_ ? red_ : green_; }
    double blue() const { return grey_ ? red_ : blue_; }
    double white() const { return red_; }
    double alpha() const { return alpha_; }

    Color colorWithAlphaComponent(double alpha) const;

    friend bool operator==(const Color& a, const Color& b);

private:
    double red_ = 0.0, green_ = 0.0, blue_ = 0.0, alpha_ = 0.0;
    bool grey_ = false;
};
