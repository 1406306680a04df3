#include "app/mainview/MVMainViewController.h"

#include "app/canvas/CanvasView.h"
#include "app/controls/MVUndoButton.h"
#include "app/controls/MVUndoTableViewController.h"
#include "app/documents/MVDirectoryCoordinator.h"
#include "app/documents/MVDocument.h"
#include "app/documents/MVDocumentController.h"
#include "app/documents/MVDocumentImage.h"
#include "app/mainview/MVColorPanel.h"
#include "app/mainview/MVDocumentCanvas.h"
#include "app/mainview/MVMainCanvasDelegate.h"
#include "app/panels/layers/MVLayersController.h"
#include "app/panels/layers/MVLayersNavController.h"
#include "app/shell/MVAppController.h"
#include "app/shell/MVAppearance.h"
#include "app/shell/MVDocumentOpenerInterface.h"
#include "app/shell/MainWindow.h"
#include "engine/brush/KivBrushInterface.h"
#include "engine/brush/KivStamp.h"
#include "engine/document/KivImage3.h"
#include "engine/presets/KivColorPresetItem.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"
#include "engine/properties/KivToolsPresetContainer.h"
#include "engine/properties/NSUndoManagerDetails.h"
#include "engine/tools/KivTool.h"
#include "foundation/NSErrorMVError.h"
#include "foundation/UIColorAdditions.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"

#include <QAction>
#include <QActionGroup>
#include <QColor>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QSlider>
#include <QSpinBox>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

namespace {

constexpr int MaximumBrushSize = 500;
const QString PackageSuffix = QStringLiteral("morvessan");

// The brush tip's property set and the key of its size, or nothing.
std::pair<std::shared_ptr<KivProperties>, QString> tipSize(const KivTool* tool) {
    if (!tool || !tool->needsBrush()) return {};
    const auto brush = std::dynamic_pointer_cast<KivBrushInterface>(tool->brush());
    const auto tip = brush ? brush->stamp() : nullptr;
    if (!tip || !tip->properties()) return {};
    return {tip->properties(), tip->sizePropertyName()};
}

QIcon swatch(const QColor& colour) {
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(MVAppearance::lightGrayColor(), 1.5));
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(2, 2, 20, 20));
    return QIcon(pixmap);
}

}  // namespace

MVMainViewController::MVMainViewController(MainWindow* window, MVAppController* app)
    : QObject(window), window_(window), app_(app) {
    delegate_ = std::make_shared<MVMainCanvasDelegate>(window ? window->canvasView() : nullptr);
    if (window) {
        MVAppearance::setContainerClass(window, QStringLiteral("MVAppController"));
        window->setPalette(MVAppearance::palette());
        buildMenus();
        buildToolColumn();
        buildOptionsBar();
        buildColorColumn();
    }
    if (window) {
        QPointer<MVMainViewController> self = this;
        window->setQuitHandler([self] {
            if (self) self->quit();
        });
    }
    if (app) {
        QPointer<MVMainViewController> self = this;
        app->setDocumentPresenter([self](const std::shared_ptr<MVDocumentInterface>& document) {
            if (self) self->showDocument(document);
        });
        // The long press on the menu bar and an undo with nothing to undo open the history list.
        app->setUndoHistoryPresenter([self] {
            if (self && self->undoButton_) self->undoButton_->presentPopover();
        });
    }
    observe(MVDocumentInterface::WillResignActiveNotification, &MVMainViewController::documentResignedActive);
    observe(MVDocumentInterface::DidBecomeActiveNotification, &MVMainViewController::documentBecameActive);
    observe(KivToolsPresetContainer::ActiveToolDidChangeNotification, &MVMainViewController::activeToolDidChange);
    updateToolControls();
    updateWindowTitle();
    updateUndoButton();
}

