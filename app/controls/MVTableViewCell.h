#pragma once

#include "engine/properties/KivBindingView.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>

class MVNavigationController;
class MVWidgetBindingView;
class QGraphicsOpacityEffect;
class QLabel;
class QProgressBar;

// The row widget of every table page: a dark row with the program's fonts, a
// content view that holds the row's labels and controls, an accessory at its
// right edge (a disclosure chevron or a check mark), the height the row should
// have, and an enabled state that dims the content to 0.3 and blocks its input
// while keeping the accessory and the interaction flag to bring back on
// enabling. A small busy indicator can be shown at the right edge.
//
// The property set's binder walks the cell's child widgets; cells that bind
// themselves (the bound cells) are leaves of that walk instead. A click on the
// row outside its controls is handed to the tap handler that the table sets.
class MVTableViewCell : public QWidget, public KivBindingView {
public:
    enum class Accessory { None = 0, DisclosureIndicator = 1, Checkmark = 3 };

    explicit MVTableViewCell(QWidget* parent = nullptr);
    ~MVTableViewCell() override;

    // The height the row should have; 44 unless a cell says otherwise.
    virtual double cellHeight() const { return 44; }

    bool enabled() const { return enabled_; }
    // Dims or restores the cell. This is the cell's own state, not QWidget's:
    // a disabled cell keeps taking clicks on its row, which the table ignores.
    virtual void setEnabled(bool enabled);

    Accessory accessoryType() const { return accessory_; }
    // Shown at once, and kept as the accessory to show while enabled.
    void setAccessoryType(Accessory accessory);
    Accessory accessoryTypeAfterEnabling() const { return accessoryAfterEnabling_; }
    bool userInteractionEnabled() const { return userInteractionEnabled_; }
    // Applied at once, and kept as the flag to restore on enabling.
    void setUserInteractionEnabled(bool enabled);
    bool userInteractionEnabledAfterEnabling() const { return interactionAfterEnabling_; }
    // Whether a press on the row is drawn highlighted.
    void setSelectionHighlight(bool on) { selectionHighlight_ = on; }

    // The view the row's labels and controls go in.
    QWidget* contentView() const { return contentView_; }
    // The built-in title and value labels, made in the content view on first use.
    QLabel* textLabel();
    QLabel* detailTextLabel();
    // Gives the built-in labels the standard fonts and colours.
    void resetFont();

    // Opened from a tap on the row (by the table, and only while the cell is
    // enabled); `navigationController` is the table's, if it has one.
    virtual void selectionAction(MVNavigationController* navigationController) { (void)navigationController; }

    // Starts the busy indicator; `completion` runs on a later turn of the main
    // queue, after the indicator could be drawn.
    void showProgressIndicatorWithCompletion(std::function<void()> completion);
    void hideProgressIndicator();
    QProgressBar* progressIndicator() const { return progressIndicator_; }

    void setTapHandler(std::function<void()> handler) { tapHandler_ = std::move(handler); }

    std::vector<KivBindingView*> subviews() const override;

protected:
    // Places the labels and controls in the content view of the given size;
    // the base lays out the built-in labels.
    virtual void layoutContent(const QSize& size);
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void applyAccessory(Accessory accessory);
    void applyUserInteraction(bool enabled);
    void layoutCell();

    bool enabled_ = true;
    Accessory accessory_ = Accessory::None;
    Accessory accessoryAfterEnabling_ = Accessory::None;
    bool userInteractionEnabled_ = true;
    bool interactionAfterEnabling_ = true;
    bool selectionHighlight_ = true;
    bool pressed_ = false;
    QWidget* contentView_ = nullptr;
    QGraphicsOpacityEffect* contentOpacity_ = nullptr;
    QLabel* accessoryView_ = nullptr;
    QPointer<QLabel> textLabel_;
    QPointer<QLabel> detailTextLabel_;
    QProgressBar* progressIndicator_ = nullptr;
    std::function<void()> tapHandler_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    mutable std::map<const QWidget*, std::unique_ptr<MVWidgetBindingView>> wrappers_;
};
