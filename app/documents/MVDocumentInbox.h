#pragma once

#include <QUrl>

// The two folders where copies of files handed to the program land: "Inbox" in
// the documents folder and the temporary inbox. A file counts as such a copy
// only when it lies directly in one of them, compared by canonical paths, so a
// file of the same name elsewhere (one named on the command line, say) never
// does.
class MVDocumentInbox {
public:
    static bool itemLocatedInInbox(const QUrl& url);

private:
    MVDocumentInbox() = delete;
};
