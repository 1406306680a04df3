#pragma once

#include <QWidget>

class MVIntroductionViewController;
class QFrame;
class QProgressBar;
class QPushButton;

// The introduction's storage page: documents in the cloud folder or on this
// computer. A choice is recorded (storage chosen, introduction completed),
// both buttons are disabled with the chosen one's indicator running, and the
// introduction's delegate hears of it; the page is used once.
class MVIntroductionPageControllerCloud : public QWidget {
public:
    explicit MVIntroductionPageControllerCloud(MVIntroductionViewController* introduction);

    QPushButton* cloudButton() const { return cloudButton_; }
    QPushButton* localButton() const { return localButton_; }
    QProgressBar* cloudButtonIndicator() const { return cloudButtonIndicator_; }
    QProgressBar* localButtonIndicator() const { return localButtonIndicator_; }
    QFrame* line() const { return line_; }

    void viewDidLoad();
    // Disabled buttons keep the accent colour of their title.
    void applyAppearance();
    void applyAppearanceWhenTapped(QPushButton* button);
    void useiCloudTapped();
    void localButtonTapped();
    // On later turns of the main queue: the tapped look, then the delegate.
    void buttonTapped(QPushButton* button, bool enableCloud);
    void notifyIntroductionDelegate(bool enableCloud);

private:
    MVIntroductionViewController* introduction_;
    QPushButton* cloudButton_;
    QPushButton* localButton_;
    QProgressBar* cloudButtonIndicator_;
    QProgressBar* localButtonIndicator_;
    QFrame* line_;
};
