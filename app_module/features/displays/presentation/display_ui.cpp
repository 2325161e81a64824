#include "features/displays/presentation/display_ui.h"

#include "core/theme/app_spacing.h"
#include "shared/widgets/page_states.h"

#include "core/theme/app_typography.h"
#include "shared/components/app_switch.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/utils/clear_layout.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_skeleton.h"
#include "shared/widgets/paint_utils.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace qiro::app::displays {

ThemedLabel *displayLabel(const QString &text, const QFont &font, ThemedLabel::ColorRole role) {
    auto *l = new ThemedLabel(text, font, std::move(role));
    l->setWordWrap(true);
    return l;
}

// The search starts at the widget itself and stops at the nearest sheet; a null widget gives null.
QiroBottomSheet *displaySheetOf(QWidget *widget) {
    for (QObject *o = widget; o; o = o->parent())
        if (auto *sheet = qobject_cast<QiroBottomSheet *>(o)) return sheet;
    return nullptr;
}

AppCard *displaySectionCard(const QString &title, AppIcon icon, QWidget *trailing) {
    auto *card = new AppCard(nullptr, QMargins(14, 12, 14, 12));
    auto *row = new QHBoxLayout;
    row->setSpacing(AppSpacing::sm);
    auto *glyph = new QLabel;
    // The pixmap has its colour baked in, so it is drawn anew whenever this callback runs with a
    // theme.
    followThemeOf(glyph, [glyph, icon](const ThemeData &t) {
        glyph->setPixmap(AppIcons::icon(icon, 18, t.hues.orange).pixmap(18, 18));
    });
    row->addWidget(glyph);
    row->addWidget(displayLabel(title, AppTypography::font(14, 700)), 1);
    if (trailing) row->addWidget(trailing);
    card->contentLayout()->setSpacing(AppSpacing::m);
    card->contentLayout()->addLayout(row);
    return card;
}

AppStatusChip *displayConnectionChip(const QString &status, bool neutralOffline) {
    if (status == QLatin1String("online"))
        return new AppStatusChip(QStringLiteral("آنلاین"), AppStatusChipType::success);
    if (status == QLatin1String("disabled"))
        return new AppStatusChip(QStringLiteral("غیرفعال"), AppStatusChipType::error);
    // Any status but those two, an unknown one included, reads as offline.
    return new AppStatusChip(QStringLiteral("آفلاین"),
                             neutralOffline ? AppStatusChipType::neutral : AppStatusChipType::neutral);
}

AppStatusChip *displaySetupChip(const QString &status) {
    if (status == QLatin1String("complete"))
        return new AppStatusChip(QStringLiteral("تنظیمات کامل"), AppStatusChipType::success);
    if (status == QLatin1String("incomplete"))
        return new AppStatusChip(QStringLiteral("نیازمند تنظیمات"), AppStatusChipType::warning);
    // An unknown status is shown as its raw text rather than hidden.
    return new AppStatusChip(status, AppStatusChipType::neutral);
}

namespace {

class DisplayDivider : public QWidget {
public:
    DisplayDivider() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter(this).fillRect(rect(), t.dividerColor.isValid() ? t.dividerColor : t.colors.outlineVariant);
    }
};

// A title that breaks its text afresh for the width it is given. Its height comes from the same
// lines() the painting uses, so the two agree.
class TwoLineTitle : public QWidget {
public:
    TwoLineTitle(QString text, QFont font) : text_(std::move(text)), font_(std::move(font)) {
        QSizePolicy sp(QSizePolicy::Expanding, QSizePolicy::Preferred);
        sp.setHeightForWidth(true);
        setSizePolicy(sp);
        setFont(font_);
    }
    QString text() const { return text_; }
    bool hasHeightForWidth() const override { return true; }
    // With a line spacing of 18, a title that breaks into two lines asks for 36.
    int heightForWidth(int w) const override { return lines(w).size() * QFontMetrics(font_).lineSpacing(); }
    QSize sizeHint() const override {
        return {QFontMetrics(font_).horizontalAdvance(text_), QFontMetrics(font_).lineSpacing()};
    }
    QSize minimumSizeHint() const override { return {40, QFontMetrics(font_).lineSpacing()}; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setFont(font_);
        p.setPen(AppTheme::of(this).colors.onSurface);
        const int h = QFontMetrics(font_).lineSpacing();
        const QStringList shown = lines(width());
        // AlignLeading without AlignAbsolute follows the widget's direction, so the lines start at
        // the right in a right-to-left page.
        for (int i = 0; i < shown.size(); ++i)
            p.drawText(QRect(0, i * h, width(), h), Qt::AlignVCenter | Qt::AlignLeading, shown[i]);
    }

private:
    // The text broken for a width: at most two lines, the second elided.
    QStringList lines(int width) const {
        // Before the first layout the width can be 0; the unbroken text then counts as one line.
        if (width <= 0) return {text_};
        const QStringList out = wrappedLines(text_, font_, width, 2);
        // An empty title still keeps one blank line, so its height is not 0.
        return out.isEmpty() ? QStringList{QString()} : out;
    }
    QString text_;
    QFont font_;
};

} // namespace

