#include "app/menus/MVMenuBuilder.h"

#include "app/documents/MVDocument.h"
#include "app/documents/MVDocumentController.h"
#include "app/menus/MVDocumentMenuItemAction.h"
#include "app/menus/MVMenu.h"
#include "app/menus/MVMenuItem.h"
#include "app/menus/MVPropertyListReader.h"
#include "app/menus/MVRootMenu.h"
#include "app/menus/MVSubmenuItem.h"
#include "app/shell/MVAppController.h"
#include "engine/document/KivImage3.h"
#include "platform/UndoManager.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPixmap>

namespace {

std::shared_ptr<MVDocument> activeDocument() {
    return MVDocumentController::sharedDocumentController()->activeMVDocument();
}

std::shared_ptr<KivImage3> activeImage() { return MVDocumentController::sharedDocumentController()->activeKivImage(); }

// The image's own alpha, filled with white 0.8.
QPixmap recoloured(const QImage& image) {
    QImage tinted = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&tinted);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(tinted.rect(), QColor::fromRgbF(0.8f, 0.8f, 0.8f, 1.0f));
    painter.end();
    return QPixmap::fromImage(tinted);
}

// An action and an enabled test that reach the active image, when there is one.
void bindToActiveImage(const std::shared_ptr<MVMenuItem>& item, void (KivImage3::*action)(),
                       bool (KivImage3::*enabled)() const) {
    if (!item) return;
    item->setAction([action] {
        if (const auto image = activeImage()) (image.get()->*action)();
    });
    item->setEnabledAccessorBlock([enabled] {
        const auto image = activeImage();
        return image && (image.get()->*enabled)();
    });
}

// Undo or Redo through the main view controller, enabled while the active
// document's undo manager has a step to take.
void bindUndoStep(const std::shared_ptr<MVMenuItem>& item, bool redo) {
    if (!item) return;
    item->setAction([redo] {
        MVAppController* app = MVAppController::sharedInstance();
        if (app && redo) app->redoButtonTapped();
        if (app && !redo) app->undoButtonTapped();
    });
    item->setEnabledAccessorBlock([redo] {
        const auto document = activeDocument();
        const auto manager = document ? document->undoManager() : nullptr;
        return manager && (redo ? manager->canRedo() : manager->canUndo());
    });
}

}  // namespace

MVMenuBuilder::MVMenuBuilder(const QString& propertyListName) {
    std::optional<QVariantMap> root = MVPropertyListReader::dictionaryWithContentsOfFile(
        QStringLiteral(":/menus/%1.plist").arg(propertyListName), &readError_);
    if (root) propertyListRoot_ = std::move(*root);
}

MVMenuBuilder::MVMenuBuilder(QVariantMap propertyListRoot) : propertyListRoot_(std::move(propertyListRoot)) {}

void MVMenuBuilder::setWindowCommand(const QString& title, Action action, bool withoutDocument) {
    windowCommands_[title] = WindowCommand{std::move(action), withoutDocument};
}

std::shared_ptr<MVRootMenu> MVMenuBuilder::build() {
    rootMenu_ = buildRootMenuFromPropertyListRoot(propertyListRoot_);
    bindActionsForMenu(*rootMenu_);
    bindWindowCommands(*rootMenu_);
    if (rootMenu_->main()) (void)disableUnboundItems(*rootMenu_->main());
    if (rootMenu_->helper()) (void)disableUnboundItems(*rootMenu_->helper());
    return rootMenu_;
}

// --- Parsing ------------------------------------------------------------------------------

std::shared_ptr<MVRootMenu> MVMenuBuilder::buildRootMenuFromPropertyListRoot(const QVariantMap& root) const {
    return MVRootMenu::initWithMainMenu(buildMenuFromDictionary(root.value(QStringLiteral("Main Menu"))),
                                        buildMenuFromDictionary(root.value(QStringLiteral("Helper Menu"))));
}

std::shared_ptr<MVMenu> MVMenuBuilder::buildMenuFromDictionary(const QVariant& dictionary) const {
    if (dictionary.typeId() != QMetaType::QVariantMap) return nullptr;
    return MVMenu::initWithItems(itemsForArray(dictionary.toMap().value(QStringLiteral("Items")).toList()));
}

std::vector<std::shared_ptr<MVMenuItem>> MVMenuBuilder::itemsForArray(const QVariantList& array) const {
    std::vector<std::shared_ptr<MVMenuItem>> items;
    items.reserve(static_cast<std::size_t>(array.size()));
    for (const QVariant& element : array) items.push_back(menuItemFromDictionary(element.toMap()));
    return items;
}

