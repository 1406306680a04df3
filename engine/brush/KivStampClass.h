#pragma once

#include "engine/properties/KivPresetItemClass.h"

// The class object of the brush tips: maps the tip kinds a brush dictionary
// names to the tip classes. Type 1 "circle", 2 "square" and 3 "image"; any other
// number gives no class and any other name type 0, so a brush naming another
// kind of tip gets none.
class KivStampClass : public KivPresetItemClass {
public:
    using KivPresetItemClass::KivPresetItemClass;

    const KivPresetItemClass* classFromType(qint64 type) const override;
    qint64 typeFromName(const QString& name) const override;
};