namespace {
// A child of the card it styles, so it dies with the card and card_ needs no guard.
class CardRestyler : public QObject {
public:
    CardRestyler(AppCard *card, std::function<void(AppCard *, const ThemeData &)> style)
        : QObject(card), card_(card), style_(std::move(style)) {
        card->installEventFilter(this);
        // Styled once here, so the card has its colours before any event arrives.
        style_(card_, AppTheme::of(card_));
    }

protected:
    bool eventFilter(QObject *o, QEvent *e) override {
        // A card is often built without a parent, so the theme is looked up again when it gains
        // one, not only when it is shown or its palette changes.
        if (o == card_ &&
            (e->type() == QEvent::Show || e->type() == QEvent::PaletteChange || e->type() == QEvent::ParentChange))
            style_(card_, AppTheme::of(card_));
        return false;
    }

private:
    AppCard *card_;
    std::function<void(AppCard *, const ThemeData &)> style_;
};
} // namespace

void displayRestyle(AppCard *card, std::function<void(AppCard *, const ThemeData &)> style) {
    // Use it once per card: Qt runs the filter installed last first, so with two the earlier style
    // would have the final word after an event.
    new CardRestyler(card, std::move(style));
}

QWidget *displayDivider() { return new DisplayDivider; }

DisplayWrap::DisplayWrap(int spacing, QWidget *parent) : QWidget(parent), spacing_(spacing) {
    QSizePolicy sp(QSizePolicy::Expanding, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

void DisplayWrap::addWidget(QWidget *child) {
    child->setParent(this);
    children_ << child;
    // setParent hides a widget, so the child must be shown again.
    child->show();
    updateGeometry();
}

// The hint is a single row, with a spacing after the last child too: children of 50 and 60 with
// spacing 6 give 122.
QSize DisplayWrap::sizeHint() const {
    int w = 0;
    for (const QWidget *c : children_)
        w += c->sizeHint().width() + spacing_;
    return {w, heightForWidth(std::max(w, 1))};
}

// The widest child sets the minimum; the height is 0 because the real one depends on the width.
QSize DisplayWrap::minimumSizeHint() const {
    int w = 0;
    for (const QWidget *c : children_)
        w = std::max(w, c->sizeHint().width());
    return {w, 0};
}

// Walks the children once and returns the height; only with `place` does it move them, so
// heightForWidth and resizeEvent cannot disagree. At width 200 and spacing 6, children of 80x24,
// 90x24 and 70x20 put the third on a new row at y 30, for a height of 50.
int DisplayWrap::arrange(int width, bool place) const {
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    int x = 0, y = 0, rowH = 0;
    for (QWidget *c : children_) {
        const QSize s = c->sizeHint();
        // Without the x > 0 test a child wider than the row would first leave an empty row above
        // itself.
        if (x > 0 && x + s.width() > width) {
            x = 0;
            y += rowH + spacing_;
            rowH = 0;
        }
        // Right to left, x counts from the right edge: width 200, x 86 and a child of 90 give a
        // left edge of 24.
        if (place) c->setGeometry(rtl ? width - x - s.width() : x, y, std::min(s.width(), width), s.height());
        x += s.width() + spacing_;
        rowH = std::max(rowH, s.height());
    }
    return y + rowH;
}

QWidget *displayTwoLineTitle(const QString &text, const QFont &font) { return new TwoLineTitle(text, font); }

ThemedLabel *displayCodeLabel(const QString &text, ThemedLabel::ColorRole role) {
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(13);
    mono.setBold(true);
    auto *l = new ThemedLabel(text, mono, std::move(role));
    l->setWordWrap(false);
    l->setElide(true);
    l->setLayoutDirection(Qt::LeftToRight);
    // AlignAbsolute holds the text at the left even on a right-to-left page.
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter | Qt::AlignAbsolute);
    return l;
}

DisplayCheckRow::DisplayCheckRow(AppIcon icon, QString title, bool checked, QWidget *parent)
    : QWidget(parent), icon_(icon), title_(std::move(title)), checked_(checked) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void DisplayCheckRow::setNote(const QString &note, ColorRole color) {
    note_ = note;
    noteColor_ = std::move(color);
    // The first note raises the height hint from 44 to 54, so the layout must ask again.
    updateGeometry();
    update();
}

QColor DisplayCheckRow::noteColour() const { return noteColor_ ? noteColor_(AppTheme::of(this)) : QColor(); }

// Calls no callback; onToggled_ runs for a tap only.
void DisplayCheckRow::setChecked(bool checked) {
    checked_ = checked;
    update();
}

QSize DisplayCheckRow::sizeHint() const { return {320, note_.isEmpty() ? 44 : 54}; }

void DisplayCheckRow::paintEvent(QPaintEvent *) {
    const ThemeData &t = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half of the 1.5 pen, or the outline would be cut at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    p.setPen(checked_ ? QPen(t.colors.primary, 1.5)
                      : QPen(t.dividerColor.isValid() ? t.dividerColor : t.colors.outlineVariant, 1));
    p.setBrush(checked_ ? withOpacity(t.colors.primary, 0.06) : Qt::transparent);
    p.drawRoundedRect(box, 10, 10);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const qreal cy = height() / 2.0;
    // At width 320 the icon starts at 12, or at 290 right to left, and the check box takes the
    // other end.
    const QRectF icon(rtl ? width() - 12 - 18 : 12, cy - 9, 18, 18);
    AppIcons::paint(p, icon_, icon, checked_ ? t.colors.primary : t.colors.onSurfaceVariant, rtl);
    // The check box at the far end.
    const QRectF check(rtl ? 12 : width() - 12 - 18, cy - 9, 18, 18);
    p.setPen(checked_ ? Qt::NoPen : QPen(t.colors.onSurfaceVariant, 1.5));
    p.setBrush(checked_ ? t.colors.primary : Qt::transparent);
    p.drawRoundedRect(check.adjusted(1, 1, -1, -1), 4, 4);
    if (checked_) AppIcons::paint(p, AppIcon::check, check.adjusted(2, 2, -2, -2), t.colors.onPrimary, false);
    // 42 is the 12 margin, the 18 mark and a 12 gap; taken from both ends it leaves 236 of 320 and
    // needs no mirroring.
    const QRectF text(42, 0, width() - 84, height());
    QFont bold = AppTypography::font(12, 700);
    p.setFont(bold);
    p.setPen(checked_ ? t.colors.primary : t.colors.onSurface);
    // The side is already chosen from the direction, so AlignAbsolute stops Qt from swapping it
    // again.
    const int align = Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft);
    const QString title = QFontMetrics(bold).elidedText(title_, Qt::ElideRight, int(text.width()));
    if (note_.isEmpty()) {
        p.drawText(text, align | Qt::AlignVCenter, title);
        return;
    }
    // At height 54 the middle is 27: the title takes 9 to 27 and the note 29 to 45.
    p.drawText(QRectF(text.left(), cy - 18, text.width(), 18), align | Qt::AlignBottom, title);
    p.setFont(AppTypography::font(11, 500));
    p.setPen(noteColor_ ? noteColor_(t) : t.colors.onSurfaceVariant);
    p.drawText(QRectF(text.left(), cy + 2, text.width(), 16), align | Qt::AlignTop, note_);
}

