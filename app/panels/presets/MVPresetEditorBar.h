#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

class MVSegmentedButtonBar;
class QLabel;
class QToolButton;

// The bar heading a preset editor screen: Close, the title, the view-mode
// segments, Share (import or export) and + (add the item). Each button hands
// its press to the function given; the owner decides what shows.
class MVPresetEditorBar : public QWidget {
public:
    struct Actions {
        std::function<void()> close;
        std::function<void(int index)> mode;
        std::function<void(QWidget* anchor)> share;
        std::function<void(QWidget* anchor)> add;
    };

    // `items` and `item` name the library's items in the tool tips ("colors", "color").
    MVPresetEditorBar(const QString& title, const QStringList& modes, const QString& items, const QString& item,
                      Actions actions, QWidget* parent);

    QLabel* titleLabel() const { return titleLabel_; }
    MVSegmentedButtonBar* viewModeSegment() const { return viewModeSegment_; }
    QToolButton* closeButton() const { return closeButton_; }
    QToolButton* actionButton() const { return actionButton_; }
    QToolButton* addButton() const { return addButton_; }

private:
    Actions actions_;
    QLabel* titleLabel_ = nullptr;
    MVSegmentedButtonBar* viewModeSegment_ = nullptr;
    QToolButton* closeButton_ = nullptr;
    QToolButton* actionButton_ = nullptr;
    QToolButton* addButton_ = nullptr;
};