std::shared_ptr<MVMenuItem> MVMenuBuilder::menuItemFromDictionary(const QVariantMap& dictionary) const {
    if (dictionary.value(QStringLiteral("Separator")).toBool()) return MVMenuItem::separator();
    const QString title = dictionary.value(QStringLiteral("Title")).toString();
    std::shared_ptr<MVMenuItem> item;
    if (std::shared_ptr<MVMenu> submenu = buildMenuFromDictionary(dictionary.value(QStringLiteral("Submenu")))) {
        item = std::make_shared<MVSubmenuItem>(title, std::move(submenu));
    } else {
        item = std::make_shared<MVMenuItem>(title);
    }
    if (dictionary.contains(QStringLiteral("Image Name"))) {
        const QString name = dictionary.value(QStringLiteral("Image Name")).toString();
        item->setImage(imageNamed(name));
        item->setAccessibilityIdentifier(name);
    }
    return item;
}

bool MVMenuBuilder::keepsImageColours(const QString& imageName) {
    return imageName == QStringLiteral("menuFullscreen") || imageName == QStringLiteral("menuLayers") ||
           imageName == QStringLiteral("menuPencilMode1") || imageName == QStringLiteral("menuPencilMode2");
}

QIcon MVMenuBuilder::imageNamed(const QString& name) const {
    const QImage image(QStringLiteral("%1/%2.png").arg(imageFolder_, name));
    if (image.isNull()) return {};
    return keepsImageColours(name) ? QIcon(QPixmap::fromImage(image)) : QIcon(recoloured(image));
}

// --- Bindings -----------------------------------------------------------------------------

void MVMenuBuilder::bindActionsForMenu(const MVRootMenu& root) const {
    const std::shared_ptr<MVMenu> main = root.main();
    if (main) {
        const auto documentOpen = [] { return activeDocument() != nullptr; };
        if (const auto newMenu = main->itemForName(QStringLiteral("New"))) newMenu->setEnabledWithoutActiveDocument(true);
        if (const auto empty = main->itemForName(QStringLiteral("New Empty..."))) {
            empty->setAction([] {
                if (MVAppController* app = MVAppController::sharedInstance()) app->showNewImageController();
            });
            empty->setEnabledWithoutActiveDocument(true);
        }
        if (const auto fromFile = main->itemForName(QStringLiteral("New From File..."))) {
            fromFile->setAction([] {
                if (MVAppController* app = MVAppController::sharedInstance()) app->presentImportDocumentPicker(0);
            });
            fromFile->setEnabledWithoutActiveDocument(true);
        }
        if (const auto save = main->itemForName(QStringLiteral("Save"))) {
            save->setAction([] { MVDocumentMenuItemAction::saveDocument(activeDocument()); });
            save->setEnabledAccessorBlock(documentOpen);
        }
        if (const auto close = main->itemForName(QStringLiteral("Close"))) {
            close->setAction([] { MVDocumentMenuItemAction::closeDocument(activeDocument()); });
            close->setEnabledAccessorBlock(documentOpen);
        }
        bindUndoStep(main->itemForName(QStringLiteral("Undo")), false);
        bindUndoStep(main->itemForName(QStringLiteral("Redo")), true);
    }
    bindActionsForEditMenu(root);
}

void MVMenuBuilder::bindActionsForEditMenu(const MVRootMenu& root) const {
    const std::shared_ptr<MVMenu> main = root.main();
    if (!main) return;
    bindToActiveImage(main->itemForName(QStringLiteral("Cut")), &KivImage3::editCut, &KivImage3::editCanCut);
    bindToActiveImage(main->itemForName(QStringLiteral("Copy"), QStringLiteral("Edit")), &KivImage3::editCopy,
                      &KivImage3::editCanCopy);
    bindToActiveImage(main->itemForName(QStringLiteral("Copy Merged")), &KivImage3::editCopyMerged,
                      &KivImage3::editCanCopyMerged);
    bindToActiveImage(main->itemForName(QStringLiteral("Paste"), QStringLiteral("Edit")), &KivImage3::editPaste,
                      &KivImage3::editCanPaste);
    bindToActiveImage(main->itemForName(QStringLiteral("Clear")), &KivImage3::editClear, &KivImage3::editCanClear);
}

void MVMenuBuilder::bindWindowCommands(const MVRootMenu& root) const {
    if (!root.main()) return;
    for (const auto& [title, command] : windowCommands_) {
        const std::shared_ptr<MVMenuItem> item = root.main()->itemForName(title);
        if (!item || dynamic_cast<MVSubmenuItem*>(item.get())) continue;
        item->setAction(command.action);
        item->setEnabledWithoutActiveDocument(command.withoutDocument);
    }
}

bool MVMenuBuilder::disableUnboundItems(const MVMenu& menu) {
    bool bound = false;
    for (const std::shared_ptr<MVMenuItem>& item : menu.items()) {
        if (item->isSeparator()) continue;
        const auto* submenuItem = dynamic_cast<const MVSubmenuItem*>(item.get());
        // A submenu with nothing to run in it is disabled as well.
        const bool runs = submenuItem ? submenuItem->submenu() && disableUnboundItems(*submenuItem->submenu())
                                      : static_cast<bool>(item->action());
        if (!runs) item->setEnabled(false);
        bound = bound || runs;
    }
    return bound;
}
