#pragma once

#include "app/controls/MVArrayTableControllerDelegate.h"

#include <QMenu>
#include <QPointer>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class MVNavigationController;
class MVTableViewCell;
class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

// A chooser over plain item dictionaries, flat or in titled sections ("sectionTitle",
// "sectionItems"). An item ("uniqId", "title", optional "font", "subitems",
// "selectedSubitemId", "deletable", "popOnSelect") with subitems opens a nested
// chooser on the same navigation stack; the delegate hears every choice with the
// chain of parents. The current choice carries a check mark or a highlight.
// A deletable row's context menu offers "Delete", which only asks the delegate.
class MVArrayTableController : public QWidget, public MVArrayTableControllerDelegate {
public:
    static constexpr int DefaultWidth = 320;
    static constexpr int MaximumHeight = 600;

    explicit MVArrayTableController(QWidget* parent = nullptr);
    ~MVArrayTableController() override;

    // Not owned; the owner outlives the chooser.
    void setDelegate(MVArrayTableControllerDelegate* delegate) { delegate_ = delegate; }
    void setItems(const QVariantList& items);
    const QVariantList& items() const { return items_; }
    // Replaces the top-level item of the same "uniqId" without rebuilding the
    // rows; a delegate may do so while it hears of the item's choice, and
    // what the choice opens then follows the new item.
    void updateItem(const QVariantMap& item);
    void setSelectedUniqId(const QString& uniqId) { selectedUniqId_ = uniqId; }
    const QString& selectedUniqId() const { return selectedUniqId_; }
    void setParentItem(const std::optional<QVariantMap>& item) { parentItem_ = item; }
    const std::optional<QVariantMap>& parentItem() const { return parentItem_; }
    void setPopoverSize(QSizeF size) { popoverSize_ = size; }
    void setEditable(bool editable);
    void setUpdatePreferredContentSize(bool update) { updatePreferredContentSize_ = update; }
    void setShowCancelButton(bool show);
    void setSelectWithCheckbox(bool checkbox) { selectWithCheckbox_ = checkbox; }
    void setDismissAfterSelect(bool dismiss) { dismissAfterSelect_ = dismiss; }
    void setShowIndicatorAfterSelect(bool show) { showIndicatorAfterSelect_ = show; }
    void setImportExportBlock(std::function<void()> block);
    void setTitle(const QString& title);

    bool useSections() const;
    int numberOfSections() const;
    int numberOfRowsInSection(int section) const;
    QString titleForHeaderInSection(int section) const;
    double heightForHeaderInSection(int section) const;
    double heightForFooterInSection(int section) const;
    QVariantMap itemAtIndexPath(int section, int row) const;
    QVariantList itemsInAllSections() const;
    std::optional<QVariantMap> selectedItem() const;
    bool isItemSelectedAtIndexPath(int section, int row) const;
    // The row, in section 0, of the first top-level element with the selected id.
    std::optional<int> indexPathForSelectedItem() const;
    void highlightCellForSelectedItem();
    bool firstAppearAlreadyDone() const { return firstAppearAlreadyDone_; }

    // The row's cell, or null.
    MVTableViewCell* cellAt(int section, int row) const;
    // The highlighted row (without check marks), or none.
    std::optional<std::pair<int, int>> highlightedRow() const { return highlighted_; }
    QToolButton* cancelButton() const { return cancelButton_; }
    QToolButton* editButton() const { return editButton_; }
    QToolButton* importExportButton() const { return importExportButton_; }
    // The row's context menu while it is open.
    QMenu* contextMenu() const { return contextMenu_; }
    QSize sizeHint() const override;

    void didSelectRowAtIndexPath(int section, int row);
    void cancelAction();
    void imExAction();
    void editButtonAction() {}

    // MVArrayTableControllerDelegate, as the owner of a nested chooser.
    void didSelectItem(const QVariantMap& item, const QVariantList& parentItems) override;
    void didRequestDeleteItemId(const QString& uniqId) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void reloadData();
    void finishSelection(int section, int row, const QVariantMap& item);
    void showContextMenu(int section, int row, QPoint at);
    MVNavigationController* navigationController() const;
    void dismiss();
    int contentHeight() const;

    MVArrayTableControllerDelegate* delegate_ = nullptr;
    QVariantList items_;
    QString selectedUniqId_;
    std::optional<QVariantMap> parentItem_;
    QSizeF popoverSize_;
    bool editable_ = false;
    bool updatePreferredContentSize_ = false;
    bool selectWithCheckbox_ = false;
    bool dismissAfterSelect_ = false;
    bool showIndicatorAfterSelect_ = false;
    bool firstAppearAlreadyDone_ = false;
    std::function<void()> importExportBlock_;
    QSize preferredContentSize_;
    QLabel* titleLabel_ = nullptr;
    QToolButton* cancelButton_ = nullptr;
    QToolButton* editButton_ = nullptr;
    QToolButton* importExportButton_ = nullptr;
    QScrollArea* scrollArea_ = nullptr;
    QWidget* content_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    std::vector<std::vector<MVTableViewCell*>> cells_;
    std::optional<std::pair<int, int>> highlighted_;
    QPointer<QMenu> contextMenu_;
};