MVMainViewController::~MVMainViewController() {
    NotificationCenter::defaultCenter()->removeObserver(this);
    if (window_) window_->setQuitHandler({});
    if (app_) {
        app_->setDocumentPresenter({});
        app_->setUndoHistoryPresenter({});
    }
    canvas_.reset();
}

void MVMainViewController::observe(const QString& name, void (MVMainViewController::*handler)(const Notification&)) {
    NotificationCenter::defaultCenter()->addObserver(
        this, name, nullptr, [this, handler](const Notification& n) { (this->*handler)(n); },
        std::weak_ptr<const void>(alive_));
}

// --- Building the view -------------------------------------------------------------------------

void MVMainViewController::buildMenus() {
    QMenuBar* bar = window_->menuBar();
    const auto menuOpened = [this](bool open) {
        if (app_) app_->setPresentingMenu(open);
    };

    fileMenu_ = bar->addMenu(QStringLiteral("File"));
    const auto add = [this](QMenu* menu, const QString& title, QKeySequence::StandardKey key, void (MVMainViewController::*command)()) {
        QAction* action = menu->addAction(title);
        action->setShortcut(key);
        action->setShortcutContext(Qt::ApplicationShortcut);
        connect(action, &QAction::triggered, this, [this, command] {
            // Every command first closes the panel over the canvas.
            if (app_) app_->dismissPopoverIfNecessary(false, nullptr);
            (this->*command)();
        });
        return action;
    };
    add(fileMenu_, QStringLiteral("New"), QKeySequence::New, &MVMainViewController::newDocument);
    add(fileMenu_, QStringLiteral("Open..."), QKeySequence::Open, &MVMainViewController::openDocument);
    fileMenu_->addSeparator();
    add(fileMenu_, QStringLiteral("Save"), QKeySequence::Save, &MVMainViewController::saveDocument);
    add(fileMenu_, QStringLiteral("Save As..."), QKeySequence::SaveAs, &MVMainViewController::saveDocumentAs);
    fileMenu_->addSeparator();
    closeAction_ = add(fileMenu_, QStringLiteral("Close"), QKeySequence::Close, &MVMainViewController::closeDocument);
    fileMenu_->addSeparator();
    quitAction_ = add(fileMenu_, QStringLiteral("Quit"), QKeySequence::Quit, &MVMainViewController::quit);
    quitAction_->setMenuRole(QAction::QuitRole);

    editMenu_ = bar->addMenu(QStringLiteral("Edit"));
    undoAction_ = add(editMenu_, QStringLiteral("Undo"), QKeySequence::Undo, &MVMainViewController::undo);
    redoAction_ = add(editMenu_, QStringLiteral("Redo"), QKeySequence::Redo, &MVMainViewController::redo);
    // Ctrl+Y as well as the platform's own redo keys.
    QList<QKeySequence> redoKeys{QKeySequence(Qt::CTRL | Qt::Key_Y)};
    for (const QKeySequence& key : QKeySequence::keyBindings(QKeySequence::Redo))
        if (!redoKeys.contains(key)) redoKeys.append(key);
    redoAction_->setShortcuts(redoKeys);
    editMenu_->addSeparator();
    cutAction_ = add(editMenu_, QStringLiteral("Cut"), QKeySequence::Cut, &MVMainViewController::cut);
    copyAction_ = add(editMenu_, QStringLiteral("Copy"), QKeySequence::Copy, &MVMainViewController::copy);
    copyMergedAction_ =
        add(editMenu_, QStringLiteral("Copy Merged"), QKeySequence::UnknownKey, &MVMainViewController::copyMerged);
    copyMergedAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    pasteAction_ = add(editMenu_, QStringLiteral("Paste"), QKeySequence::Paste, &MVMainViewController::paste);
    clearAction_ = add(editMenu_, QStringLiteral("Clear"), QKeySequence::Delete, &MVMainViewController::clear);

    for (QMenu* menu : {fileMenu_, editMenu_}) {
        connect(menu, &QMenu::aboutToShow, this, [menuOpened] { menuOpened(true); });
        connect(menu, &QMenu::aboutToHide, this, [menuOpened] { menuOpened(false); });
    }
    connect(editMenu_, &QMenu::aboutToShow, this, [this] {
        updateUndoRedoMenuItem();
        updateEditMenuItems();
    });
    // A shortcut works whatever the menu showed last; the commands check for themselves.
    connect(editMenu_, &QMenu::aboutToHide, this, [this] {
        for (QAction* action : {undoAction_, redoAction_, cutAction_, copyAction_, copyMergedAction_, pasteAction_,
                                clearAction_})
            action->setEnabled(true);
    });
}

