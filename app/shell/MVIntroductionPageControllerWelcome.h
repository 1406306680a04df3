#pragma once

#include <QWidget>

#include <functional>

class MVIntroductionViewController;
class QPushButton;

// The introduction's welcome page. Continue goes on to the cloud-storage page
// only while a cloud account is there and no storage option was chosen yet;
// otherwise the introduction is complete and closes.
class MVIntroductionPageControllerWelcome : public QWidget {
public:
    static const QString ShowCloudPageSegueIdentifier;  // "MVShowiCloudPageControllerSegueIdentifier"

    MVIntroductionPageControllerWelcome(MVIntroductionViewController* introduction);

    // Whether the segue goes ahead. Segues other than the cloud page's always do.
    bool shouldPerformSegueWithIdentifier(const QString& identifier);
    QPushButton* continueButton() const { return continueButton_; }

    // Whether a cloud account is signed in. This desktop has none: the cloud
    // container is a local folder nobody signs in to. Tests install their own.
    static void setCloudAccountCheck(std::function<bool()> check);
    static bool iCloudAccountAvailable();

private:
    void completeIntroduction();

    MVIntroductionViewController* introduction_;
    QPushButton* continueButton_;
};
