#pragma once

#include <QWidget>

#include <vector>

class QButtonGroup;
class QHBoxLayout;
class QToolButton;

// A row of segments, at most one selected: checkable tool buttons in an
// exclusive button group, the stand-in for the platform's segmented control.
// Picking another segment calls valueChanged(); every press that ends on a
// segment calls touchesEnded() afterwards with the selection from before it
// and whether it ended inside the bar. Setting the selection calls neither.
class MVSegmentedButtonBar : public QWidget {
public:
    explicit MVSegmentedButtonBar(QWidget* parent = nullptr);

    int numberOfSegments() const { return static_cast<int>(buttons_.size()); }
    void insertSegmentWithTitle(const QString& title, int index);
    void removeAllSegments();
    QString titleForSegmentAtIndex(int index) const;
    // The segment's button; null outside the range.
    QToolButton* segmentButton(int index) const;

    // -1 when none is selected.
    int selectedSegmentIndex() const { return selected_; }
    void setSelectedSegmentIndex(int index);

protected:
    virtual void valueChanged() {}
    virtual void touchesEnded(int selectedBefore, bool endedInside) {
        (void)selectedBefore;
        (void)endedInside;
    }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void segmentClicked(int index);

    QHBoxLayout* layout_;
    QButtonGroup* group_;
    std::vector<QToolButton*> buttons_;
    int selected_ = -1;
    // A release being handed on to its button, which the filter lets through.
    bool forwardingRelease_ = false;
};
