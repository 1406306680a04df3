#pragma once

#include <QImage>
#include <QString>

// The handle images, drawn once on first use: "HelperWhiteDot",
// "HelperPivotDot", "HelperCross", "HelperTextMoveDot" and "HelperTextWidthDot".
// Each has a dark rim so that it shows on any background.
class KivHelperImages {
public:
    // The image of the name; a null image for any other name.
    static QImage imageNamed(const QString& name);

private:
    static QImage draw(const QString& name);
};
