#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

class KivProperties;
class MVFontSizeListTableViewControllerDelegate;
class MVFontStyleView;
class QListWidget;

// The panel of the font size pop-up: the style toggles of the text tool over
// a list of thirteen point sizes. On coming on screen it selects the row of
// the current size and scrolls it to the middle (on the main queue's next
// turn, once the rows are laid out); a size that is not listed marks nothing.
// Choosing a row tells the delegate.
class MVFontSizeListTableViewController : public QWidget {
public:
    // `properties` are the text tool's: the style row is bound to them.
    explicit MVFontSizeListTableViewController(const std::shared_ptr<KivProperties>& properties,
                                               QWidget* parent = nullptr);

    const QStringList& sizeArray() const { return sizeArray_; }
    const QString& selectedSize() const { return selectedSize_; }
    void setSelectedSize(const QString& size) { selectedSize_ = size; }
    // Not owned; the owner outlives the list.
    void setDelegate(MVFontSizeListTableViewControllerDelegate* delegate) { delegate_ = delegate; }

    QListWidget* tableView() const { return tableView_; }
    MVFontStyleView* fontStyleView() const { return fontStyleView_; }

    void scrollToSelectedItem();

    QSize sizeHint() const override { return {320, 400}; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QStringList sizeArray_;
    QString selectedSize_;
    MVFontSizeListTableViewControllerDelegate* delegate_ = nullptr;
    QListWidget* tableView_ = nullptr;
    MVFontStyleView* fontStyleView_ = nullptr;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
