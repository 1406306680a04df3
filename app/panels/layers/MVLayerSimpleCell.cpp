/*
 * Keeps a row's state in members and derives its icons and geometry from them. A row class
 * registers its own views with setLeadingViews() and passes each change through applyUpdate(),
 * which stores the values, picks the icons and ends in layoutRow(). Layout also runs on a resize
 * and when the effects icon is shown. A click on the eye goes the other way: it changes the row
 * first, then reports through reportVisibleTapped().
 */
#include "app/panels/layers/MVLayerSimpleCell.h"

#include "app/panels/layers/MVLayerFxImageView.h"
#include "app/panels/layers/MVLayerImages.h"
#include "app/panels/layers/MVLayerLockImageView.h"
#include "foundation/UIImageAdditions.h"
#include "platform/Color.h"

#include <QPixmap>

namespace {

constexpr int kEyeWidth = 40;
constexpr int kSpacing = 4;

QIcon iconNamed(const QString& name) {
    const QImage image = MVLayerImages::imageNamed(name);
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

}  // namespace

MVLayerSimpleCell::MVLayerSimpleCell(QWidget* parent) : QWidget(parent) {
    setFixedHeight(RowHeight);
    title_ = new QLineEdit(this);
    title_->setReadOnly(true);
    title_->setFrame(false);
    // Clicks on the title fall through to the row instead of ending in the line edit.
    title_->setAttribute(Qt::WA_TransparentForMouseEvents);
    title_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: rgb(204, 204, 204); }"));
    visibleButton_ = new QToolButton(this);
    visibleButton_->setObjectName(QStringLiteral("visibleButton"));
    visibleButton_->setAutoRaise(true);
    visibleButton_->setIconSize(QSize(MVLayerImages::Side, MVLayerImages::Side));
    connect(visibleButton_, &QToolButton::clicked, this, [this] { visibleButtonAction(); });
    infoButton_ = new QToolButton(this);
    infoButton_->setObjectName(QStringLiteral("infoButton"));
    infoButton_->setAutoRaise(true);
    infoButton_->setText(QStringLiteral("i"));
    infoButton_->setToolTip(QStringLiteral("Layer Options"));
    infoButton_->setFixedSize(MVLayerImages::Side, MVLayerImages::Side);
    connect(infoButton_, &QToolButton::clicked, this, [this] {
        if (infoHandler_) infoHandler_(*this);
    });
    fxView_ = new MVLayerFxImageView(this);
    fxView_->fxImage()->setPixmap(QPixmap::fromImage(MVLayerImages::imageNamed(QStringLiteral("LayerFx"))));
    fxView_->hide();
    lockView_ = new MVLayerLockImageView(this);
    // Only the icon inside is hidden; the lock view keeps its width, which layoutRow() reserves
    // whether or not there is a lock.
    lockView_->lockImage()->hide();
    setImageVisibleButton();
}

void MVLayerSimpleCell::updateLayoutWithTitle(const std::optional<QString>&, std::int64_t, bool, int, std::int64_t) {}
void MVLayerSimpleCell::updateLayoutWithTitle(const std::optional<QString>&, std::int64_t, bool, int, std::int64_t,
                                              int) {}
void MVLayerSimpleCell::updateLayoutWithTitle(const std::optional<QString>&, std::int64_t, bool, int, bool) {}

void MVLayerSimpleCell::setLeadingViews(std::initializer_list<QWidget*> views) {
    leading_.assign(views.begin(), views.end());
    layoutRow();
}

void MVLayerSimpleCell::applyUpdate(const std::optional<QString>& title, std::int64_t level, int levelBase,
                                    bool visible, int effect, std::optional<std::int64_t> lock,
                                    double enabledWhite) {
    isVisible_ = visible;
    setImageVisibleButton();
    // The lock comes before the effect because updateEffectImage() places its icon by lockType_.
    // Without a lock value the previous lock, its icon and the effects icon's offset all stay.
    if (lock) {
        lockType_ = *lock;
        updateLockImage();
    }
    effect_ = effect;
    updateEffectImage(enabledWhite, lock.has_value());
    if (title) title_->setText(*title);
    // At level 2 with a base of 10 the row starts at 21 * 2 + 10 = 52.
    leftMargin_ = static_cast<int>(21 * level + levelBase);
    // Needed even if updateEffectImage() has laid the row out: it did so with the old margin, and
    // it skips the layout when it hides the icon.
    layoutRow();
}

