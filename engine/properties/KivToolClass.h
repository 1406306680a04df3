#pragma once

#include "engine/properties/KivPresetItemClass.h"

// The class object of a tool class: besides what every item class has, the
// fixed tool type its tools report and the type name a tools file writes for
// them ("paint"). Through the class registry it maps the kind written in a
// tools file back to a class: `typeFromName` gives the tool type of the
// registered tool class with that type name (0 for any other text), and
// `classFromType` the registered tool class of that type that derives from this
// one (null when none does, so an unknown tool in a file is passed over).
// Abstract tool classes have type 0 and no type name.
class KivToolClass : public KivPresetItemClass {
public:
    KivToolClass(QString name, Factory make, const KivPresetItemClass* superclass, qint64 toolType = 0,
                 QString typeName = QString());

    qint64 toolType() const { return toolType_; }
    const QString& typeName() const { return typeName_; }

    const KivPresetItemClass* classFromType(qint64 type) const override;
    qint64 typeFromName(const QString& name) const override;

private:
    qint64 toolType_;
    QString typeName_;
};