void DisplayCheckRow::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint()) || !isEnabled()) return;
    checked_ = !checked_;
    update();
    if (onToggled_) onToggled_(checked_);
}

DisplayVisibilityRow::DisplayVisibilityRow(AppIcon icon, QString title, QString shownNote, bool shown, QWidget *parent)
    : QWidget(parent), icon_(icon), title_(std::move(title)), shownNote_(std::move(shownNote)) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(60);
    switch_ = new AppSwitch(shown, this);
    // The switch is the only store of the state, so it is set before the row repaints and before
    // onChanged_ runs.
    switch_->setOnChanged([this](bool on) {
        switch_->setValue(on);
        update();
        if (onChanged_) onChanged_(on);
    });
}

void DisplayVisibilityRow::setOnChanged(std::function<void(bool)> onChanged) { onChanged_ = std::move(onChanged); }

bool DisplayVisibilityRow::isShown() const { return switch_->value(); }

// The row has no layout, so the switch is placed by hand at the far end from the icon.
void DisplayVisibilityRow::resizeEvent(QResizeEvent *) {
    const QSize s = switch_->sizeHint();
    const int y = (height() - s.height()) / 2;
    switch_->setGeometry(layoutDirection() == Qt::RightToLeft ? 10 : width() - 10 - s.width(), y, s.width(),
                         s.height());
}

