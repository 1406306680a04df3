#pragma once

#include <QImage>
#include <QToolButton>

#include <memory>

class KivToolInterface;
class MainTimer;
class MVToolIpadButtonDelegate;
class Notification;

// One button of the tool column: the icon of a tool, or of a pack's current
// tool with a small arrow in its corner. The button of the active tool shows
// a dark icon on a light rounded square; a pack button follows the active tool
// within its pack.
//
// A click picks the tool at once. A click on the active pack's button opens
// its sub-tools 0.2 s later unless a second click makes it a double click,
// which runs the tool's double-tap action instead; holding a pack button
// 0.25 s opens the sub-tools and its release does nothing. The waits are
// one-shot main timers.
class MVToolIpadButton : public QToolButton {
public:
    static constexpr int ButtonWidth = 50;
    static constexpr int ButtonHeight = 47;
    static constexpr double DoubleClickDelay = 0.2;
    static constexpr double LongPressDelay = 0.25;

    MVToolIpadButton(const std::shared_ptr<KivToolInterface>& tool, bool hasSubTools, QWidget* parent = nullptr);
    ~MVToolIpadButton() override;

    const std::shared_ptr<KivToolInterface>& tool() const { return tool_; }
    void setTool(const std::shared_ptr<KivToolInterface>& tool);
    bool hasSubTools() const { return subtools_; }
    bool isSelected() const { return selected_; }
    bool isLongPress() const { return isLongPress_; }
    void setDelegate(std::weak_ptr<MVToolIpadButtonDelegate> delegate) { delegate_ = std::move(delegate); }

    // The pack's current tool: the one at the index the user setting keeps for
    // the pack, or the pack's first tool when there is none or it is out of range.
    static std::shared_ptr<KivToolInterface> currentToolInPack(qint64 pack);
    // The image fully in `colour` where the image is opaque.
    static QImage tinted(const QImage& image, const QColor& colour);
    // An image of the program's resources folder by name ("ToolFav"); null when missing.
    static QImage resourceImage(const QString& name);

    QSize sizeHint() const override { return {ButtonWidth, ButtonHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void updateImage();
    QImage iconWithArrow() const;
    void touchesEnded();
    void singleTapAction();
    void onDoubleClickTimeout();
    void handleLongPress();
    void removeDoubleClickTimer();
    void removeLongPressTimer();
    void activeToolDidChange(const Notification& notification);
    void setSelected(bool selected);

    std::shared_ptr<KivToolInterface> tool_;
    bool subtools_ = false;
    bool selected_ = false;
    bool isLongPress_ = false;
    int tapCount_ = 0;
    std::weak_ptr<MVToolIpadButtonDelegate> delegate_;
    std::shared_ptr<MainTimer> doubleClickTimer_;
    std::shared_ptr<MainTimer> longPressTimer_;
    QImage normalImage_;
    QImage selectedImage_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
