#pragma once

#include "platform/Error.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>

// The user's cloud container, here a local folder (by default
// "Morvessan Cloud" in the user's data directory; settable, also for tests).
// Items inside it are cloud items; they are always present, so there is no
// local copy to evict and no download to wait for. Moving an item in or out is
// a real move. Safe to use from any thread.
class UbiquityContainer {
public:
    static QString containerPath();
    // An empty path restores the default location.
    static void setContainerPath(const QString& path);
    static QString defaultContainerPath();

    // The container's URL, created when missing; empty when it cannot be created.
    static QUrl containerURL();

    // Whether `url` names an existing item inside the container.
    static bool isUbiquitousItem(const QUrl& url);

    // Moves `item` into the container (`ubiquitous` true) or out of it to
    // `destination`. Fails, moving nothing, when the item is missing or already
    // on that side, when the destination is on the wrong side or exists, or
    // when the move fails; a move across file systems copies and removes the
    // original only once the copy is complete.
    static bool setUbiquitous(bool ubiquitous, const QUrl& item, const QUrl& destination, Error* error);

    // Drops the local copy of a cloud item. The container is local, so the
    // item stays; fails for items outside the container.
    static bool evictUbiquitousItem(const QUrl& url, Error* error);

    // The signed-in account: the container folder stands for it while it
    // exists and can be written to. Its identity is a random identifier kept
    // in the hidden file "IdentityFileName" at the folder's top, written the
    // first time the folder is seen, so another folder is another account.
    // Empty (no account) when the folder is missing, cannot be written to or
    // the identity cannot be kept there. Creates nothing but that file.
    static QByteArray ubiquityIdentityToken();
    static const QString IdentityFileName;  // ".morvessan-account"
    // The source of new identities; by default random UUIDs. Tests install
    // their own; an empty function restores the default.
    static void setIdentityGenerator(std::function<QByteArray()> generator);
};
