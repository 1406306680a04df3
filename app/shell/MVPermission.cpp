/*
 * Answers permission requests with yes and shows alerts that can carry the program's name.
 */
#include "app/shell/MVPermission.h"

#include "app/shell/MVAppController.h"

#include <QCoreApplication>

void MVPermission::checkPermission(std::int32_t, const std::function<void(bool granted)>& completion) {
    // The kind is not read. The completion runs before this call returns, and an empty one is
    // skipped.
    if (completion) completion(true);
}

void MVPermission::showAlertViewWithTitle(const QString& title, const QString& withDescription) {
    MVAppController* app = MVAppController::sharedInstance();
    if (!app) return;
    const QString name = QCoreApplication::applicationName().isEmpty() ? QStringLiteral("Morvessan")
                                                                        : QCoreApplication::applicationName();
    // Every "%@" is replaced, so with no application name set "%@ needs access" reads "Morvessan
    // needs access".
    app->showInfoAlertWithTitle(title, withDescription.contains(QStringLiteral("%@"))
                                           ? QString(withDescription).replace(QStringLiteral("%@"), name)
                                           : withDescription);
}
