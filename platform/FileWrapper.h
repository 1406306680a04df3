#pragma once

#include "platform/Error.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <map>
#include <memory>

// A file or a directory of files held in memory, written out in one go: the
// contents a document hands to the document machinery to save.
class FileWrapper {
public:
    static std::shared_ptr<FileWrapper> initDirectoryWithFileWrappers();
    static std::shared_ptr<FileWrapper> initRegularFileWithContents(QByteArray contents);

    bool isDirectory() const { return directory_; }
    bool isRegularFile() const { return !directory_; }
    const QString& preferredFilename() const { return preferredFilename_; }
    void setPreferredFilename(const QString& name) { preferredFilename_ = name; }
    const QByteArray& regularFileContents() const { return contents_; }

    // The children of a directory, by file name.
    const std::map<QString, std::shared_ptr<FileWrapper>>& fileWrappers() const { return children_; }
    // Adds a child under its preferred file name (replacing one of that name); returns the name.
    QString addFileWrapper(const std::shared_ptr<FileWrapper>& child);
    QString addRegularFileWithContents(QByteArray contents, const QString& preferredFilename);
    void removeFileWrapper(const QString& name);

    // Writes the wrapper at the URL, which must not exist yet: a directory
    // with its children, or a file. False with the error when it cannot.
    [[nodiscard]] bool writeToURL(const QUrl& url, Error* error) const;

private:
    bool directory_ = false;
    QString preferredFilename_;
    QByteArray contents_;
    std::map<QString, std::shared_ptr<FileWrapper>> children_;
};
