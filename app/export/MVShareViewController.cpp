/*
 * Builds the page, fits the picture into it and runs the two export activities. The constructor
 * makes the widgets and then fills them; each resize fits the picture again from the full-size
 * thumbnail_, so repeated resizing loses no detail. Both activities report to activityDidFinish,
 * which tells the delegate of a success and shows an alert for a failure that has a text. The page
 * owns its activities and does without a delegate when it is null.
 */
#include "app/export/MVShareViewController.h"

#include "app/export/MVOpenInActivity.h"
#include "app/export/MVSendToActivity.h"
#include "app/export/MVShareViewControllerDelegate.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

MVShareViewController::MVShareViewController(MVShareViewControllerDelegate* delegate, const QUrl& documentURL,
                                             const QUrl& fileURL, QWidget* parent, const QImage& preview)
    : QWidget(parent), delegate_(delegate), documentURL_(documentURL), fileURL_(fileURL), thumbnail_(preview) {
    auto* layout = new QVBoxLayout(this);
    containerView_ = new QWidget(this);
    containerView_->setMinimumSize(300, 200);
    previewImageView_ = new QLabel(containerView_);
    // The light checkerboard under transparent parts.
    QPixmap checkers(16, 16);
    checkers.fill(QColor(255, 255, 255));
    {
        // The painter's own block ends the painting before the pixmap goes into the brush. Two
        // grey squares on the diagonal of a 16 by 16 white tile repeat as a checkerboard.
        QPainter painter(&checkers);
        painter.fillRect(0, 0, 8, 8, QColor(221, 221, 221));
        painter.fillRect(8, 8, 8, 8, QColor(221, 221, 221));
    }
    QPalette palette = previewImageView_->palette();
    palette.setBrush(QPalette::Window, QBrush(checkers));
    previewImageView_->setPalette(palette);
    previewImageView_->setAutoFillBackground(true);
    layout->addWidget(containerView_, 1);
    imageTitleLabel_ = new QLabel(this);
    imageTitleLabel_->setAlignment(Qt::AlignCenter);
    layout->addWidget(imageTitleLabel_);

    auto* buttons = new QHBoxLayout();
    backButton_ = new QPushButton(QStringLiteral("Back"), this);
    sendToButton_ = new QPushButton(QStringLiteral("Send To…"), this);
    openInButton_ = new QPushButton(QStringLiteral("Open In…"), this);
    for (QPushButton* button : {backButton_, sendToButton_, openInButton_}) button->setAutoDefault(false);
    buttons->addWidget(backButton_);
    buttons->addStretch(1);
    buttons->addWidget(sendToButton_);
    buttons->addWidget(openInButton_);
    layout->addLayout(buttons);
    connect(backButton_, &QPushButton::clicked, this, [this] {
        if (delegate_) delegate_->shareControllerDidCancel();
    });
    connect(sendToButton_, &QPushButton::clicked, this, [this] { sendTo(); });
    connect(openInButton_, &QPushButton::clicked, this, [this] { openIn(); });
    // Comes last because it writes into the title label and measures the container made above.
    configurePreview();
}

// Defined here, where the activity types are complete: the header only declares them, and
// unique_ptr needs the full type to delete.
MVShareViewController::~MVShareViewController() = default;

// A URL that is not local, or a package without a readable thumbnail, gives a null image.
QImage MVShareViewController::getThumbnailForURL(const QUrl& documentURL) {
    if (!documentURL.isLocalFile()) return {};
    return QImage(QDir(documentURL.toLocalFile()).filePath(QStringLiteral("QuickLook/Thumbnail.png")));
}

QSizeF MVShareViewController::previewSize(QSizeF image, QSizeF container) {
    if (image.isEmpty() || container.isEmpty()) return {0, 0};
    // The tighter side sets the scale. A 400 by 100 picture in a 300 by 200 container has ratio 4
    // against 1.5, so the width decides: 300 / 400 = 0.75, giving 300 by 75.
    const double scale = std::min(99999.0, image.width() / image.height() > container.width() / container.height()
                                               ? container.width() / image.width()
                                               : container.height() / image.height());
    return image * scale;
}

void MVShareViewController::configurePreview() {
    if (!fileURL_.isValid()) return;
    // A preview handed to the constructor wins; the package is read only without one.
    if (thumbnail_.isNull()) thumbnail_ = getThumbnailForURL(documentURL_);
    // Only the last suffix is dropped: "a.b.png" gives "a.b".
    imageTitle_ = QFileInfo(documentURL_.toLocalFile()).completeBaseName();
    imageTitleLabel_->setText(imageTitle_);
    adjustPreviewConstraints();
}

void MVShareViewController::adjustPreviewConstraints() {
    const QSizeF size = previewSize(QSizeF(thumbnail_.size()), QSizeF(containerView_->size()));
    // Rounding can bring a very thin picture to nothing: 3000 by 1 in 300 by 200 becomes 300 by 0,
    // and then no pixmap is made.
    const QSize shown = size.toSize();
    // Magnified pixels stay sharp.
    if (!thumbnail_.isNull() && !shown.isEmpty())
        previewImageView_->setPixmap(
            QPixmap::fromImage(thumbnail_.scaled(shown, Qt::IgnoreAspectRatio, Qt::FastTransformation)));
    // The label is in no layout, so it is centred by hand. Without a picture its size is zero and
    // the checkerboard does not show.
    previewImageView_->setGeometry((containerView_->width() - shown.width()) / 2,
                                   (containerView_->height() - shown.height()) / 2, shown.width(), shown.height());
}

void MVShareViewController::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    adjustPreviewConstraints();
}

void MVShareViewController::sendTo() {
    // Replacing the activity destroys it and its dialog, so a second click while the dialog is up
    // must stop here.
    if (sendToActivity_ && sendToActivity_->documentPicker()) return;
    sendToActivity_ = std::make_unique<MVSendToActivity>(fileURL_, window());
    sendToActivity_->performActivity([this](bool completed, const QString& error) { activityDidFinish(completed, error); });
}

void MVShareViewController::openIn() {
    openInActivity_ = std::make_unique<MVOpenInActivity>(fileURL_, window());
    openInActivity_->performActivity([this](bool completed, const QString& error) { activityDidFinish(completed, error); });
}

void MVShareViewController::activityDidFinish(bool completed, const QString& error) {
    if (completed) {
        if (delegate_) delegate_->shareControllerDidExportFile();
        return;
    }
    // An abandoned activity leaves the page as it was; a failed one says why.
    if (error.isEmpty()) return;
    // A closed alert stays allocated until the next failure replaces it or the page goes, so the
    // pointer remains valid.
    if (alert_) alert_->deleteLater();
    alert_ = new QMessageBox(QMessageBox::Warning, QStringLiteral("Export"), error, QMessageBox::Ok, this);
    alert_->setWindowModality(Qt::WindowModal);
    alert_->open();
}
