#pragma once

#include <QList>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

class MVDirectoryBrowserController;
class MVDirectoryBrowserControllerDelegate;
class QHBoxLayout;
class QLabel;
class QStackedWidget;
class QToolButton;

// The document browser's page laid over the whole window: a bar with the back
// button, the title and the bar buttons of the level on top, over a stack of
// browser levels, one per folder. Main thread.
class MVBasicNavigationController : public QWidget {
public:
    explicit MVBasicNavigationController(QWidget* parent);
    ~MVBasicNavigationController() override;

    // Makes the browser for `directory` with the raw list `urls` over the
    // whole of `over`, opens the levels down to the folder last shown and shows it.
    static MVBasicNavigationController* presentDirectoryBrowser(
        const QUrl& directory, const QList<QUrl>& urls, QWidget* over,
        const std::weak_ptr<MVDirectoryBrowserControllerDelegate>& delegate);

    QList<MVDirectoryBrowserController*> viewControllers() const;
    MVDirectoryBrowserController* topViewController() const;
    // Shows `level` on top; it belongs to the page from now on.
    void pushViewController(MVDirectoryBrowserController* level);
    void popViewController();
    // Hides the page and deletes it; the completion runs on a later turn of the main queue.
    void dismiss(std::function<void()> completion);
    bool isBeingDismissed() const { return dismissing_; }

    // The bar of the level on top.
    void updateBar();
    QToolButton* backButton() const { return backButton_; }
    QLabel* titleLabel() const { return titleLabel_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QStackedWidget* stack_ = nullptr;
    QToolButton* backButton_ = nullptr;
    QLabel* titleLabel_ = nullptr;
    QHBoxLayout* leftItems_ = nullptr;
    QHBoxLayout* rightItems_ = nullptr;
    bool dismissing_ = false;
};
