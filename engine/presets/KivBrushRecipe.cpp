/*
 * Makes the built-in brushes from lists of steps: then() collects them, build() chooses the main
 * tip, and applyTo() plays the steps in order onto the settings and tips. The order counts, since
 * a later step overwrites an earlier one with the same key, and values for the second tip take
 * effect only after the step that attaches it. A missing picture does not stop a build; its name
 * goes into one list shared by all recipes, which stays until it is cleared.
 */
#include "engine/presets/KivBrushRecipe.h"

#include "engine/brush/KivBrushKeys.h"
#include "engine/brush/KivCircleStamp.h"
#include "engine/brush/KivImageStamp.h"
#include "engine/brush/KivSquareStamp.h"
#include "engine/presets/KivBrushPresetItem.h"
#include "engine/presets/KivBundleImages.h"
#include "engine/presets/KivPatternPresetItem.h"
#include "engine/properties/KivProperties.h"

#include <QDebug>

namespace {

// Created on first use and kept for the life of the program. Names are added without a test for
// duplicates, so a picture missed twice is listed twice.
QStringList& missing() {
    static QStringList names;
    return names;
}

// The bundle picture of that name; a null image, recorded as missing, when there is none.
QImage picture(const QString& key) {
    QImage image = KivBundleImages::imageNamed(key);
    if (image.isNull()) {
        qWarning() << "Built-in brush: no bundle picture" << key;
        missing().append(key);
    }
    return image;
}

// A tip value under the tip's own key for its size ("size" of an image tip is
// "diameter" of the round tip standing in for a missing picture).
void setTipValue(KivStamp& stamp, const char* key, double value) {
    QString name = QString::fromLatin1(key);
    if (name == QLatin1String("size")) name = stamp.sizePropertyName();
    stamp.properties()->setFloat(float(value), name);
}

// An image tip of the bundle picture; none, recorded as missing, when there is
// no picture or no tip could be made of it (no image maker installed).
std::shared_ptr<KivImageStamp> imageTip(const QString& name) {
    const QImage image = picture(name);
    if (image.isNull()) return nullptr;
    auto stamp = KivImageStamp::initWithOSImage(image);
    if (stamp && stamp->imageItem()) return stamp;
    qWarning() << "Built-in brush: no tip made of" << name;
    missing().append(name);
    return nullptr;
}

}  // namespace

KivBrushRecipe& KivBrushRecipe::then(std::initializer_list<Step> steps) {
    steps_.insert(steps_.end(), steps);
    return *this;
}

KivBrushRecipe& KivBrushRecipe::then(const std::vector<Step>& steps) {
    steps_.insert(steps_.end(), steps.begin(), steps.end());
    return *this;
}

// Lets a chain include steps on a condition without being broken up; when the condition is false
// the recipe is unchanged.
KivBrushRecipe& KivBrushRecipe::then(bool when, std::initializer_list<Step> steps) {
    if (when) then(steps);
    return *this;
}

std::shared_ptr<KivBrushPresetItem> KivBrushRecipe::build(const QString& name) const {
    std::shared_ptr<KivBrushPresetItem> brush;
    if (kind_ == Tip::Image) {
        if (const auto stamp = imageTip(picture_)) brush = KivBrushPresetItem::initWithStamp(stamp);
    } else if (kind_ == Tip::Square) {
        brush = KivBrushPresetItem::initWithStamp(KivSquareStamp::stamp());
    }
    // Serves both the recipes that ask for neither an image nor a square and those whose picture
    // failed, so build() still goes on with a round tip.
    if (!brush) brush = KivBrushPresetItem::initWithCircleStamp();
    applyTo(*brush, name);
    return brush;
}

void KivBrushRecipe::applyTo(KivBrushPresetItem& brush, const QString& name) const {
    const auto settings = brush.properties();
    // Tells a second tip attached by this run from one the brush already had, which these steps
    // must not change.
    bool secondTipAttached = false;
    for (const Step& step : steps_) {
        const QString key = QString::fromLatin1(step.key ? step.key : "");
        switch (step.kind) {
        case Step::Kind::TipFloat:
            if (const auto stamp = brush.stamp()) setTipValue(*stamp, step.key, step.value);
            break;
        case Step::Kind::Float: settings->setFloat(float(step.value), key); break;
        case Step::Kind::Bool: settings->setBool(step.value != 0, key); break;
        // The cast cuts toward zero, so a step value of 2.9 sets 2.
        case Step::Kind::Integer: settings->setInteger(int(step.value), key); break;
        case Step::Kind::Pattern: {
            const QImage image = picture(step.picture);
            const auto pattern = image.isNull() ? nullptr : KivPatternPresetItem::patternWithOSImage(image);
            // Written in both cases, so a picture that is missing also turns off a pattern enabled
            // before.
            settings->setBool(pattern != nullptr, KivBrushKey::patternEnabled);
            if (pattern) brush.setPattern(pattern);
            break;
        }
        case Step::Kind::SecondImage:
        case Step::Kind::SecondCircle:
        case Step::Kind::SecondSquare: {
            std::shared_ptr<KivStamp> second;
            if (step.kind == Step::Kind::SecondCircle) {
                second = KivCircleStamp::stamp();
            } else if (step.kind == Step::Kind::SecondSquare) {
                second = KivSquareStamp::stamp();
            } else {
                second = imageTip(step.picture);
            }
            settings->setBool(second != nullptr, KivBrushKey::auxStampEnabled);
            if (second) brush.setSecondStamp(second);
            // A failed attachment clears the flag again, which keeps the following tip values off
            // a second tip attached by an earlier step.
            secondTipAttached = second != nullptr;
            break;
        }
        case Step::Kind::SecondTipFloat:
            // The brush follows the second tip's size into "auxSizeRatio".
            if (const auto second = brush.secondStamp(); second && secondTipAttached)
                setTipValue(*second, step.key, step.value);
            break;
        }
    }
    brush.setName(name);
}

// Refers to the live list: later builds add to it and clearing empties it, so a caller who needs a
// lasting record must copy it.
const QStringList& KivBrushRecipe::missingPictures() {
    return missing();
}

void KivBrushRecipe::clearMissingPictures() {
    missing().clear();
}
