#pragma once

#include "app/panels/features/MVFeatureController.h"

#include "engine/properties/KivUnit.h"

#include <memory>

class Notification;
class QLabel;

// What the two resize dialogs share: the width and height rows, the unit
// they are shown in (the Units row or the keyboard unit switch both), the
// size in pixels, and the request to keep a length so that the image stays
// within the storage's pixel budget. Their Done button reads "Resize".
class MVResizeController : public MVFeatureController {
public:
    explicit MVResizeController(QWidget* parent = nullptr);
    ~MVResizeController() override;

    QString doneButtonTitle() const override { return QStringLiteral("Resize"); }
    QLabel* sizeInPixelLabel() const { return sizeInPixelLabel_; }

protected:
    void configure() override;
    // Adds the dialog's own rows; the width and height rows come first.
    virtual void addRows() = 0;
    // A value of the feature changed (not the ones the unit switch concerns).
    virtual void lengthChanged(const QString& key) = 0;

    // The largest width × height the storage allows (0: no limit).
    static double maxImagePixels();
    // Sets a length given in pixels, shown in its own unit; with `roundDown`
    // no more than the pixels given are kept.
    void setLengthInPixels(const QString& key, double pixels, bool roundDown);

private:
    void propertyValueChanged(const Notification& notification);
    void changeUnit(int unit);
    void refreshSizeInPixel();

    QLabel* sizeInPixelLabel_ = nullptr;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // lifetime of the registration
};
