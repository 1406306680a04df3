/*
 * Stores a curve point as two float properties, x and y, and reads it back from them, so the
 * properties are the one place where the coordinates live. A point made by initWithPoint()
 * therefore returns from cgPoint() what the properties kept, which need not be the exact numbers
 * passed in.
 */
#include "engine/presets/KivCurvePointPresetItem.h"

#include "engine/properties/KivProperties.h"
#include "engine/properties/KivPropertiesQuietScope.h"
#include "engine/properties/KivProperty.h"

namespace {

const QString kX = QStringLiteral("x");
const QString kY = QStringLiteral("y");

// 0–1, shown in 255ths (whole steps): setting a value puts it on that grid.
std::shared_ptr<KivProperty> coordinate(const QString& title) {
    auto p = KivProperty::property();
    p->setTitle(title);
    p->setMinimumValue(0);
    p->setMaximumValue(1);
    p->setDefaultValue(0);
    p->setConversionFactor(255);
    p->setDefaultUnit(KivUnitPercent);
    p->setDisplayUnit(KivUnitPercent);
    p->setCurrentUnit(KivUnitPercent);
    return p;
}

}  // namespace

const KivPresetItemClass& KivCurvePointPresetItem::itemClass() {
    static const KivPresetItemClass c(QStringLiteral("KivCurvePointPresetItem"),
                                      [] { return make<KivCurvePointPresetItem>(); }, &KivPresetItem::itemClass());
    return c;
}

std::shared_ptr<KivCurvePointPresetItem> KivCurvePointPresetItem::initWithPoint(CGPoint point) {
    auto item = make<KivCurvePointPresetItem>();
    {
        // The scope closes before the name is set, so it covers the two coordinate writes alone.
        KivPropertiesQuietScope quiet(item->properties(), true, true);
        item->properties()->setFloat(float(point.x), kX);
        item->properties()->setFloat(float(point.y), kY);
    }
    item->setName(QStringLiteral("p"));
    return item;
}

void KivCurvePointPresetItem::buildProperties() {
    KivPresetItem::buildProperties();
    properties()->addProperty(coordinate(QStringLiteral("X")), kX);
    properties()->addProperty(coordinate(QStringLiteral("Y")), kY);
}

CGPoint KivCurvePointPresetItem::cgPoint() const {
    return CGPointMake(properties()->floatForKey(kX), properties()->floatForKey(kY));
}

// Not symmetric in the name: a point named "p" equals an unnamed one at the same place, but the
// unnamed one, asked about "p", answers no.
bool KivCurvePointPresetItem::isEqual(const KivPresetItem& other) const {
    if (this == &other) return true;
    if (!other.presetClass().isSubclassOfClass(presetClass())) return false;
    if (!properties()->isEqual(*other.properties())) return false;
    return other.name().isNull() || other.name() == name();
}

QString KivCurvePointPresetItem::description() const {
    const CGPoint p = cgPoint();
    // Two decimals are coarser than the grid: 127/255 and 128/255 both print as 0.50.
    return QString::asprintf("%.2f,%.2f", p.x, p.y);
}
