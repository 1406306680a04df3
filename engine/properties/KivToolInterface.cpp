/*
 * Gives tools their shared storage and copying on top of KivPresetItem: the base class handles the
 * item's own part first, and the shortcut and the four carried objects are added to the result.
 */
#include "engine/properties/KivToolInterface.h"

#include "engine/properties/KivPresetContainer.h"
#include "engine/properties/KivToolClass.h"

#include <QDir>

#include <stdexcept>

namespace {

const QString ShortcutKey = QStringLiteral("shortcut");

std::shared_ptr<KivPresetItem> copyOf(const std::shared_ptr<KivPresetItem>& item) {
    return item ? item->copyItem() : nullptr;
}

}  // namespace

const KivToolClass& KivToolInterface::itemClass() {
    // Type 0 and the null factory mark an abstract class; being a function-local static, it is
    // built on first use, whatever the order of global setup.
    static const KivToolClass c(QStringLiteral("KivToolInterface"), nullptr, &KivPresetItem::itemClass(), 0);
    return c;
}

const KivPresetItemClass& KivToolInterface::presetClass() const {
    return itemClass();
}

qint64 KivToolInterface::toolpack() const {
    throw std::logic_error(QStringLiteral("toolpack: in %1").arg(className()).toStdString());
}

std::optional<QString> KivToolInterface::typeName() const {
    const auto* toolClass = dynamic_cast<const KivToolClass*>(&presetClass());
    if (!toolClass || toolClass->typeName().isEmpty()) return std::nullopt;
    return toolClass->typeName();
}

QImage KivToolInterface::icon() const {
    const auto name = iconName();
    if (!name) return QImage();
    // The image is loaded anew on each call.
    return QImage(QDir(KivPresetContainer::bundleResourcesDirectory()).filePath(*name + QStringLiteral(".png")));
}

QVariantMap KivToolInterface::dictionaryValue() {
    QVariantMap dictionary = KivPresetItem::dictionaryValue();
    if (!shortcut_.isEmpty()) dictionary.insert(ShortcutKey, shortcut_);
    return dictionary;
}

void KivToolInterface::readDictionary(const QVariantMap& dictionary) {
    KivPresetItem::readDictionary(dictionary);
    // A missing key gives an empty string, so reading also clears an old shortcut; dictionaryValue
    // can therefore leave empty ones out.
    shortcut_ = dictionary.value(ShortcutKey).toString();
}

std::shared_ptr<Copying> KivToolInterface::copy() const {
    auto tool = std::dynamic_pointer_cast<KivToolInterface>(KivPresetItem::copy());
    if (!tool) return nullptr;
    tool->shortcut_ = shortcut_;
    // The setters are virtual, so a subclass's override also runs on the copy, after its shortcut
    // is set.
    tool->setBrush(copyOf(brush_));
    tool->setGradient(copyOf(gradient_));
    tool->setPattern(copyOf(pattern_));
    tool->setColor(copyOf(color_));
    return tool;
}

std::shared_ptr<KivToolInterface> KivToolInterface::copyTool() const {
    return std::dynamic_pointer_cast<KivToolInterface>(copy());
}