void MVMainViewController::buildToolColumn() {
    toolsBar_ = new QToolBar(QStringLiteral("Tools"), window_);
    toolsBar_->setObjectName(QStringLiteral("toolsView"));
    toolsBar_->setMovable(false);
    toolsBar_->setOrientation(Qt::Vertical);
    toolsBar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    window_->addToolBar(Qt::LeftToolBarArea, toolsBar_);
    toolGroup_ = new QActionGroup(this);
    toolGroup_->setExclusive(true);
    const auto tools = KivPresetManager::sharedInstance()->toolsContainer();
    if (!tools) return;
    for (const std::shared_ptr<KivToolInterface>& tool : tools->tools()) {
        // The tools the user picks are those with an icon; the rest serve other tools.
        if (!tool || !tool->iconName()) continue;
        QAction* action = toolsBar_->addAction(tool->name());
        action->setCheckable(true);
        action->setToolTip(tool->shortcut().isEmpty() ? tool->name()
                                                      : QStringLiteral("%1 (%2)").arg(tool->name(), tool->shortcut()));
        toolGroup_->addAction(action);
        toolActions_[action] = tool;
        const std::weak_ptr<KivToolInterface> weak = tool;
        connect(action, &QAction::triggered, this, [this, weak] {
            const auto chosen = weak.lock();
            const auto container = KivPresetManager::sharedInstance()->toolsContainer();
            if (app_) app_->dismissPopoverIfNecessary(true, nullptr);
            if (chosen && container) container->setActiveTool(chosen);
            updateToolControls();
        });
    }
}

void MVMainViewController::buildOptionsBar() {
    optionsBar_ = new QToolBar(QStringLiteral("Options"), window_);
    optionsBar_->setObjectName(QStringLiteral("optionsView"));
    optionsBar_->setMovable(false);
    window_->addToolBar(Qt::TopToolBarArea, optionsBar_);
    optionsBar_->addWidget(new QLabel(QStringLiteral("Size"), optionsBar_));
    sizeSlider_ = new QSlider(Qt::Horizontal, optionsBar_);
    sizeSlider_->setRange(1, MaximumBrushSize);
    sizeSlider_->setFixedWidth(200);
    optionsBar_->addWidget(sizeSlider_);
    sizeField_ = new QSpinBox(optionsBar_);
    sizeField_->setObjectName(QStringLiteral("brushSizeField"));
    sizeField_->setRange(1, MaximumBrushSize);
    sizeField_->setSuffix(QStringLiteral(" px"));
    optionsBar_->addWidget(sizeField_);
    connect(sizeSlider_, &QSlider::valueChanged, this, [this](int size) {
        if (!updatingControls_) setBrushSize(size);
    });
    connect(sizeField_, &QSpinBox::valueChanged, this, [this](int size) {
        if (!updatingControls_) setBrushSize(size);
    });
}

