/*
 * Gives the document notification names their one definition, so that posters and observers using
 * these constants agree on the text.
 */
#include "app/shell/MVDocumentInterface.h"

const QString MVDocumentInterface::WillResignActiveNotification =
    QStringLiteral("MVDocumentWillResignActiveNotification");
const QString MVDocumentInterface::DidBecomeActiveNotification =
    QStringLiteral("MVDocumentDidBecomeActiveNotification");
const QString MVDocumentInterface::DidLoadKivImageNotification =
    QStringLiteral("MVDocumentDidLoadKivImageNotification");
