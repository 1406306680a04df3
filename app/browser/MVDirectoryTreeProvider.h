#pragma once

#include <QList>
#include <QUrl>

// Supplies the directory picker's folders: the root first, then the folders
// below it that may be chosen, in the order they are shown.
class MVDirectoryTreeProvider {
public:
    virtual ~MVDirectoryTreeProvider() = default;
    virtual QList<QUrl> getDirectoryTree() = 0;
};
