/*
 * Asks for a target in a window-modal save dialog and copies the activity's local file there. Once
 * the dialog is open performActivity returns; the outcome reaches finished later, as success, as a
 * reason for failure, or as false with no text on cancelling. The copying itself is static and
 * needs no activity object.
 */
#include "app/export/MVSendToActivity.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

MVSendToActivity::MVSendToActivity(const QUrl& fileURL, QWidget* parent)
    : MVFileURLActivity(fileURL), parent_(parent) {}

MVSendToActivity::~MVSendToActivity() {
    if (picker_) picker_->deleteLater();
}

void MVSendToActivity::performActivity(Finished finished) {
    if (!isFileReachable()) {
        finished(false, QStringLiteral("The exported file is not there any more."));
        return;
    }
    if (picker_) return;
    const QString name = QFileInfo(fileURL().toLocalFile()).fileName();
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    picker_ = new QFileDialog(parent_, QStringLiteral("Send To"), QDir(folder).filePath(name));
    picker_->setAcceptMode(QFileDialog::AcceptSave);
    picker_->setFileMode(QFileDialog::AnyFile);
    picker_->setWindowModality(Qt::WindowModal);
    // Closing deletes the dialog and so clears the QPointer, which lets a later performActivity
    // open a new one.
    picker_->setAttribute(Qt::WA_DeleteOnClose);
    const QString source = fileURL().toLocalFile();
    QObject::connect(picker_, &QFileDialog::fileSelected, picker_, [source, finished](const QString& target) {
        const QString error = copyFile(source, target);
        finished(error.isEmpty(), error);
    });
    QObject::connect(picker_, &QFileDialog::rejected, picker_, [finished] { finished(false, {}); });
    picker_->open();
}

QString MVSendToActivity::copyFile(const QString& from, const QString& to) {
    if (QFileInfo(from).canonicalFilePath() == QFileInfo(to).canonicalFilePath()) return {};
    const QString staged = to + QStringLiteral(".part");
    // QFile::copy refuses to overwrite, so a leftover from an earlier attempt would make this one
    // fail.
    QFile::remove(staged);
    QFile source(from);
    if (!source.copy(staged)) return QStringLiteral("The file could not be copied: %1").arg(source.errorString());
    // QFile::rename does not overwrite either. The old file goes only after the whole copy lies
    // beside it, so a failed copy leaves it untouched.
    if (QFileInfo::exists(to) && !QFile::remove(to)) {
        QFile::remove(staged);
        return QStringLiteral("The file there could not be replaced.");
    }
    if (!QFile::rename(staged, to)) {
        QFile::remove(staged);
        return QStringLiteral("The copy could not be put in place.");
    }
    return {};
}
