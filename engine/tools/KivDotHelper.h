#pragma once

#include "engine/tools/KivImageHelper.h"

// A round white handle, hit within touchRadius of its centre.
class KivDotHelper : public KivImageHelper {
public:
    KivDotHelper();
    bool isTouchedAtScreenLocation(CGPoint location) const override;

protected:
    // A dot showing another image (the text-box dots).
    explicit KivDotHelper(const QString& imageName);
};