void MVMainViewController::buildColorColumn() {
    colorsBar_ = new QToolBar(QStringLiteral("Colours"), window_);
    colorsBar_->setObjectName(QStringLiteral("rightView"));
    colorsBar_->setMovable(false);
    colorsBar_->setOrientation(Qt::Vertical);
    window_->addToolBar(Qt::RightToolBarArea, colorsBar_);
    colorButton_ = new QToolButton(colorsBar_);
    colorButton_->setObjectName(QStringLiteral("colorButton"));
    colorButton_->setToolTip(QStringLiteral("Colour"));
    colorButton_->setIconSize(QSize(24, 24));
    colorsBar_->addWidget(colorButton_);
    connect(colorButton_, &QToolButton::clicked, this, [this] { showColorsController(); });
    // The redo button is not shown, so the undo button opens the history list.
    undoButton_ = new MVUndoButton(nullptr, colorsBar_);
    undoButton_->setObjectName(QStringLiteral("undoButton"));
    undoButton_->setToolTip(QStringLiteral("Undo (hold for the history)"));
    undoButton_->setLongpress(false);
    undoButton_->setShowPopover(true);
    colorsBar_->addWidget(undoButton_);
    colorPanel_ = new MVColorPanel(window_);
    colorPanel_->setColorChangedHandler([this](const QColor& colour) { setToolColor(colour); });
    // The layers panel's button, until the menus give it a place of their own.
    layersButton_ = new QToolButton(colorsBar_);
    layersButton_->setObjectName(QStringLiteral("layersButton"));
    layersButton_->setText(QStringLiteral("Layers"));
    layersButton_->setToolTip(QStringLiteral("Layers"));
    colorsBar_->addWidget(layersButton_);
    connect(layersButton_, &QToolButton::clicked, this, [this] { showLayersController(); });
    const QPointer<MVMainViewController> self(this);
    layersPanel_ = new MVLayersController([self] { return self ? self->activeImage() : nullptr; });
    layersNavController_ = new MVLayersNavController(layersPanel_, window_);
    layersNavController_->hide();
}

// --- Documents ---------------------------------------------------------------------------------

std::shared_ptr<MVDocument> MVMainViewController::activeDocument() const {
    return MVDocumentController::sharedDocumentController()->activeMVDocument();
}

void MVMainViewController::showDocument(const std::shared_ptr<MVDocumentInterface>& document) {
    const auto mvDocument = std::dynamic_pointer_cast<MVDocument>(document);
    if (!mvDocument || !mvDocument->image() || !window_) return;
    if (shownDocument_.lock() != document || !canvas_) {
        canvas_.reset();
        canvas_ = MVDocumentCanvas::initWithImage(mvDocument->image()->kivImage(), window_->canvasView(), delegate_);
        shownDocument_ = document;
    }
    if (canvas_) canvas_->show();
    updateWindowTitle();
    updateToolControls();
    updateUndoButton();
}

void MVMainViewController::documentResignedActive(const Notification& notification) {
    const MVDocumentInterface* document = notification.senderAs<MVDocumentInterface>();
    const auto shown = shownDocument_.lock();
    if (document && shown.get() == document) {
        canvas_.reset();
        shownDocument_.reset();
    }
    updateWindowTitle();
    updateUndoButton();
}

void MVMainViewController::documentBecameActive(const Notification& notification) {
    const MVDocumentInterface* document = notification.senderAs<MVDocumentInterface>();
    const auto active = activeDocument();
    // The active document is the one on the view, however it became active
    // (made, opened, chosen, or left when another closed).
    if (active && active.get() == document && active->image()) showDocument(active);
    updateWindowTitle();
    updateToolControls();
    updateUndoButton();
}

void MVMainViewController::updateUndoButton() {
    if (!undoButton_) return;
    const auto document = activeDocument();
    undoButton_->setUndoManager(document && document->hasImage() ? document->undoManager() : nullptr);
}

void MVMainViewController::updateWindowTitle() {
    if (!window_) return;
    const auto document = activeDocument();
    const QString name = document ? QFileInfo(document->fileURL().toLocalFile()).completeBaseName() : QString();
    window_->setWindowTitle(name.isEmpty() ? QStringLiteral("Morvessan") : QStringLiteral("%1 - Morvessan").arg(name));
}

void MVMainViewController::reportFailure(const QString& title, const QString& message) {
    if (app_) app_->showInfoAlertWithTitle(title, message);
}

