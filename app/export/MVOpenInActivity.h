/*
 * Declares an action that owns its presenter but only watches the widget it presents over.
 */
#pragma once

#include "app/export/MVFileURLActivity.h"

#include <QPointer>

#include <memory>

class MVDocumentInteractionPresenter;
class QWidget;

// "Open In": the file goes to the desktop's opener through the presenter.
class MVOpenInActivity : public MVFileURLActivity {
public:
    MVOpenInActivity(const QUrl& fileURL, QWidget* presentingViewController);
    ~MVOpenInActivity() override;

    QString activityTitle() const override { return QStringLiteral("Open In"); }
    QString activityType() const override { return QStringLiteral("org.morvessan.morvessan2.activity.OpenIn"); }
    void performActivity(Finished finished) override;

private:
    // Turns null by itself when the widget is destroyed.
    QPointer<QWidget> presentingViewController_;
    // Empty until a run finds the file reachable.
    std::unique_ptr<MVDocumentInteractionPresenter> documentInteractionPresenter_;
};
