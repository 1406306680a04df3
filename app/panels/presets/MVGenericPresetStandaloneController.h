#pragma once

#include "app/panels/presets/MVDragAndDropViewController.h"
#include "app/panels/presets/MVGenericPresetViewerDelegate.h"
#include "platform/Error.h"

#include <QColor>
#include <QMargins>
#include <QPointer>

#include <functional>
#include <optional>

class MVGenericPresetViewerController;
class MVPresetGroupsPopUpButton;
class QFileDialog;
class QMenu;
class QToolButton;

// A preset library on its own: the groups bar, an Action button ("Save" when
// the group has changes, "Import") and the grid of the current group, whose
// items can be rearranged or dragged out to be deleted. A click on an item is
// passed to the delegate, which decides what it means.
class MVGenericPresetStandaloneController : public MVDragAndDropViewController, public MVGenericPresetViewerDelegate {
public:
    using ImportCompletion = std::function<void(const std::optional<Error>& result)>;
    using PickHandler = std::function<void(const std::shared_ptr<KivPresetItem>& item)>;
    // The size of a library shown on its own.
    static constexpr int LibraryWidth = 400;
    static constexpr int LibraryHeight = 560;

    // Shows the library on its own as the window's panel under `sourceView`
    // (centred without one); a click on an item goes to `pick`. A library that
    // is already shown is closed instead, and null returned. One such browser
    // exists at a time; opening another deletes the previous one.
    static MVGenericPresetStandaloneController* presentLibrary(const std::shared_ptr<KivPresetContainer>& container,
                                                               QWidget* sourceView, PickHandler pick);
    // The browser `presentLibrary` made last, while it exists.
    static MVGenericPresetStandaloneController* presentedLibrary();
    // A pick that gives a pattern or a gradient to the active tool that takes
    // one (a copy, through its library); anything else is only selected in its group.
    static void giveItemToActiveTool(const std::shared_ptr<KivPresetItem>& item);

    explicit MVGenericPresetStandaloneController(QWidget* parent = nullptr);
    ~MVGenericPresetStandaloneController() override;

    // Not owned.
    void setDelegate(MVGenericPresetViewerDelegate* delegate) { delegate_ = delegate; }
    // Takes the clicks instead of the delegate.
    void setPickHandler(PickHandler pick) { pick_ = std::move(pick); }
    const std::shared_ptr<KivPresetContainer>& presetContainer() const { return container_; }
    void setPresetContainer(const std::shared_ptr<KivPresetContainer>& container);
    int viewMode() const;
    void setViewMode(int mode);
    void setCellBackgroundColor(const QColor& color);
    // The margins of the grid within the browser (room for an overlaid header).
    void setContentInset(const QMargins& inset);

    MVGenericPresetViewerController* presetViewerController() const { return viewer_; }
    MVPresetGroupsPopUpButton* groupsButton() const { return groupsButton_; }
    QToolButton* groupOptionsButton() const { return groupOptionsButton_; }
    QToolButton* actionButton() const { return actionButton_; }

    void didTapPresetItem(const std::shared_ptr<KivPresetItem>& item) override;
    std::vector<MVDroppable*> droppableViewsArray() const override;
    std::vector<MVDraggable*> draggableViewsArray() const override;
    std::shared_ptr<KivPresetContainer> droppablePresetContainer() const override { return container_; }

    // The Action sheet; it deletes itself on closing.
    QMenu* importExportAction();
    // Opens the file chooser (not modal) for the library's files.
    QFileDialog* import();
    // Imports a chosen file: an unreadable file is reported, a file of another
    // kind changes nothing; the progress alert stays up until the import ends.
    void importFileAtURL(const QUrl& url);
    // The completion receives the import's result, or none when the library
    // does not take files of that name.
    void doImportAtURL(const QUrl& url, ImportCompletion completion);

private:
    MVGenericPresetViewerDelegate* delegate_ = nullptr;
    PickHandler pick_;
    std::shared_ptr<KivPresetContainer> container_;
    MVGenericPresetViewerController* viewer_ = nullptr;
    MVPresetGroupsPopUpButton* groupsButton_ = nullptr;
    QToolButton* groupOptionsButton_ = nullptr;
    QToolButton* actionButton_ = nullptr;
    QPointer<QFileDialog> fileDialog_;
    bool importAndAppend_ = false;
};