void DisplayVisibilityRow::paintEvent(QPaintEvent *) {
    const ThemeData &t = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool shown = switch_->value();
    p.setPen(QPen(withOpacity(t.colors.outlineVariant, 0.8), 1));
    p.setBrush(t.colors.surface);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const qreal cy = height() / 2.0;
    AppIcons::paint(p, shown ? icon_ : AppIcon::visibilityOff, QRectF(rtl ? width() - 14 - 20 : 14, cy - 10, 20, 20),
                    shown ? t.colors.primary : t.colors.error, rtl);
    // 46 is the margin, icon and gap on the icon's side, 72 the room for the switch; at width 320
    // the text gets 202.
    const QRectF text(rtl ? 72 : 46, 0, width() - 46 - 72, height());
    const int align = Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft);
    QFont bold = AppTypography::font(13, 700);
    bold.setStrikeOut(!shown);
    p.setFont(bold);
    p.setPen(t.colors.onSurface);
    p.drawText(QRectF(text.left(), cy - 20, text.width(), 20), align | Qt::AlignBottom,
               QFontMetrics(bold).elidedText(title_, Qt::ElideRight, int(text.width())));
    const QFont small = AppTypography::font(11, 500);
    p.setFont(small);
    p.setPen(shown ? t.colors.onSurfaceVariant : t.colors.error);
    const QString shownText = note();
    p.drawText(QRectF(text.left(), cy + 2, text.width(), 18), align | Qt::AlignTop,
               QFontMetrics(small).elidedText(shownText, Qt::ElideRight, int(text.width())));
}

QString DisplayVisibilityRow::note() const {
    return switch_->value() || noteWhenHidden_ ? shownNote_ : QStringLiteral("پنهان از این تلویزیون");
}

void DisplayVisibilityRow::mouseReleaseEvent(QMouseEvent *e) {
    // The row changes nothing itself and asks the switch to flip, which keeps the state in one
    // place.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && isEnabled()) switch_->toggle();
}

AppCard *displayCardSkeleton(qreal phaseOffset) {
    auto *card = new AppCard(nullptr, QMargins(14, 12, 14, 12));
    card->setObjectName(QStringLiteral("displayCardSkeleton"));
    QVBoxLayout *col = card->contentLayout();
    col->setSpacing(AppSpacing::md);
    auto *top = new QHBoxLayout;
    top->setSpacing(AppSpacing::m);
    top->addWidget(new AppSkeleton(46, 46, SkeletonShape::circle, std::nullopt, phaseOffset));
    auto *bars = new QVBoxLayout;
    bars->setSpacing(AppSpacing::s);
    bars->addWidget(new AppSkeleton(140, 16, SkeletonShape::roundedRectangle, std::nullopt, phaseOffset));
    bars->addWidget(new AppSkeleton(90, 12, SkeletonShape::roundedRectangle, std::nullopt, phaseOffset));
    top->addLayout(bars);
    top->addStretch(1);
    top->addWidget(new AppSkeleton(64, 24, SkeletonShape::pill, std::nullopt, phaseOffset), 0, Qt::AlignTop);
    col->addLayout(top);
    auto *below = new QHBoxLayout;
    below->addWidget(new AppSkeleton(120, 22, SkeletonShape::roundedRectangle, CornerRadii::all(4), phaseOffset));
    below->addStretch(1);
    below->addWidget(new AppSkeleton(80, 14, SkeletonShape::roundedRectangle, std::nullopt, phaseOffset));
    col->addLayout(below);
    return card;
}

QWidget *displayCardSkeletons(int top, int bottom) {
    auto *group = new AppSkeletonGroup(nullptr, 1500);
    auto *col = new QVBoxLayout(group);
    col->setContentsMargins(AppSpacing::lg, top, AppSpacing::lg, bottom);
    col->setSpacing(AppSpacing::m);
    // Each card starts its shimmer a step after the one above, so the wave runs down the list.
    for (const qreal phase : {0.0, 0.08, 0.16}) {
        AppCard *card = displayCardSkeleton(phase);
        card->setMaximumWidth(1408);
        col->addWidget(card);
    }
    return group;
}

QWidget *displayListSkeleton(int top, int bottom) {
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("displayListSkeleton"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *holder = new QWidget;
    auto *col = new QVBoxLayout(holder);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(displayCardSkeletons(top, bottom));
    // The stretch takes the spare height, so the cards stay at the top on a tall page.
    col->addStretch(1);
    scroll->setWidget(holder);
    return scroll;
}

QWidget *displayRouteLoadingPage(const QString &objectName, const QString &title, QWidget *body) {
    return routeLoadingPage({.objectName = objectName,
                             .title = title,
                             .titleObjectName = QStringLiteral("displayLoadingTitle"),
                             .body = body,
                             .fit = RouteLoadingPage::Fit::fills,
                             .fullWidthBody = true});
}

} // namespace qiro::app::displays
