#pragma once

#include "app/export/MVFileURLActivity.h"

#include <QFileDialog>
#include <QPointer>

class QWidget;

// "Send To": a save dialog over `parent`; the file is copied where the user
// picks (replacing a file there). Cancelling the dialog ends it uncompleted.
class MVSendToActivity : public MVFileURLActivity {
public:
    MVSendToActivity(const QUrl& fileURL, QWidget* parent);
    ~MVSendToActivity() override;

    QString activityTitle() const override { return QStringLiteral("Send To"); }
    QString activityType() const override { return QStringLiteral("org.morvessan.morvessan2.activity.SendTo"); }
    void performActivity(Finished finished) override;
    // The dialog while it is up.
    QFileDialog* documentPicker() const { return picker_; }

    // Copies `from` to `to`, replacing it; the reason when it could not.
    [[nodiscard]] static QString copyFile(const QString& from, const QString& to);

private:
    QPointer<QWidget> parent_;
    QPointer<QFileDialog> picker_;
};