// LockNone, an unknown code and a picture that cannot be found all end in a hidden icon.
void MVLayerSimpleCell::updateLockImage() {
    QString name;
    switch (lockType_) {
    case LockAll: name = QStringLiteral("LayerLockAll"); break;
    case LockPosition: name = QStringLiteral("LayerLockPosition"); break;
    case LockTransparency: name = QStringLiteral("LayerLockTransparency"); break;
    default: break;
    }
    const QImage image = name.isEmpty() ? QImage() : MVLayerImages::imageNamed(name);
    if (image.isNull()) {
        lockView_->lockImage()->hide();
        return;
    }
    lockView_->lockImage()->setPixmap(
        QPixmap::fromImage(imageWithTintColor(image, Color::colorWithWhite(0.8, 1.0))));
    lockView_->lockImage()->show();
}

void MVLayerSimpleCell::updateEffectImage(double enabledWhite, bool placeByLock) {
    if (effect_ == EffectNone) {
        fxView_->hide();
        return;
    }
    // Any other code leaves the icon as it was.
    if (effect_ != EffectEnabled && effect_ != EffectsOff) return;
    const Color tint = effect_ == EffectEnabled ? Color::colorWithWhite(enabledWhite, 1.0) : Color::blackColor();
    fxView_->fxImage()->setPixmap(
        QPixmap::fromImage(imageWithTintColor(MVLayerImages::imageNamed(QStringLiteral("LayerFx")), tint)));
    // layoutRow() takes 11 off again, so 11 puts the icon at the lock's own x. With a lock view 20
    // wide the offset is -14 and the icon starts 25 points left of the lock.
    if (placeByLock) fxViewOriginX_ = lockType_ == LockNone ? 11 : 6 - lockView_->width();
    fxView_->show();
    layoutRow();
}

void MVLayerSimpleCell::setImageVisibleButton() {
    visibleButton_->setIcon(iconNamed(isVisible_ ? QStringLiteral("LayerVisibleOn") : QStringLiteral("LayerVisibleOff")));
}

// The flip holds until the next applyUpdate(), which overwrites it with the caller's value.
void MVLayerSimpleCell::visibleButtonAction() {
    isVisible_ = !isVisible_;
    setImageVisibleButton();
    reportVisibleTapped();
}

void MVLayerSimpleCell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutRow();
}

// Places the right side from the right edge inwards and the left side from the indent outwards;
// the title gets what is left between them.
void MVLayerSimpleCell::layoutRow() {
    const int h = height();
    visibleButton_->setGeometry(width() - kEyeWidth, 0, kEyeWidth, h);
    infoButton_->move(visibleButton_->x() - infoButton_->width(), (h - infoButton_->height()) / 2);
    const int lockX = infoButton_->x() - kSpacing - lockView_->width();
    lockView_->move(lockX, (h - lockView_->height()) / 2);
    // In the lock's slot without a lock; left of it, `fxViewOriginX` being 6 minus its width, with one.
    const int fxX = lockX + fxViewOriginX_ - 11;
    fxView_->move(fxX, (h - fxView_->height()) / 2);
    int x = leftMargin_;
    // With a margin of 21 and views 16 and 44 wide, they start at 21 and 41 and the title at 89. A
    // hidden view still takes its room.
    for (QWidget* view : leading_) {
        view->move(x, (h - view->height()) / 2);
        x += view->width() + kSpacing;
    }
    // isVisibleTo() asks whether the icon would show along with the row, so the answer is right
    // even before the row itself is on screen.
    const int titleRight = (fxView_->isVisibleTo(this) ? fxX : lockX) - kSpacing;
    // A deep indent can push x past the right limit; the width then stops at 0 instead of going
    // negative.
    title_->setGeometry(x, 0, std::max(0, titleRight - x), h);
}
