/*
 * Answers afresh on each call, and a folder does not count.
 */
#include "app/export/MVFileURLActivity.h"

#include <QFileInfo>

bool MVFileURLActivity::isFileReachable() const {
    return fileURL_.isLocalFile() && QFileInfo(fileURL_.toLocalFile()).isFile();
}
