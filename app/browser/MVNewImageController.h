#pragma once

#include "app/panels/features/MVFeatureController.h"
#include "engine/properties/KivUnit.h"
#include "platform/Error.h"

#include <QUrl>
#include <QVariantMap>

#include <memory>

class KivNewImage;
class Notification;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QSpinBox;

// The dialog in which the user sets up a new document: a size preset, width
// and height with their units, resolution, background and name. Its rows edit
// the parameters of a `KivNewImage`; it keeps the units and the preset in step
// with what is edited and caps a typed size at the device's pixel budget.
//
// "Create" checks the name in the folder the document will be made in, closes
// the dialog and makes the document there under "Opening new document...";
// once it is shown, the size, resolution and background become the new-image
// settings. A presenter that wants to make the document itself later calls
// `postponeCreatingNewImage` when told of the dismissal, then `createNewImage`.
class MVNewImageController : public MVFeatureController {
public:
    static const QString TooLargeTitle;        // "Image is too large"
    static const QString CreateErrorTitle;     // "Create Image Error"
    static const QString OpeningTitle;         // "Opening new document..."
    static const QString DocumentErrorTitle;   // "Document Error"
    static const QString DocumentErrorText;    // "Failed to open a new document."

    explicit MVNewImageController(QWidget* parent = nullptr);
    ~MVNewImageController() override;

    // Makes the dialog for `folder` over `presenting` and shows it; it deletes itself once closed.
    static MVNewImageController* presentInDirectory(const QUrl& folder, QWidget* presenting);

    const std::shared_ptr<KivNewImage>& newImage() const { return newImage_; }
    // The folder the document goes to; empty: the document controller's default folder.
    const QUrl& directoryURL() const { return directoryURL_; }
    void setDirectoryURL(const QUrl& url) { directoryURL_ = url; }
    // `directoryURL`, else the document controller's default folder: where the
    // name is checked and where the document is made.
    QUrl targetDirectoryURL() const;
    bool shouldPostponeCreatingNewImage() const { return shouldPostponeCreatingNewImage_; }
    void postponeCreatingNewImage() { shouldPostponeCreatingNewImage_ = true; }

    QString doneButtonTitle() const override { return QStringLiteral("Create"); }
    // Commits what is being typed, then closes when the name passes.
    void done() override;
    bool shouldDismissController() override;
    // A new parameter set, shown in the rows, named after a free untitled name.
    void configureFromProperties();
    // Both lengths back to pixels, then every parameter to its default.
    void resetAction();
    // Makes the document of the dialog's parameters in its folder.
    void createNewImage();
    // Autosaves as the settings ask, shows "Opening new document...", makes a
    // document of `parameters` (KivNewImage::dictFromProperties) in `folder`,
    // shows it and stores the new-image settings; a document that cannot be
    // made ends in "Document Error" and changes nothing.
    static void createNewImage(const QVariantMap& parameters, const QUrl& folder);

    // Why `name` cannot name a new document in `folder`: the platform's invalid
    // file name error (514) or file exists error (516); no error when it can.
    static Error nameError(const QString& name, const QUrl& folder);
    // Empty, a leading ".", or any of / \ : " * < > | ? carriage return, line feed or tab.
    static bool nameHasForbiddenCharacters(const QString& name);

    // The rows.
    QComboBox* presetField() const { return presetField_; }
    QDoubleSpinBox* widthField() const { return width_.value; }
    QComboBox* widthUnitField() const { return width_.unit; }
    QDoubleSpinBox* heightField() const { return height_.value; }
    QComboBox* heightUnitField() const { return height_.unit; }
    QSpinBox* resolutionField() const { return resolutionField_; }
    QComboBox* backgroundField() const { return backgroundField_; }
    QLineEdit* nameField() const { return nameField_; }
    QLabel* sizeInPixelLabel() const { return sizeInPixelLabel_; }
    QPushButton* resetButton() const { return resetButton_; }

protected:
    void configure() override;
    void didDismiss(bool success) override;

private:
    struct LengthField {
        QString key;
        QDoubleSpinBox* value = nullptr;
        QComboBox* unit = nullptr;
    };

    void buildRows();
    QWidget* buildLengthRow(LengthField& field);
    void propertyValueChanged(const Notification& notification);
    // Shows the length in `unit`, keeping what it measures.
    void changeUnit(const LengthField& field, KivUnit unit);
    // A typed size above the device's pixel budget: the side that changed shrinks to fit.
    void limitPixels(const QString& changedKey);
    void applyPreset(int preset);
    bool rulesHeld() const { return updatingFromPreset_ || holdingRules_; }
    void commitName();
    void refreshFields();
    void refreshLengthField(const LengthField& field);
    void presentErrorAlertController(const QUrl& url, const Error& error);

    std::shared_ptr<KivNewImage> newImage_;
    QUrl directoryURL_;
    bool updatingFromPreset_ = false;
    // Set while the units switch or everything is reset: no preset or pixel rules.
    bool holdingRules_ = false;
    bool shouldPostponeCreatingNewImage_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);

    QComboBox* presetField_ = nullptr;
    LengthField width_;
    LengthField height_;
    QSpinBox* resolutionField_ = nullptr;
    QComboBox* backgroundField_ = nullptr;
    QLineEdit* nameField_ = nullptr;
    QLabel* sizeInPixelLabel_ = nullptr;
    QPushButton* resetButton_ = nullptr;
};