void MVMainViewController::newDocument() {
    const auto controller = MVDocumentController::sharedDocumentController();
    if (controller->activeKivImage()) {
        controller->openAndShowDocumentInCurrentSizeInDirectory(QUrl());
    } else if (app_) {
        app_->loadEmptyDocument();
    }
}

void MVMainViewController::openDocument() {
    auto* dialog = new QFileDialog(window_, QStringLiteral("Open"));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(QStringLiteral("Morvessan documents (*.%1)").arg(PackageSuffix));
    // The folder of the document on the view, else the documents folder.
    const auto document = activeDocument();
    if (document) {
        dialog->setDirectory(QFileInfo(document->fileURL().toLocalFile()).absolutePath());
    } else if (const QUrl documents = MVDirectoryCoordinator::sharedCoordinator()->currentDocumentsDirectory();
               !documents.isEmpty()) {
        dialog->setDirectory(documents.toLocalFile());
    }
    QPointer<MVMainViewController> self = this;
    QPointer<QFileDialog> shown = dialog;
    connect(dialog, &QFileDialog::fileSelected, this, [self](const QString& file) {
        if (self) self->openDocumentAtURL(QUrl::fromLocalFile(file));
    });
    // A document package is a folder: choosing it opens it instead of entering it.
    connect(dialog, &QFileDialog::directoryEntered, this, [self, shown](const QString& folder) {
        if (!folder.endsWith(QLatin1Char('.') + PackageSuffix)) return;
        if (shown) shown->reject();
        if (self) self->openDocumentAtURL(QUrl::fromLocalFile(folder));
    });
    dialog->open();
}

void MVMainViewController::openDocumentAtURL(const QUrl& url) {
    const auto opener = app_ ? app_->documentOpener() : nullptr;
    if (!opener) return;
    opener->openDocumentAtURL(url, true, nullptr);
}

void MVMainViewController::saveDocument() {
    const auto document = activeDocument();
    if (!document) return;
    const std::weak_ptr<MVDocument> weak = document;
    QPointer<MVMainViewController> self = this;
    document->saveToURL(document->fileURL(), Document::SaveForOverwriting, [weak, self](bool success) {
        const auto saved = weak.lock();
        if (!success && saved && self)
            self->reportFailure(QStringLiteral("Document Error"), localizedFormattedMessage(saved->lastWriteError()));
    });
}

void MVMainViewController::saveDocumentAs() {
    const auto document = activeDocument();
    if (!document) return;
    auto* dialog = new QFileDialog(window_, QStringLiteral("Save As"));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(PackageSuffix);
    dialog->setNameFilter(QStringLiteral("Morvessan documents (*.%1)").arg(PackageSuffix));
    // A document is a folder, which the dialog would enter when it is chosen:
    // it starts beside it with its name without the extension.
    const QFileInfo current(QDir::cleanPath(document->fileURL().toLocalFile()));
    dialog->setDirectory(current.absolutePath());
    dialog->selectFile(current.completeBaseName());
    QPointer<MVMainViewController> self = this;
    connect(dialog, &QFileDialog::fileSelected, this, [self](const QString& file) {
        if (self) self->saveDocumentAs(QUrl::fromLocalFile(file));
    });
    dialog->open();
}

void MVMainViewController::saveDocumentAs(const QUrl& url) {
    const auto document = activeDocument();
    if (!document || !url.isLocalFile()) return;
    QString path = url.toLocalFile();
    if (QFileInfo(path).suffix() != PackageSuffix) path += QLatin1Char('.') + PackageSuffix;
    const QUrl target = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    const auto controller = MVDocumentController::sharedDocumentController();
    if (const auto other = controller->documentForURL(target); other && other != document) {
        reportFailure(QStringLiteral("Document Error"),
                      QStringLiteral("\"%1\" is open; close it before saving over it.").arg(target.fileName()));
        return;
    }
    const std::weak_ptr<MVDocument> weak = document;
    QPointer<MVMainViewController> self = this;
    document->saveToURL(target, Document::SaveForCreating, [weak, self](bool success) {
        const auto saved = weak.lock();
        if (!saved || !self) return;
        if (!success) {
            self->reportFailure(QStringLiteral("Document Error"), localizedFormattedMessage(saved->lastWriteError()));
            return;
        }
        MVDocumentController::sharedDocumentController()->saveLastActiveDocumentBookmark(saved);
        self->updateWindowTitle();
    });
}

