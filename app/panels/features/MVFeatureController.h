#pragma once

#include "engine/properties/KivBindingView.h"

#include <QDialog>

#include <memory>

class KivFeaturable;
class KivProperties;
class MVFeatureControllerDelegate;
class MVFeatureRows;
class QFormLayout;
class QPushButton;

// The dialog of a feature: the feature's settings in rows, with Cancel and a
// Done button (titled by `doneButtonTitle`). Done, or Return anywhere in the
// dialog, runs the feature's `process` and closes the dialog when
// `shouldDismissController` agrees; Cancel, Escape and the window's close
// button close it without. Either way the delegate learns how it went once the
// dialog is gone.
//
// It is window-modal over the window that presents it: the program's event
// loop goes on and nothing waits for it. The rows are built the first time the
// dialog is loaded (`loadViewIfNeeded`, which `present` calls).
class MVFeatureController : public QDialog, public KivBindingView {
public:
    static constexpr unsigned DismissedByCancel = 0;
    static constexpr unsigned DismissedByDone = 1;

    explicit MVFeatureController(QWidget* parent = nullptr);
    ~MVFeatureController() override;

    std::shared_ptr<KivFeaturable> featurable() const { return featurable_; }
    void setFeaturable(std::shared_ptr<KivFeaturable> featurable) { featurable_ = std::move(featurable); }
    std::shared_ptr<MVFeatureControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::weak_ptr<MVFeatureControllerDelegate>& delegate) { delegate_ = delegate; }

    // Builds the buttons and calls `viewDidLoad` once.
    void loadViewIfNeeded();
    // Loads the dialog and shows it window-modal over its parent.
    void present();

    // The rows' layout, below which the buttons sit.
    QFormLayout* rowsLayout() const { return rows_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    QPushButton* doneButton() const { return doneButton_; }
    // The bound controls of the rows; made on first use.
    MVFeatureRows& rows();

    // Empty: the button reads "Done".
    virtual QString doneButtonTitle() const { return {}; }
    virtual bool shouldDismissController() { return true; }
    using QDialog::done;
    virtual void cancel();
    virtual void done();
    // Closes the dialog and then reports `success` (`didDismiss`).
    void dismiss(bool success);

    // KivBindingView: the controls of the rows that a property set binds.
    std::vector<KivBindingView*> subviews() const override;

protected:
    // Titles the buttons, then `configure`.
    virtual void viewDidLoad();
    // Binds the edited properties to the controls of the rows.
    virtual void configure();
    // The property set the dialog edits: the feature's own.
    virtual std::shared_ptr<KivProperties> boundProperties() const;
    virtual void didDismiss(bool success);

    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

private:
    std::shared_ptr<KivFeaturable> featurable_;
    std::weak_ptr<MVFeatureControllerDelegate> delegate_;
    QFormLayout* rows_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* doneButton_ = nullptr;
    std::unique_ptr<MVFeatureRows> rowControls_;
    bool loaded_ = false;
    bool dismissed_ = false;
};
