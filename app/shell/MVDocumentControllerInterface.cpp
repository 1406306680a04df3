/*
 * Defines the preset keys and holds the one shared document controller, which is null until
 * setShared() installs one.
 */
#include "app/shell/MVDocumentControllerInterface.h"

const QString MVDocumentControllerInterface::PresetWidthKey = QStringLiteral("MVDocumentPresetWidth");
const QString MVDocumentControllerInterface::PresetHeightKey = QStringLiteral("MVDocumentPresetHeight");
const QString MVDocumentControllerInterface::PresetResolutionKey = QStringLiteral("MVDocumentPresetResolution");

namespace {

std::shared_ptr<MVDocumentControllerInterface>& sharedInterfaceSlot() {
    static std::shared_ptr<MVDocumentControllerInterface> controller;
    return controller;
}

}  // namespace

// Returns a copy, so the caller's controller stays alive even if another is installed meanwhile.
std::shared_ptr<MVDocumentControllerInterface> MVDocumentControllerInterface::shared() { return sharedInterfaceSlot(); }

void MVDocumentControllerInterface::setShared(std::shared_ptr<MVDocumentControllerInterface> controller) {
    // The previous controller is destroyed here if nobody else holds it.
    sharedInterfaceSlot() = std::move(controller);
}