void MVMainViewController::closeDocument() {
    const auto document = activeDocument();
    if (!document) return;
    QPointer<MVMainViewController> self = this;
    MVDocumentController::sharedDocumentController()->closeDocument(document, false, [self](bool, bool) {
        if (!self) return;
        self->updateWindowTitle();
        self->updateToolControls();
    });
}

void MVMainViewController::quit() {
    if (quitting_) return;
    quitting_ = true;
    QPointer<MVMainViewController> self = this;
    const auto controller = MVDocumentController::sharedDocumentController();
    controller->autosaveAllDocuments([self, controller] {
        if (!self) return;
        self->quitting_ = false;
        for (const auto& document : controller->mvDocuments()) {
            if (document && document->hasUnsavedChanges()) {
                self->reportFailure(QStringLiteral("Document Error"),
                                    QStringLiteral("\"%1\" could not be saved, so the program stays open. %2")
                                        .arg(document->fileURL().fileName(),
                                             localizedFormattedMessage(document->lastWriteError()))
                                        .trimmed());
                return;
            }
        }
        if (self->window_) self->window_->quit();
    });
}

void MVMainViewController::undo() {
    if (app_) app_->undoFromGesture();
}

void MVMainViewController::redo() {
    if (app_) app_->redoFromGesture();
}

void MVMainViewController::updateUndoRedoMenuItem() {
    const auto document = activeDocument();
    const auto manager = document && document->hasImage() ? document->undoManager() : nullptr;
    const auto title = [](const QString& word, const std::optional<QString>& name) {
        return name && !name->isEmpty() ? QStringLiteral("%1 %2").arg(word, *name) : word;
    };
    undoAction_->setText(title(QStringLiteral("Undo"), manager ? undoTitle(*manager) : std::nullopt));
    redoAction_->setText(title(QStringLiteral("Redo"), manager ? redoTitle(*manager) : std::nullopt));
    undoAction_->setEnabled(manager && manager->canUndo());
    redoAction_->setEnabled(manager && manager->canRedo());
}

std::shared_ptr<KivImage3> MVMainViewController::activeImage() const {
    const auto document = activeDocument();
    return document && document->hasImage() && document->image() ? document->image()->kivImage() : nullptr;
}

void MVMainViewController::cut() {
    if (const auto image = activeImage(); image && image->editCanCut()) image->editCut();
}

void MVMainViewController::copy() {
    if (const auto image = activeImage(); image && image->editCanCopy()) image->editCopy();
}

void MVMainViewController::copyMerged() {
    if (const auto image = activeImage(); image && image->editCanCopyMerged()) image->editCopyMerged();
}

void MVMainViewController::paste() {
    if (const auto image = activeImage(); image && image->editCanPaste()) image->editPaste();
}

void MVMainViewController::clear() {
    if (const auto image = activeImage(); image && image->editCanClear()) image->editClear();
}

void MVMainViewController::updateEditMenuItems() {
    const auto image = activeImage();
    cutAction_->setEnabled(image && image->editCanCut());
    copyAction_->setEnabled(image && image->editCanCopy());
    copyMergedAction_->setEnabled(image && image->editCanCopyMerged());
    pasteAction_->setEnabled(image && image->editCanPaste());
    clearAction_->setEnabled(image && image->editCanClear());
}

// --- Tools, colour and size ----------------------------------------------------------------------

