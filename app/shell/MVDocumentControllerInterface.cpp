#include "app/shell/MVDocumentControllerInterface.h"

const QString MVDocumentControllerInterface::PresetWidthKey = QStringLiteral("MVDocumentPresetWidth");
const QString MVDocumentControllerInterface::PresetHeightKey = QStringLiteral("MVDocumentPresetHeight");
const QString MVDocumentControllerInterface::PresetResolutionKey = QStringLiteral("MVDocumentPresetResolution");

namespace {

std::shared_ptr<MVDocumentControllerInterface>& sharedController() {
    static std::shared_ptr<MVDocumentControllerInterface> controller;
    return controller;
}

}  // namespace

std::shared_ptr<MVDocumentControllerInterface> MVDocumentControllerInterface::shared() { return sharedController(); }

void MVDocumentControllerInterface::setShared(std::shared_ptr<MVDocumentControllerInterface> controller) {
    sharedController() = std::move(controller);
}
