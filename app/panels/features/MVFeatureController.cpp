/*
 * Takes a feature's dialog from loading to dismissal. present loads the view once, which titles
 * the buttons and binds the feature's properties to the rows, and then opens the dialog. Done
 * commits typed text, asks shouldDismissController and processes the feature before it reaches
 * dismiss; Cancel goes there directly. dismiss closes the dialog and tells the delegate. The
 * feature has to be set before loading, because configure binds nothing without one.
 */
#include "app/panels/features/MVFeatureController.h"

#include "app/panels/features/MVFeatureControllerDelegate.h"
#include "app/panels/features/MVFeatureRows.h"
#include "engine/document/KivFeaturable.h"
#include "engine/properties/KivProperties.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The nearest bound views below `widget`: a bound view's own controls are its business.
void collectBindingViews(const QObject* widget, std::vector<KivBindingView*>& views) {
    for (QObject* child : widget->children()) {
        if (auto* view = dynamic_cast<KivBindingView*>(child)) {
            views.push_back(view);
        } else if (child->isWidgetType()) {
            collectBindingViews(child, views);
        }
    }
}

}  // namespace

MVFeatureController::MVFeatureController(QWidget* parent) : QDialog(parent) {
    auto* layout = new QVBoxLayout(this);
    rows_ = new QFormLayout();
    layout->addLayout(rows_);
    auto* buttons = new QDialogButtonBox(this);
    cancelButton_ = buttons->addButton(QDialogButtonBox::Cancel);
    doneButton_ = buttons->addButton(QDialogButtonBox::Ok);
    // Return is handled by the dialog itself, whichever control has the focus.
    for (QPushButton* button : {cancelButton_, doneButton_}) {
        // An auto-default button clicks itself when Return is pressed while it has the focus, so a
        // focused Cancel would close the dialog instead of running the feature.
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    layout->addWidget(buttons);
    connect(cancelButton_, &QPushButton::clicked, this, [this] { cancel(); });
    connect(doneButton_, &QPushButton::clicked, this, [this] { done(); });
}

MVFeatureController::~MVFeatureController() = default;

void MVFeatureController::loadViewIfNeeded() {
    if (loaded_) return;
    // Set before viewDidLoad, so a nested request to load returns at once and the rows are not
    // built twice.
    loaded_ = true;
    viewDidLoad();
}

void MVFeatureController::present() {
    loadViewIfNeeded();
    // Cleared at each showing, or a dialog presented again could no longer be dismissed.
    dismissed_ = false;
    open();
}

void MVFeatureController::viewDidLoad() {
    const QString title = doneButtonTitle();
    doneButton_->setText(title.isEmpty() ? QStringLiteral("Done") : title);
    cancelButton_->setText(QStringLiteral("Cancel"));
    configure();
}

MVFeatureRows& MVFeatureController::rows() {
    if (!rowControls_) rowControls_ = std::make_unique<MVFeatureRows>(rows_);
    return *rowControls_;
}

std::shared_ptr<KivProperties> MVFeatureController::boundProperties() const {
    return featurable_ ? featurable_->properties() : nullptr;
}

void MVFeatureController::configure() {
    const std::shared_ptr<KivProperties> properties = boundProperties();
    if (!properties) return;
    properties->configureView(*this);
    properties->configureObjectView(*this);
    // Rows that already exist are refreshed from this set; rows added later read it as they are
    // made, which is why subclasses call this method before adding theirs.
    rows().setProperties(properties);
}

std::vector<KivBindingView*> MVFeatureController::subviews() const {
    std::vector<KivBindingView*> views;
    collectBindingViews(this, views);
    return views;
}

void MVFeatureController::cancel() { dismiss(false); }

void MVFeatureController::done() {
    // What is being typed counts.
    if (rowControls_) rowControls_->commitTypedText();
    if (!shouldDismissController()) return;
    if (featurable_) featurable_->process();
    dismiss(true);
}

void MVFeatureController::dismiss(bool success) {
    // A second request while the first is reported (Escape on the way out) changes nothing.
    if (dismissed_) return;
    // Set before closing, because QDialog::done emits signals whose handlers may ask for dismissal
    // again.
    dismissed_ = true;
    QDialog::done(success ? QDialog::Accepted : QDialog::Rejected);
    // The delegate receives a reference to this dialog. With delete-on-close set, Qt defers the
    // deletion to the event loop, so the object still exists during the report.
    didDismiss(success);
}

void MVFeatureController::didDismiss(bool success) {
    if (const auto delegate = delegate_.lock())
        delegate->featureControllerDidDismiss(*this, success ? DismissedByDone : DismissedByCancel);
}

void MVFeatureController::keyPressEvent(QKeyEvent* event) {
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The Enter key of the keypad carries KeypadModifier, which is masked out here. Return with
    // Shift, Control or another modifier goes on to QDialog.
    if (isReturn && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        done();
        return;
    }
    QDialog::keyPressEvent(event);
}

// QDialog calls reject for Escape and for the window's close button; going through cancel makes
// both report to the delegate.
void MVFeatureController::reject() { cancel(); }
