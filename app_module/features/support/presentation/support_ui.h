/*
 * Gives the support screens hand-painted widgets and two small helpers. The painted classes look
 * the theme up inside paintEvent, by way of AppTheme::of(this), so a widget can be built before it
 * has its final parent and still come out in the right colours. Where a caller passes a function
 * instead of a colour, that function is kept and run again at each paint. Sizes come from sizeHint
 * or a fixed size set in the constructor, and the paint code depends on the same paddings, so the
 * two have to change together.
 */
#pragma once

// Small painted pieces the support screens share: panels, labels and pills
// that read the theme at paint time, so a theme switch recolours them.

#include "core/theme/app_theme.h"
#include "features/support/data/support_models.h"
#include "shared/widgets/app_button.h"

#include <QAbstractButton>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include <functional>

namespace qiro::app::support {

// One fixed accent for light and dark themes; widgets that need contrast vary the alpha of a copy
// instead.
inline const QColor kSupportAccent{0x5E, 0xBB, 0x9D};

// The glyph of a ticket category, wherever a category is shown.
inline AppIcon supportCategoryIcon(TicketCategory c) {
    // A category without its own case falls to the info glyph, so a newly added enumerator still
    // gets an icon here.
    switch (c) {
    case TicketCategory::technical: return AppIcon::settingsTune;
    case TicketCategory::hardwarePrinters: return AppIcon::settings;
    case TicketCategory::billing: return AppIcon::receiptLong;
    case TicketCategory::menuCatalog: return AppIcon::menuBook;
    case TicketCategory::ordersPos: return AppIcon::storefront;
    case TicketCategory::account: return AppIcon::person;
    case TicketCategory::featureRequest: return AppIcon::sparkle;
    default: return AppIcon::infoOutline;
    }
}

// A small round mark in one colour (drawn: the text font's "●" is not everywhere).
class SupDot : public QWidget {
public:
    // The colour is read from the theme the dot is painted in.
    SupDot(int size, std::function<QColor(const ThemeData &)> tone, QWidget *parent)
        : QWidget(parent), tone_(std::move(tone)) {
        setFixedSize(size, size);
    }
    // Worked out on every call, so the answer can change when the dot moves to another parent or
    // the theme changes.
    QColor colour() const { return tone_(AppTheme::of(this)); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(colour());
        p.drawEllipse(QRectF(rect()));
    }

private:
    std::function<QColor(const ThemeData &)> tone_;
};

// A rounded box behind other widgets. With no Fill it takes the theme's surface and divider
// colours; a Fill replaces both, and an invalid QColor in either place means that part is not
// drawn.
class SupPanel : public QFrame {
public:
    using Fill = std::function<QPair<QColor, QColor>(const ThemeData &)>; // fill, border
    explicit SupPanel(QWidget *parent = nullptr, int radius = 12, Fill fill = {})
        : QFrame(parent), radius_(radius), fill_(std::move(fill)) {}
    // The explicit update() is needed because swapping the function alone gives Qt no reason to
    // repaint.
    void setFill(Fill fill) {
        fill_ = std::move(fill);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QColor fill = t.colors.surface;
        QColor border = t.dividerColor;
        // The pair is in the order fill, border; swapping them compiles just as well.
        if (fill_) std::tie(fill, border) = fill_(t);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(border.isValid() ? QPen(border, 1) : Qt::NoPen);
        p.setBrush(fill.isValid() ? QBrush(fill) : Qt::NoBrush);
        // The half-pixel inset keeps a border's stroke inside; without one it would
        // leave a 1 px line (a divider) with no height at all.
        const qreal inset = border.isValid() ? 0.5 : 0.0;
        p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), radius_, radius_);
    }

private:
    int radius_;
    Fill fill_;
};

// A label whose colour comes from the theme (or a fixed colour when given).
class SupLabel : public QLabel {
public:
    // The constructor's last argument counts only with Tone::fixed; the other tones ignore it.
    enum class Tone { normal, muted, accent, danger, fixed };
    SupLabel(const QString &text, QWidget *parent, Tone tone = Tone::normal, int px = 13, bool bold = false,
             QColor fixed = {})
        : QLabel(text, parent), tone_(tone), fixed_(fixed) {
        QFont f = font();
        f.setPixelSize(px);
        f.setBold(bold);
        setFont(f);
    }

protected:
    void paintEvent(QPaintEvent *event) override {
        const ThemeData &t = AppTheme::of(this);
        QColor c = t.colors.onSurface;
        switch (tone_) {
        case Tone::muted: c = t.colors.onSurfaceVariant; break;
        case Tone::accent: c = kSupportAccent; break;
        case Tone::danger: c = t.colors.error; break;
        case Tone::fixed: c = fixed_; break;
        case Tone::normal: break;
        }
        // Setting a palette schedules another paint, so it is done only when the colour really
        // differs. Without this test each paint would ask for the next one and the label would
        // never come to rest.
        if (palette().color(QPalette::WindowText) != c) {
            QPalette p = palette();
            p.setColor(QPalette::WindowText, c);
            setPalette(p);
        }
        // QLabel still does the drawing, so wrapping, alignment and text selection keep working;
        // only the palette was prepared above.
        QLabel::paintEvent(event);
    }

private:
    Tone tone_;
    QColor fixed_;
};

