#include "app/mainview/MVOpenDocumentDialog.h"

#include "app/documents/MVFileFormat.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QLineEdit>
#include <QShowEvent>

#include <utility>

const QString MVOpenDocumentDialog::DocumentKind = QStringLiteral("Morvessan Document");

namespace {

bool isDocumentPackage(const QFileInfo& info) {
    return info.isDir() && info.suffix() == MVFileFormat::nativeExtension;
}

// Documents look and are named as files; everything else as the desktop shows it.
class PackageIconProvider : public QFileIconProvider {
public:
    QIcon icon(const QFileInfo& info) const override {
        return isDocumentPackage(info) ? QFileIconProvider::icon(QAbstractFileIconProvider::File)
                                       : QFileIconProvider::icon(info);
    }
    QString type(const QFileInfo& info) const override {
        return isDocumentPackage(info) ? MVOpenDocumentDialog::DocumentKind : QFileIconProvider::type(info);
    }
    using QFileIconProvider::icon;
};

}  // namespace

MVOpenDocumentDialog::MVOpenDocumentDialog(QWidget* parent, std::function<void(const QUrl&)> picked)
    : QFileDialog(parent, QStringLiteral("Open")), picked_(std::move(picked)) {
    setObjectName(QStringLiteral("MVOpenDocumentDialog"));
    setOption(QFileDialog::DontUseNativeDialog);
    setFileMode(QFileDialog::ExistingFile);
    // One provider for every dialog, kept for the program's life: the dialog's
    // file model still reads it while the dialog is taken down.
    static QAbstractFileIconProvider* const icons = new PackageIconProvider();
    setIconProvider(icons);
    // A double-click on a document enters it as a folder: it is picked instead.
    connect(this, &QFileDialog::directoryEntered, this, [this](const QString& folder) {
        if (isDocumentPackage(QFileInfo(folder))) pick(folder);
    });
}

MVOpenDocumentDialog::~MVOpenDocumentDialog() = default;

void MVOpenDocumentDialog::accept() {
    // A document typed or selected is picked as it is; anything else as the dialog does.
    const QStringList files = selectedFiles();
    if (files.size() == 1 && isDocumentPackage(QFileInfo(files.first()))) {
        pick(files.first());
        return;
    }
    if (files.size() == 1 && QFileInfo(files.first()).isFile()) {
        pick(files.first());
        return;
    }
    QFileDialog::accept();
}

void MVOpenDocumentDialog::showEvent(QShowEvent* event) {
    QFileDialog::showEvent(event);
    // The window's dialog watcher (MVDialogFocusReturn) asks for the keyboard
    // for every dialog as it shows; here the name field takes it, so that a
    // path typed at once lands in it.
    if (auto* field = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) field->setFocus(Qt::OtherFocusReason);
}

void MVOpenDocumentDialog::pick(const QString& path) {
    auto picked = std::exchange(picked_, nullptr);
    if (!picked) return;
    const QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    done(QDialog::Accepted);
    picked(url);
}