std::shared_ptr<KivTool> MVMainViewController::activeTool() const { return delegate_->activeTool(); }

void MVMainViewController::activeToolDidChange(const Notification&) { updateToolControls(); }

QToolButton* MVMainViewController::toolButton(const QString& toolName) const {
    for (const auto& [action, tool] : toolActions_) {
        const auto shown = tool.lock();
        if (shown && shown->name() == toolName) return qobject_cast<QToolButton*>(toolsBar_->widgetForAction(action));
    }
    return nullptr;
}

void MVMainViewController::updateToolControls() {
    if (!window_) return;
    updatingControls_ = true;
    const auto tool = activeTool();
    for (const auto& [action, shown] : toolActions_) action->setChecked(tool && shown.lock() == tool);
    const auto [properties, key] = tipSize(tool.get());
    const bool sized = properties && !key.isEmpty();
    sizeSlider_->setEnabled(sized);
    sizeField_->setEnabled(sized);
    if (sized) {
        const int size = std::clamp(properties->integerForKey(key), 1, MaximumBrushSize);
        sizeSlider_->setValue(size);
        sizeField_->setValue(size);
    }
    const auto colour = tool && tool->needsColor() ? std::dynamic_pointer_cast<KivColorPresetItem>(tool->color()) : nullptr;
    colorButton_->setEnabled(colour != nullptr);
    if (colour) {
        const Color c = colour->color();
        colorButton_->setIcon(swatch(QColor::fromRgbF(static_cast<float>(red(c)), static_cast<float>(green(c)),
                                                      static_cast<float>(blue(c)))));
    } else {
        colorButton_->setIcon(swatch(MVAppearance::darkerGrayColor()));
    }
    updatingControls_ = false;
}

void MVMainViewController::showLayersController() {
    if (!app_) return;
    if (app_->dismissControllerIfVisible(layersNavController_)) {
        layersPanel_->setLayerControllerIsVisible(false);
        return;
    }
    QPointer<MVMainViewController> self = this;
    app_->dismissPopoverIfNecessary(false, [self](bool) {
        if (!self || !self->app_) return;
        self->layersPanel_->initLayers();
        self->layersPanel_->layersChanged();
        self->app_->presentPanel(self->layersNavController_, self->layersButton_);
    });
}

void MVMainViewController::showColorsController() {
    if (!app_) return;
    if (app_->dismissControllerIfVisible(colorPanel_)) return;
    QPointer<MVMainViewController> self = this;
    app_->dismissPopoverIfNecessary(false, [self](bool) {
        if (!self || !self->app_) return;
        const auto tool = self->activeTool();
        const auto colour =
            tool && tool->needsColor() ? std::dynamic_pointer_cast<KivColorPresetItem>(tool->color()) : nullptr;
        if (colour) {
            const Color c = colour->color();
            self->colorPanel_->setColor(QColor::fromRgbF(static_cast<float>(red(c)), static_cast<float>(green(c)),
                                                         static_cast<float>(blue(c))));
        }
        self->app_->presentPanel(self->colorPanel_, self->colorButton_);
    });
}

void MVMainViewController::setToolColor(const QColor& color) {
    const auto tool = activeTool();
    if (!tool || !tool->needsColor() || !color.isValid()) return;
    tool->setColor(KivColorPresetItem::colorWithRed(color.redF(), color.greenF(), color.blueF()));
    updateToolControls();
}

int MVMainViewController::brushSize() const {
    const auto tool = activeTool();
    const auto [properties, key] = tipSize(tool.get());
    return properties && !key.isEmpty() ? properties->integerForKey(key) : 0;
}

void MVMainViewController::setBrushSize(int size) {
    const auto tool = activeTool();
    const auto [properties, key] = tipSize(tool.get());
    if (!properties || key.isEmpty()) return;
    properties->setFloat(static_cast<float>(std::clamp(size, 1, MaximumBrushSize)), key);
    updateToolControls();
}
