/*
 * Shows the folder that stands for the cloud account and lets the user replace it. The stored
 * setting is the only source of truth: currentFolder() reads it afresh each time, and the label is
 * only a shortened picture of that value. A choice runs from the chooser through path cleaning and
 * a comparison with the folder in use to the setting, and only then to the controller's account
 * check. The setting must be stored before that check, because the check works from it.
 */
#include "app/browser/cloud/MVPrefCloudFolderCell.h"

#include "app/browser/cloud/MVCloudController.h"
#include "app/shell/MVSettings.h"
#include "platform/UbiquityContainer.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace {

// One chooser shared by the cells, built on first use, so it can be replaced before a cell exists.
// An empty function means the directory dialog.
MVPrefCloudFolderCell::FolderChooser& folderChooser() {
    static MVPrefCloudFolderCell::FolderChooser chooser;
    return chooser;
}

QString askForFolder(QWidget* parent, const QString& current) {
    return QFileDialog::getExistingDirectory(parent, QStringLiteral("Choose the Synced Folder"), current);
}

}  // namespace

void MVPrefCloudFolderCell::setFolderChooser(FolderChooser chooser) { folderChooser() = std::move(chooser); }

MVPrefCloudFolderCell::MVPrefCloudFolderCell(const QString& caption, QWidget* parent)
    : QWidget(parent),
      label_(new QLabel(caption, this)),
      folderLabel_(new QLabel(this)),
      chooseButton_(new QPushButton(QStringLiteral("Choose..."), this)) {
    setObjectName(QStringLiteral("MVPrefCloudFolderCell"));
    setFixedHeight(CellHeight);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(15, 0, 15, 0);
    layout->addWidget(label_);
    folderLabel_->setObjectName(QStringLiteral("folderLabel"));
    folderLabel_->setForegroundRole(QPalette::PlaceholderText);
    folderLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A long path gives way to the caption and the button; the whole of it is in the tooltip.
    folderLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(folderLabel_, 1);
    chooseButton_->setObjectName(QStringLiteral("chooseButton"));
    // Return in the preferences' fields stays theirs, not a press of this button.
    chooseButton_->setAutoDefault(false);
    layout->addWidget(chooseButton_);
    connect(chooseButton_, &QPushButton::clicked, this, [this] { chooseFolder(); });
    updateValue();
}

QString MVPrefCloudFolderCell::currentFolder() {
    // Read at each call, so a change made elsewhere shows up too. Both sources pass through
    // cleanPath, which lets chooseFolder() compare paths as plain strings.
    const QString folder = MVSettings::objectForKey(MVSettingCloudFolderKey).toString();
    return QDir::cleanPath(folder.isEmpty() ? UbiquityContainer::containerPath() : folder);
}

void MVPrefCloudFolderCell::updateValue() {
    const QString folder = QDir::toNativeSeparators(currentFolder());
    folderLabel_->setToolTip(folder);
    // Cutting in the middle keeps the start of the path and the folder's own name readable. Before
    // the layout has given the label a width, the floor of 120 pixels applies: a width of 0 still
    // elides for 120, not down to nothing.
    folderLabel_->setText(folderLabel_->fontMetrics().elidedText(folder, Qt::ElideMiddle,
                                                                std::max(folderLabel_->width(), 120)));
}

void MVPrefCloudFolderCell::chooseFolder() {
    const QString current = currentFolder();
    const QString chosen = folderChooser() ? folderChooser()(window(), current) : askForFolder(window(), current);
    // Cancelled: neither the setting nor the account is touched.
    if (chosen.isEmpty()) return;
    const QString folder = QDir::cleanPath(QFileInfo(chosen).absoluteFilePath());
    // The same folder picked again must not count as an account change. With "/data/Sync" in use,
    // a choice of "/data/Sync/" is cleaned to the same text and stops here.
    if (folder == current) return;
    MVSettings::setObject(folder, MVSettingCloudFolderKey);
    updateValue();
    // The check reads the setting again: the controller sees another account,
    // or none when the folder cannot be reached.
    (void)MVCloudController::sharedController()->checkiCloudAvailability();
}

void MVPrefCloudFolderCell::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The setting may have changed while the row was hidden.
    updateValue();
}

void MVPrefCloudFolderCell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The elided text fits one width only, so it is cut anew from the full path.
    updateValue();
}
