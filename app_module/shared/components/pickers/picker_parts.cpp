/*
 * Supplies the common frame, opening and closing, and the small painted widgets of the picker
 * dialogs. openDialog() puts a dialog into a QiroModalRoute, and the dialog leaves it through
 * popRoute(), with a result or with none. A subclass of PickerDialogFrame builds its buttons with
 * makeCloseButton() and addCancelConfirm() and supplies confirm(), which the confirm button and
 * Enter both reach. The widgets look up their theme on each paint, so they keep no colours of
 * their own.
 */
#include "shared/components/pickers/picker_parts.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "common/async/clock.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/components/qiro_modal_route.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/paint_utils.h"
#include "shared/widgets/themed_label.h"

namespace qiro::app::picker {

// Takes over `dialog` even on failure: with a null context it is deleted and null is returned, so
// the caller must not use its pointer after that.
QiroModalRoute *openDialog(QWidget *context, QWidget *dialog, QWidget *focus) {
    QWidget *window = context ? context->window() : nullptr;
    if (!window) {
        delete dialog;
        return nullptr;
    }
    QiroModalOptions o;
    o.presentation = QiroModalPresentation::dialog;
    o.barrier = AppTheme::of(window).barrier;
    o.isDismissible = true;
    o.dialogMargin = 16;
    o.dialogVerticalMargin = kDialogVerticalMargin;
    // The side margins are added to the limit, 360 + 2 * 16 = 392, so the dialog itself can keep
    // its 360.
    o.dialogMaxWidth = kDialogWidth + 2 * o.dialogMargin;
    o.dialogMaxHeightFactor = 1.0;
    auto *route = new QiroModalRoute(window, dialog, o);
    // The dialog takes the focus first, so Enter reaches its keyPressEvent() even when no `focus`
    // widget is given.
    dialog->setFocus();
    if (focus) focus->setFocus(Qt::OtherFocusReason);
    return route;
}

// Gives 0 as long as no layout is set, so a subclass has to install one before its height means
// anything.
int PickerDialogFrame::heightForWidth(int w) const { return layout() ? layout()->totalHeightForWidth(w) : 0; }

QSize PickerDialogFrame::sizeHint() const { return {kDialogWidth, heightForWidth(kDialogWidth)}; }

void PickerDialogFrame::paintEvent(QPaintEvent *) { paintDialogSurface(this); }

// A focused child sees the key first. One that accepts Enter, such as PillButton, keeps it, and
// the dialog is then not confirmed.
void PickerDialogFrame::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        confirm();
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

// Does nothing for a dialog that is not inside a route.
void PickerDialogFrame::popRoute(const std::optional<QVariant> &result) {
    auto *route = QiroModalRoute::of(this);
    if (!route) return;
    if (result)
        route->pop(*result);
    else
        route->pop();
}

// The button is remembered for closeButton() but put into no layout; the caller places the
// returned pointer in its header.
AppIconButton *PickerDialogFrame::makeCloseButton(const QString &prefix) {
    close_ = new AppIconButton(AppIcon::close, 20, 36, roles::onSurfaceVariant, this);
    close_->setObjectName(prefix + QStringLiteral("_close"));
    close_->setAccessibleName(QStringLiteral("بستن"));
    connect(close_, &QAbstractButton::clicked, this, [this] { popRoute(std::nullopt); });
    return close_;
}

void PickerDialogFrame::addCancelConfirm(QHBoxLayout *row, const QString &prefix, int height, int minWidth) {
    cancel_ = new AppButton(QStringLiteral("انصراف"), AppButtonType::outline, AppIcon::none, this);
    cancel_->setObjectName(prefix + QStringLiteral("_cancel"));
    confirm_ = new AppButton(QStringLiteral("تایید"), AppButtonType::primary, AppIcon::none, this);
    confirm_->setObjectName(prefix + QStringLiteral("_confirm"));
    for (AppButton *b : {cancel_, confirm_}) {
        b->setHeight(height);
        b->setMinimumWidth(minWidth);
    }
    connect(cancel_, &QAbstractButton::clicked, this, [this] { popRoute(std::nullopt); });
    // The lambda calls the virtual confirm() at click time, so the subclass's version runs
    // although the connection is made here.
    connect(confirm_, &QAbstractButton::clicked, this, [this] { confirm(); });
    row->addWidget(cancel_);
    row->addWidget(confirm_);
}

QDateTime localNow(const common::Clock *clock) {
    return clock ? clock->now().toLocalTime() : QDateTime::currentDateTime();
}

// The width is a minimum: 7 gives "07", 12 gives "12" and 123 stays "123".
QString pad2(int value) { return QStringLiteral("%1").arg(value, 2, 10, QChar(u'0')); }

// Opens a QPainter on `dialog`, so it has to be called from that widget's own paintEvent().
void paintDialogSurface(QWidget *dialog) {
    const ThemeData &t = AppTheme::of(dialog);
    QPainter p(dialog);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(dialog->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
    p.fillPath(shape, t.dialogBackground);
    p.setPen(QPen(withOpacity(t.dividerColor, 0.5), 1));
    p.drawPath(shape);
}

SummaryBar::SummaryBar(AppIcon icon, QWidget *parent) : QWidget(parent), body_(new QWidget(this)) {
    auto *l = new QHBoxLayout(this);
    l->setContentsMargins(AppSpacing::insets(AppSpacing::md, AppSpacing::sm));
    l->setSpacing(AppSpacing::sm);
    // An empty placeholder: the layout reserves and mirrors its 20 x 20 place, and paintEvent()
    // reads its geometry and the icon number stored as a property.
    auto *glyph = new QWidget(this);
    glyph->setFixedSize(20, 20);
    glyph->setProperty("qiroIcon", int(icon));
    l->addWidget(glyph);
    l->addWidget(body_, 1);
    setMinimumHeight(44);
    // The icon is painted by the bar itself at the glyph's place.
    glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
    glyph->setObjectName(QStringLiteral("summary_icon"));
}

void SummaryBar::paintEvent(QPaintEvent *) {
    const ThemeData &t = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.fillPath(shape, withOpacity(t.colors.primary, 0.08));
    p.setPen(QPen(withOpacity(t.colors.primary, 0.18), 1));
    p.drawPath(shape);
    // findChild() searches the whole subtree, so widgets added under body() must not reuse this
    // object name.
    if (auto *glyph = findChild<QWidget *>(QStringLiteral("summary_icon")))
        AppIcons::paint(p, AppIcon(glyph->property("qiroIcon").toInt()), QRectF(glyph->geometry()), t.colors.primary,
                        layoutDirection() == Qt::RightToLeft);
}

WheelArea::WheelArea(QWidget *parent) : QWidget(parent) {
    // 200 high; a window too short for the whole dialog shrinks the wheels
    // (down to three rows) rather than letting the buttons cover them.
    setMinimumHeight(3 * 48);
    setMaximumHeight(200);
    // With the Maximum policy the hint of 200 is the upper bound and a layout may shrink the area
    // down to the minimum of 144.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

QSize WheelArea::sizeHint() const { return {kDialogWidth, 200}; }

void WheelArea::paintEvent(QPaintEvent *) {
    const ThemeData &t = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Centred on the current height: 200 puts the band at 76 to 124, and the smallest height, 144,
    // at 48 to 96, exactly the middle one of three rows.
    const QRectF band(0, height() / 2.0 - 24, width(), 48);
    QPainterPath shape;
    shape.addRoundedRect(band, 12, 12);
    p.fillPath(shape, withOpacity(t.colors.primary, 0.08));
    p.setPen(QPen(withOpacity(t.colors.primary, 0.5), 0.8));
    p.drawLine(QPointF(band.left() + 8, band.top()), QPointF(band.right() - 8, band.top()));
    p.drawLine(QPointF(band.left() + 8, band.bottom()), QPointF(band.right() - 8, band.bottom()));
}

PillButton::PillButton(AppIcon icon, QString label, std::function<void()> onTap, bool secondary, QWidget *parent)
    : QWidget(parent), icon_(icon), label_(std::move(label)), onTap_(std::move(onTap)), secondary_(secondary) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Reads the member, because the `label` parameter has already been moved from.
    setAccessibleName(label_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The constants cover the icon (16), its gap (4) and the padding (20). A text 50.6 wide gives 50 +
// 40 = 90; paintEvent() uses 39 of that around the text and leaves 51, so the fraction cut off by
// int() does not elide the label.
QSize PillButton::sizeHint() const { return {int(textWidth(label_, AppTypography::font(12, 600))) + 16 + 4 + 20, 30}; }

void PillButton::paintEvent(QPaintEvent *) {
    const ThemeData &t = AppTheme::of(this);
    const QColor accent = secondary_ ? t.colors.secondary : t.colors.primary;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(hasFocus() ? QPen(accent, 1.5) : Qt::NoPen);
    p.setBrush(withOpacity(accent, 0.14));
    // A radius of half the height makes both ends full half circles.
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF iconBox(rtl ? r.right() - 10 - 16 : r.left() + 10, r.center().y() - 8, 16, 16);
    // Mirroring flips just the direction the icon is drawn in; its place in the pill still follows
    // the layout direction.
    AppIcons::paint(p, icon_, iconBox, accent, mirrored_ ? !rtl : rtl);
    const QRectF textBox = rtl ? QRectF(r.left() + 8, r.top(), iconBox.left() - 4 - r.left() - 8, r.height())
                               : QRectF(iconBox.right() + 4, r.top(), r.right() - 8 - iconBox.right() - 4, r.height());
    drawElidedText(p, textBox, label_, AppTypography::font(12, 600), accent, Qt::AlignVCenter | Qt::AlignLeading, rtl);
}

void PillButton::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) tap();
}

void PillButton::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        tap();
        // Accepting the key keeps Enter from travelling up to PickerDialogFrame, which would
        // confirm the dialog as well.
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

} // namespace qiro::app::picker
