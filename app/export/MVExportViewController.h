#pragma once

#include "app/export/MVShareViewControllerDelegate.h"

#include <QDialog>
#include <QByteArray>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

class KivExportImage;
class KivImage3;
class MVDocument;
class MVExportViewControllerDelegate;
class MVFormatCollectionCell;
class MVNumericField;
class MVShareViewController;
class MVSlider;
class MainTimer;
class Notification;
class QImage;
class QLabel;
class QListWidget;
class QMessageBox;
class QPushButton;
class QStackedWidget;

// The export screen: a window-modal dialog whose first page lists the formats
// as tiles. Choosing one writes the document in that format into a private
// "Export" folder and shows the file's size (and, for JPEG, the quality); "Next"
// moves on to the share step. The folder goes with the screen.
//
// A write that fails shows an alert with the reason and leaves the list as it
// was before the choice: nothing is offered to share. Delays run on MainTimer.
class MVExportViewController : public QDialog, public MVShareViewControllerDelegate {
public:
    enum Format { PNG = 0, JPEG = 1, TIFF = 2, Native = 3, PSD = 4, PDF = 5 };

    explicit MVExportViewController(const QUrl& documentURL, QWidget* parent = nullptr);
    ~MVExportViewController() override;

    void setDelegate(std::weak_ptr<MVExportViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }
    const QUrl& documentURL() const { return documentURL_; }
    const std::shared_ptr<MVDocument>& exportDocument() const { return exportDocument_; }
    const QStringList& formatArray() const { return formatArray_; }
    int formatType() const { return formatType_; }
    const QUrl& fileURL() const { return fileURL_; }
    const QUrl& uniqueTemporaryDirectory() const { return uniqueTemporaryDirectory_; }
    KivExportImage& exportImage() const { return *exportImage_; }
    // The extension of the chosen format; empty with none.
    QString fileExtension() const;

    QListWidget* formatCollectionView() const { return formatCollectionView_; }
    MVFormatCollectionCell* cellForFormat(int format) const;
    QPushButton* doneButton() const { return doneButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    QWidget* jpegSettingsContainerView() const { return jpegSettingsContainerView_; }
    QLabel* sizeLabel() const { return sizeLabel_; }
    QLabel* sizeTitleLabel() const { return sizeTitleLabel_; }
    MVSlider* qualitySlider() const { return qualitySlider_; }
    MVNumericField* qualityField() const { return qualityField_; }
    MVShareViewController* shareViewController() const { return shareViewController_; }
    QMessageBox* alert() const { return alert_; }

    // Choosing a tile (what a click on it does).
    void selectFormat(int format);
    // "Next": the share step for the file.
    void next();
    void cancel();

    void shareControllerDidExportFile() override;
    void shareControllerDidCancel() override;

private:
    using FileCompletion = std::function<void(const QUrl& url, const QString& error)>;

    void initExportCollectionContents();
    void openDocumentIfClosed(const std::function<void(std::shared_ptr<MVDocument>)>& completion);
    void prepareDocumentToExport(bool update, const FileCompletion& completion);
    void prepareImageWithDocumentURL(bool update, const FileCompletion& completion);
    std::shared_ptr<KivImage3> exportKivImage() const;
    // The full-size composite, stating the document's resolution.
    static QImage compositeToWrite(KivImage3& image);
    // The picture the chosen format's file holds, at most a preview's size,
    // for the share step: every format holds the composite (flattened or in
    // its layers), a JPEG over white.
    QImage previewOfFile() const;
    [[nodiscard]] QString writeImage(const QUrl& target);
    [[nodiscard]] static QByteArray withImageProperties(const KivImage3& image, const QByteArray& data);
    QUrl createExportSubdirectory() const;
    void updateFileToExport();
    void showHideNextButton(bool show);
    void showFailure(const QString& reason);
    void clean();

    QUrl documentURL_;
    std::shared_ptr<MVDocument> exportDocument_;
    bool openedHere_ = false;
    std::weak_ptr<MVExportViewControllerDelegate> delegate_;
    QStringList formatArray_;
    int formatType_ = -1;
    std::unique_ptr<KivExportImage> exportImage_;
    QUrl fileURL_;
    QUrl uniqueTemporaryDirectory_;
    std::shared_ptr<MainTimer> pending_;
    // Ends the callbacks that outlive the screen.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    QStackedWidget* pages_ = nullptr;
    QListWidget* formatCollectionView_ = nullptr;
    QPushButton* doneButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QWidget* jpegSettingsContainerView_ = nullptr;
    QLabel* sizeTitleLabel_ = nullptr;
    QLabel* sizeLabel_ = nullptr;
    MVNumericField* qualityField_ = nullptr;
    MVSlider* qualitySlider_ = nullptr;
    MVShareViewController* shareViewController_ = nullptr;
    QMessageBox* alert_ = nullptr;
};
