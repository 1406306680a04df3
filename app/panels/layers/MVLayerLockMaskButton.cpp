/*
 * A button whose sheet offers lock and mask commands for the last selected layer. settingsAction
 * gets the image from the provider, adds an entry for each command the image allows at that
 * moment, and pops the sheet up at the button. Opening the sheet changes nothing: each entry holds
 * the key and value it will write to the layer's properties when chosen.
 */
#include "app/panels/layers/MVLayerLockMaskButton.h"

#include "app/panels/layers/MVLayerActionSheet.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivMerger.h"
#include "engine/properties/KivProperties.h"

namespace {

const QString kLockTransparency = QStringLiteral("lockTransparency");
const QString kLockPosition = QStringLiteral("lockPosition");
const QString kMasking = QStringLiteral("masking");

// The values of "masking".
constexpr int MaskingNone = 1;
constexpr int MaskingMask = 2;
constexpr int MaskingClippingMask = 3;

}  // namespace

MVLayerLockMaskButton::MVLayerLockMaskButton(ImageProvider activeImage, QWidget* parent)
    : QPushButton(parent), activeImage_(std::move(activeImage)) {
    commonInit();
}

void MVLayerLockMaskButton::commonInit() {
    setObjectName(QStringLiteral("lockMaskButton"));
    setText(QStringLiteral("Lock"));
    // White 0.25, the panel's darker grey.
    setStyleSheet(QStringLiteral("QPushButton { background-color: rgb(64, 64, 64); color: white; border: none; "
                                 "padding: 4px 10px; }"));
}

MVLayerActionSheet* MVLayerLockMaskButton::settingsAction(QWidget& presenter) {
    // No provider, image, selected layer or property set means no sheet, and the caller gets null.
    const auto image = activeImage_ ? activeImage_() : nullptr;
    const auto layer = image ? image->lastSelectedLayer() : nullptr;
    if (!image || !layer || !layer->properties()) return nullptr;
    // The presenter is the sheet's parent, though the sheet pops up at this button.
    auto* sheet = new MVLayerActionSheet(QString(), &presenter);
    // The layer is the one selected when the sheet opened; the sheet does not keep it alive.
    const std::weak_ptr<KivMerger> weak = layer;
    // Makes the action of an entry, with the value fixed when the sheet opens: for a locked layer
    // the entry writes false, even if the lock changes before the click.
    const auto setBool = [weak](const QString& key, bool value) {
        return [weak, key, value] {
            // The layer and its properties are checked again at the click, since the layer may
            // have been deleted while the sheet was open.
            if (const auto target = weak.lock(); target && target->properties()) target->properties()->setBool(value, key);
        };
    };
    const auto setMasking = [weak](int value) {
        return [weak, value] {
            if (const auto target = weak.lock(); target && target->properties())
                target->properties()->setInteger(value, kMasking);
        };
    };
    // Being able to lock or to unlock is enough for the entry; the layer's present state then
    // picks both its wording and the opposite value to write.
    if (image->canLockTransparency() || image->canUnlockTransparency()) {
        const bool locked = layer->isTransparencyLocked();
        sheet->addEntry(locked ? QStringLiteral("Unlock Transparency") : QStringLiteral("Lock Transparency"),
                        setBool(kLockTransparency, !locked));
    }
    if (image->canLockPosition() || image->canUnlockPosition()) {
        const bool locked = layer->isPositionLocked();
        sheet->addEntry(locked ? QStringLiteral("Unlock Position") : QStringLiteral("Lock Position"),
                        setBool(kLockPosition, !locked));
    }
    if (image->canEnableMask()) sheet->addEntry(QStringLiteral("Enable Mask"), setMasking(MaskingMask));
    if (image->canEnableClippingMask())
        sheet->addEntry(QStringLiteral("Enable Clipping Mask"), setMasking(MaskingClippingMask));
    // One entry covers both kinds of mask, as either is removed by writing the same "none" value.
    if (image->canDisableMaskOrClippingMask())
        sheet->addEntry(QStringLiteral("Disable Mask/Clipping Mask"), setMasking(MaskingNone));
    // Checked before addCancel, so that a sheet with nothing but Cancel is not shown. It has not
    // been popped up yet and can be deleted at once.
    if (sheet->actions().isEmpty()) {
        delete sheet;
        return nullptr;
    }
    sheet->addCancel();
    sheet->popupAt(this);
    return sheet;
}
