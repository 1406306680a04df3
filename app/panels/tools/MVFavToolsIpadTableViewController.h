#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class KivToolInterface;
class QDialog;
class QLineEdit;
class QListWidget;
class QPushButton;

// The favourite tools, the saved set-ups of the tools container's favourites
// group, as a panel: choosing one restores it and closes the panel; "Add
// Current" saves the active tool (only a tool with a brush); "Edit" turns
// clicks into renames, and rows can be dragged to reorder them or removed from
// their context menu. The list is read from the container at every use.
class MVFavToolsIpadTableViewController : public QWidget {
public:
    static constexpr int RowHeight = 50;
    static constexpr int Width = 350;
    static constexpr int MinimumHeight = 300;
    static constexpr int MaximumHeight = 800;
    static constexpr int ToolIconSide = 30;
    static constexpr int BrushThumbnailWidth = 150;
    static constexpr int BrushThumbnailHeight = 44;

    explicit MVFavToolsIpadTableViewController(QWidget* parent = nullptr);

    // The favourites, in the container's order.
    std::vector<std::shared_ptr<KivToolInterface>> items() const;
    // Lists the favourites again and takes the height for their number.
    void reloadData();

    QListWidget* tableView() const { return table_; }
    QPushButton* editButton() const { return editButton_; }
    QPushButton* toolbarButton() const { return toolbarButton_; }
    bool isEditing() const { return editing_; }
    void setEditing(bool editing);

    void didSelectRow(int row);
    void addCurrentAction();
    void removeToolAtRow(int row);
    void moveRow(int from, int to);
    // The open rename dialog, if any; it is not modal.
    QDialog* renameDialog() const { return renameDialog_; }
    void presentRenameControllerWithTool(const std::shared_ptr<KivToolInterface>& tool);

    // A row's picture: the tool's icon and, for a tool with a brush, the brush's big thumbnail.
    static QImage rowImage(KivToolInterface& tool);
    static QSize rowImageSize();

    // A name a favourite may not take: starting with "." or holding any of / \ : " * < > | ? or a line
    // break or tab.
    static bool directoryNameHasForbiddenCharacters(const QString& name);

private:
    void updateToolbarButtonItem();
    void updateEditButtonItem();
    void showContextMenu(const QPoint& at);

    QListWidget* table_;
    QPushButton* editButton_;
    QPushButton* toolbarButton_;
    bool editing_ = false;
    QPointer<QDialog> renameDialog_;
};
