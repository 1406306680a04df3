#pragma once

#include <QImage>
#include <QString>

// The stamp, tip and pattern pictures of the application bundle, looked up by
// their exact name (".png" added when the name has no extension): first in the
// "PresetImages" folder of the bundle's resources, then where the build drew
// them. A null image for a name that has no picture.
class KivBundleImages {
public:
    static QImage imageNamed(const QString& name);
    // The file the name resolves to; empty when there is none.
    static QString pathForName(const QString& name);
};
