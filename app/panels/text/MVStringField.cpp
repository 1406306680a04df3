/*
 * Keeps a line edit and a named string object in step. Binding shows the object's string and
 * registers two observers, and either of them makes the field read the string again. In the other
 * direction, focus starts an edit, and Return or a lasting loss of focus ends it through
 * endEditing, which writes the text back. The editing flag makes that write happen once for each
 * edit.
 */
#include "app/panels/text/MVStringField.h"

#include "app/controls/MVControlStyle.h"
#include "engine/properties/KivPresetItem.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivStringObject.h"
#include "foundation/KivObserver.h"
#include "platform/Notification.h"

#include <QAction>
#include <QFocusEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QtMath>

namespace {

// Posted by a property set's owner, the set as sender, when one of its named objects changed.
const QString kObjectDidChange = QStringLiteral("KivPropertiesObjectDidChange");

// A 14-point disc with an × cut out of it, drawn at the screen's scale.
QIcon clearIcon(double devicePixelRatio) {
    constexpr double side = 14;
    // Rounded up so that a fractional scale does not crop the disc: at 1.25 the side is 17.5 and
    // becomes 18 pixels.
    QPixmap pixmap(qCeil(side * devicePixelRatio), qCeil(side * devicePixelRatio));
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainterPath path;
    // Under this rule a point inside both the disc and the cross is covered twice and stays empty,
    // which cuts the cross out.
    path.setFillRule(Qt::OddEvenFill);
    path.addEllipse(QRectF(0, 0, side, side));
    // A plus with arms of 4 from the centre, 1.5 thick, turned by 45°.
    QPainterPath cross;
    cross.addRoundedRect(QRectF(-4, -0.75, 8, 1.5), 0.75, 0.75);
    cross.addRoundedRect(QRectF(-0.75, -4, 1.5, 8), 0.75, 0.75);
    // Merges the two bars into one outline. Left apart, their overlap in the middle would be
    // covered three times with the disc and be filled again.
    cross = cross.simplified();
    QTransform turn;
    // Transforms set later act on the points first: the cross turns about its own centre at the
    // origin and then moves to the disc's centre at (7, 7).
    turn.translate(side / 2, side / 2);
    turn.rotate(45);
    path.addPath(turn.map(cross));
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, MVControlStyle::white(0.8, 0.5));
    painter.end();
    return QIcon(pixmap);
}

}  // namespace

MVStringField::MVStringField(QWidget* parent) : QLineEdit(parent) {
    setFont(MVControlStyle::lightFont(14));
    setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 4px; }")
                      .arg(MVControlStyle::white(0.15).name(), MVControlStyle::white(0.8).name(),
                           MVControlStyle::white(0.4).name()));
    clearAction_ = addAction(clearIcon(devicePixelRatioF()), QLineEdit::TrailingPosition);
    clearAction_->setObjectName(QStringLiteral("clearButton"));
    clearAction_->setVisible(false);
    QObject::connect(clearAction_, &QAction::triggered, this, [this] { doClear(); });
}

MVStringField::~MVStringField() = default;

void MVStringField::configureFromProperty(const KivObjectBinding& binding) {
    // With a null set the field keeps the text it shows, as updateTitle and updateString both
    // return early.
    properties_ = binding.properties;
    objectName_ = binding.objectName;
    updateTitle();
    // Replacing the observers drops the earlier registrations: binding again never doubles them.
    presetItemObserver_.reset();
    objectObserver_.reset();
    presetItemObserver_ =
        KivObserver::observeNotification(KivPresetItem::DidChangeNotification, this, &MVStringField::presetItemChanged);
    objectObserver_ = KivObserver::observeNotification(kObjectDidChange, this, &MVStringField::objectValueChanged);
}

void MVStringField::updateTitle() {
    if (!properties_) return;
    // A missing object, or one that is not a string object, shows as an empty field.
    const auto string = std::dynamic_pointer_cast<KivStringObject>(properties_->objectNamed(objectName_));
    setText(string ? string->string : QString());
}

void MVStringField::updateString() {
    if (!properties_) return;
    // A new object takes the name and the old one is not altered, so others sharing the old object
    // still see its string.
    properties_->setObject(std::make_shared<KivStringObject>(text()), objectName_);
}

void MVStringField::doClear() { clear(); }

void MVStringField::presetItemChanged(const Notification& notification) {
    const QVariantMap payload = notification.object().toMap();
    // Preset changes are matched by kind and object name only. The string is then read from this
    // field's own set, whichever item sent the notification.
    if (payload.value(QStringLiteral("change")).toInt() == KivPresetItem::ObjectChange &&
        payload.value(QStringLiteral("key")).toString() == objectName_)
        updateTitle();
}

void MVStringField::objectValueChanged(const Notification& notification) {
    // Matched by the sending set alone, so a change to another named object of the same set also
    // causes a re-read.
    if (properties_ && notification.sender() == properties_.get()) updateTitle();
}

void MVStringField::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    editing_ = true;
    clearAction_->setVisible(true);
}

void MVStringField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // A context menu or another window taking the focus for a moment does not end the editing.
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason) return;
    endEditing();
}

void MVStringField::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        // Ends the edit before giving up the focus: the focus-out event that follows finds the
        // flag down and does not write a second time.
        endEditing();
        clearFocus();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void MVStringField::endEditing() {
    if (!editing_) return;
    // Lowered before the write, so anything that reacts to the new object already sees isEditing()
    // as false.
    editing_ = false;
    clearAction_->setVisible(false);
    updateString();
}