// A pill in one colour: a tinted fill, an outline and the text (with a dot).
class SupPill : public QWidget {
public:
    using Tone = std::function<QColor(const ThemeData &)>;
    // Wraps a fixed colour in a function, so that painting has a single path. Such a pill keeps
    // its colour through a theme switch, and only the strength of its fill follows the theme.
    SupPill(const QString &text, QColor colour, QWidget *parent, bool dot = true, int px = 11)
        : SupPill(text, Tone([colour](const ThemeData &) { return colour; }), parent, dot, px) {}
    // A colour read from the theme the pill is painted in, for pills built
    // before their card joins the page.
    SupPill(const QString &text, Tone tone, QWidget *parent, bool dot = true, int px = 11)
        : QWidget(parent), text_(text), tone_(std::move(tone)), dot_(dot) {
        QFont f = font();
        f.setPixelSize(px);
        f.setBold(true);
        setFont(f);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QString text() const { return text_; }
    QColor colour() const { return tone_(AppTheme::of(this)); }
    QSize sizeHint() const override {
        // Ten pixels of padding on each side, and ten more for the dot. A text 50 px wide asks for
        // 80 px with a dot and 70 px without. paintEvent takes off the same amounts.
        return QSize(fontMetrics().horizontalAdvance(text_) + (dot_ ? 30 : 20), fontMetrics().height() + 10);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        const QColor colour = tone_(t);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = colour;
        fill.setAlphaF(t.isDark ? 0.20 : 0.10);
        QColor line = colour;
        line.setAlphaF(0.30);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(line, 1));
        p.setBrush(fill);
        // A radius of half the height makes the ends full half circles at any font size.
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        QRectF textRect = r.adjusted(10, 0, -10, 0);
        if (dot_) {
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            // The dot sits at the right end whatever the layout direction. Its centre is 12 px
            // from the edge and its radius 3, so it covers 9 to 15 px, while the text stops at 20
            // px.
            p.drawEllipse(QPointF(r.right() - 12, r.center().y()), 3, 3);
            textRect.adjust(0, 0, -10, 0);
        }
        p.setPen(colour);
        p.setFont(font());
        p.drawText(textRect, Qt::AlignCenter, text_);
    }

private:
    QString text_;
    Tone tone_;
    bool dot_;
};

// A checkable pill for filters and choices.
class SupChip : public QPushButton {
public:
    // An invalid colour, the default, means the theme's primary colour, which is looked up at
    // paint time.
    SupChip(const QString &text, QWidget *parent, QColor colour = {}, AppIcon icon = AppIcon::none)
        : QPushButton(text, parent), colour_(colour), icon_(icon) {
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override {
        const int glyph = icon_ == AppIcon::none ? 0 : kGlyph + 4;
        // With a 60 px text and an icon the width is 60 + 28 + 19 = 107. The height never falls
        // below 34, so chips with small fonts keep a usable click area.
        return QSize(fontMetrics().horizontalAdvance(text()) + 28 + glyph, std::max(34, fontMetrics().height() + 14));
    }
    // A row may squeeze a chip down to 40 px wide; paintEvent then shortens the text with an
    // ellipsis.
    QSize minimumSizeHint() const override { return QSize(40, sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        const QColor c = colour_.isValid() ? colour_ : t.colors.primary;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool on = isChecked();
        QColor fill = c;
        fill.setAlphaF(t.isDark ? 0.22 : 0.12);
        p.setPen(QPen(on ? c : t.dividerColor, on ? 1.5 : 1));
        p.setBrush(on ? fill : t.colors.surface);
        // The inset is half of the 1.5 px pen used when checked, so the thicker outline is not cut
        // at the edge. The unchecked state uses the same inset, so the shape does not shift on a
        // click.
        const QRectF r = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        p.drawRoundedRect(r, 10, 10);
        QFont f = font();
        f.setBold(on);
        p.setFont(f);
        const QColor ink = !isEnabled() ? t.colors.onSurfaceVariant
                                        : (on ? (t.isDark ? t.colors.onSurface : c) : t.colors.onSurfaceVariant);
        const int glyph = icon_ == AppIcon::none ? 0 : kGlyph + 4;
        // Measured with the font that will be drawn, since bold text is wider. The 12 leaves 6 px
        // on each side.
        const QString shown = QFontMetrics(f).elidedText(text(), Qt::ElideRight, width() - 12 - glyph);
        if (!glyph) {
            p.setPen(ink);
            p.drawText(rect().adjusted(6, 0, -6, 0), Qt::AlignCenter, shown);
            return;
        }
        // The glyph leads the words: on their right in a right-to-left row.
        const int textWidth = QFontMetrics(f).horizontalAdvance(shown);
        // Glyph and text are centred as one group. For width 120, text 60 and glyph 19, left is
        // 20: left-to-right puts the glyph at 20 and the text at 39, right-to-left puts the text
        // at 20 and the glyph at 84.
        const int left = (width() - textWidth - glyph) / 2;
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const int glyphX = rtl ? left + textWidth + 4 : left;
        const int textX = rtl ? left : left + glyph;
        AppIcons::paint(p, icon_, QRectF(glyphX, (height() - kGlyph) / 2.0, kGlyph, kGlyph),
                        on ? c : t.colors.onSurfaceVariant, rtl);
        p.setPen(ink);
        // The extra pixel gives the measured text a little slack inside its rectangle.
        p.drawText(QRect(textX, 0, textWidth + 1, height()), Qt::AlignCenter, shown);
    }

private:
    static constexpr int kGlyph = 15;
    QColor colour_;
    AppIcon icon_;
};

// Here `name` becomes the object name, not a visible text. The button belongs to `parent`.
inline AppButton *supButton(const QString &text, const QString &name, QWidget *parent,
                            AppButtonType type = AppButtonType::outline, int height = 38) {
    auto *b = new AppButton(text, type, AppIcon::none, parent);
    b->setObjectName(name);
    b->setHeight(height);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace qiro::app::support
