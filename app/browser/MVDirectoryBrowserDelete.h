#pragma once

#include "platform/Error.h"

#include <QList>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>
#include <vector>

class MVDirectoryBrowserController;
class MVDocument;
class QWidget;

// The browser's trash button: a menu that deletes the selected items, or in
// the cloud container either deletes them from every device or removes only
// this computer's copies. Documents open in the program, the items themselves
// or documents inside a selected folder, are saved and closed first; a
// document that cannot be saved stays open and its item is kept. Every item
// that could not be deleted stays in the list and is named in one alert.
// Also finds the open documents among items for the rename. Owned by its
// browser level; main thread.
class MVDirectoryBrowserDelete : public std::enable_shared_from_this<MVDirectoryBrowserDelete> {
public:
    explicit MVDirectoryBrowserDelete(MVDirectoryBrowserController& browser);
    MVDirectoryBrowserDelete(const MVDirectoryBrowserDelete&) = delete;
    MVDirectoryBrowserDelete& operator=(const MVDirectoryBrowserDelete&) = delete;

    // "Delete Item" or "Delete <n> Items" and "Cancel"; in the cloud container
    // "Remove From This Computer" (when an item is on it), "Delete From All
    // Devices" and "Cancel". No URL only leaves editing mode.
    QMenu* presentDeleteAlertControllerForURLs(const QList<QUrl>& urls, QWidget* sender);
    QMenu* deleteAlertController() const { return deleteAlertController_; }
    // Whether any of the items is on this computer.
    static bool shouldIncludeDeleteFromThisDeviceAction(const QList<QUrl>& urls);

    // Saves and closes the open documents among the items, deletes the items
    // and updates the list; then leaves editing mode.
    void removeFilesFromEveryDevice(const QList<QUrl>& urls);
    // Saves and closes the open documents among the items and drops this
    // computer's copies; the items stay listed.
    void removeFilesFromThisDevice(const QList<QUrl>& urls);

    // Open documents among the items, or inside the folders among them.
    static bool containsOpenDocuments(const QList<QUrl>& urls);
    static bool doesSelectionContainOpenDocuments(const QList<QUrl>& urls);
    static QList<QUrl> findOpenDocumentURLs(const QList<QUrl>& urls);
    static std::vector<std::shared_ptr<MVDocument>> findOpenDocuments(const QList<QUrl>& urls);

private:
    using ClosedCompletion = std::function<void(const QList<QUrl>& closed, const QList<std::pair<QUrl, Error>>& kept)>;
    // Saves and closes the documents under each item; the items whose
    // documents all closed, and the others with why they were kept.
    void closeDocumentsForURLs(const QList<QUrl>& urls, ClosedCompletion completion);
    void reportFailures(const QList<std::pair<QUrl, Error>>& failures);

    MVDirectoryBrowserController& browser_;
    QPointer<QMenu> deleteAlertController_;
};
