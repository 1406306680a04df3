#pragma once

#include <QImage>
#include <QSizeF>
#include <QUrl>
#include <QWidget>

#include <memory>

class MVOpenInActivity;
class MVSendToActivity;
class MVShareViewControllerDelegate;
class QLabel;
class QMessageBox;
class QPushButton;

// The export screen's second page: a preview and the title of the exported
// document, and two ways to hand the file on: "Send To" copies it where the
// user picks, "Open In" gives it to the desktop's opener. "Back" returns to
// the formats.
class MVShareViewController : public QWidget {
public:
    // `preview`, the picture the file holds, is shown; without one the package's thumbnail.
    MVShareViewController(MVShareViewControllerDelegate* delegate, const QUrl& documentURL, const QUrl& fileURL,
                          QWidget* parent = nullptr, const QImage& preview = QImage());
    ~MVShareViewController() override;

    const QUrl& fileURL() const { return fileURL_; }
    const QString& imageTitle() const { return imageTitle_; }
    // The picture the preview shows, at its own size.
    const QImage& previewImage() const { return thumbnail_; }
    QLabel* imageTitleLabel() const { return imageTitleLabel_; }
    QLabel* previewImageView() const { return previewImageView_; }
    QPushButton* sendToButton() const { return sendToButton_; }
    QPushButton* openInButton() const { return openInButton_; }
    QPushButton* backButton() const { return backButton_; }
    MVSendToActivity* sendToActivity() const { return sendToActivity_.get(); }
    QMessageBox* alert() const { return alert_; }

    // The package's "QuickLook/Thumbnail.png"; null without one.
    static QImage getThumbnailForURL(const QUrl& documentURL);
    // `image` fitted into `container`, enlarged or reduced (the scale at most 99999); empty without an image.
    static QSizeF previewSize(QSizeF image, QSizeF container);

    void sendTo();
    void openIn();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void configurePreview();
    void adjustPreviewConstraints();
    void activityDidFinish(bool completed, const QString& error);

    MVShareViewControllerDelegate* delegate_ = nullptr;
    QUrl documentURL_;
    QUrl fileURL_;
    QString imageTitle_;
    QImage thumbnail_;
    QLabel* imageTitleLabel_ = nullptr;
    QWidget* containerView_ = nullptr;
    QLabel* previewImageView_ = nullptr;
    QPushButton* sendToButton_ = nullptr;
    QPushButton* openInButton_ = nullptr;
    QPushButton* backButton_ = nullptr;
    QMessageBox* alert_ = nullptr;
    std::unique_ptr<MVSendToActivity> sendToActivity_;
    std::unique_ptr<MVOpenInActivity> openInActivity_;
};
