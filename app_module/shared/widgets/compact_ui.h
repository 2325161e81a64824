/*
 * Provides widgets that read their colours from the theme while painting, and inline helpers that
 * build them ready named and sized. Label, Chip and Panel ask AppTheme::of(this) in paintEvent(),
 * so a repaint is enough to pick up another theme. The text helpers build on Label with a function
 * that returns a text colour and a fill: banner() passes its own, while note() goes through
 * text(), where a Tone picks the pair. The helpers give each new widget to the parent passed in,
 * except grid(), which returns a layout without one.
 */
#pragma once

// Small building blocks that plain feature pages and sheets share: themed cards,
// chips, headings, the dimmed layer a sheet sits on, and texts.

#include "core/errors/app_error.h"
#include "core/theme/app_theme.h"
#include "shared/widgets/app_button.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace qiro::app::compact {

inline AppButton *button(const QString &text, const QString &name, QWidget *parent,
                         AppButtonType type = AppButtonType::outline, int height = 36) {
    auto *b = new AppButton(text, type, AppIcon::none, parent);
    b->setObjectName(name);
    b->setHeight(height);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// A label whose text colour, and fill when it has one, are read from the
// theme at paint time (a style sheet would pin the colours of the theme it
// was made in).
class Label : public QLabel {
public:
    using Colours = std::function<QPair<QColor, QColor>(const ThemeData &)>; // text, fill (invalid: none)
    // `colours` must hold a function, since it is called at every paint without a check.
    Label(Colours colours, const QString &text, QWidget *parent) : QLabel(text, parent), colours_(std::move(colours)) {}

protected:
    void paintEvent(QPaintEvent *event) override {
        const auto [text, fill] = colours_(AppTheme::of(this));
        // setPalette() asks for another repaint, so calling it at every paint would keep the label
        // repainting without end. It comes before the base class draws, so the text has the new
        // colour in this same pass.
        if (palette().color(QPalette::WindowText) != text) {
            QPalette p = palette();
            p.setColor(QPalette::WindowText, text);
            setPalette(p);
        }
        if (fill.isValid()) {
            // This painter must end with the block, because QLabel opens its own on the same
            // widget below.
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(QRectF(rect()), 8, 8);
        }
        // Draws the text last, on top of the fill.
        QLabel::paintEvent(event);
    }

private:
    Colours colours_;
};

// A checkable pill, painted in the theme's colours.
class Chip : public QPushButton {
public:
    Chip(const QString &text, QWidget *parent) : QPushButton(text, parent) {
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override {
        const int mark = icon().isNull() ? 0 : kMark + kMarkGap;
        // 14 px on each side of the label, and 22 more with a mark: a 50 px text with an icon asks
        // for 50 + 28 + 22 = 100. The height is at least 32 and grows once the font is taller than
        // 18 px.
        return QSize(fontMetrics().horizontalAdvance(text()) + 28 + mark, std::max(32, fontMetrics().height() + 14));
    }
    // Lets a layout squeeze the chip down to 40 px; paintEvent() then elides the label.
    QSize minimumSizeHint() const override { return QSize(40, sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool on = isChecked();
        p.setPen(QPen(on ? t.colors.primary : t.colors.outlineVariant, 1));
        p.setBrush(on ? t.colors.primary : t.colors.surface);
        // The half-pixel inset puts the 1 px outline on pixel centres, so it stays sharp and
        // inside the widget.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        // Disabled wins over checked for the text colour, while fill and outline still show the
        // checked state.
        p.setPen(!isEnabled() ? t.colors.onSurfaceVariant : (on ? t.colors.onPrimary : t.colors.onSurface));
        p.setFont(font());
        if (icon().isNull()) {
            p.drawText(rect().adjusted(8, 0, -8, 0), Qt::AlignCenter,
                       fontMetrics().elidedText(text(), Qt::ElideRight, width() - 16));
            return;
        }
        // The mark before the label, the two centred together (the mark at the start side).
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, width() - 16 - kMark - kMarkGap);
        // Measured on the elided text, so that the pair is centred by what is really drawn.
        const int textWidth = fontMetrics().horizontalAdvance(shown);
        // At 100 px wide with a 50 px text, left is (100 - 50 - 22) / 2 = 14. Left to right, the
        // mark spans 14 to 30 and the text 36 to 86; right to left, the text spans 14 to 64 and
        // the mark 70 to 86.
        const int left = (width() - textWidth - kMark - kMarkGap) / 2;
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const QRect markBox(rtl ? left + textWidth + kMarkGap : left, (height() - kMark) / 2, kMark, kMark);
        const QRect textBox(rtl ? left : left + kMark + kMarkGap, 0, textWidth, height());
        icon().paint(&p, markBox, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled,
                     on ? QIcon::On : QIcon::Off);
        // textBox already stands on the proper side, so AlignAbsolute keeps Qt from mirroring the
        // left alignment in a right-to-left chip.
        p.drawText(textBox, Qt::AlignVCenter | Qt::AlignAbsolute | Qt::AlignLeft, shown);
    }

private:
    static constexpr int kMark = 16, kMarkGap = 6;
};

// A rounded card in the theme's surface colour; tinted when highlighted.
class Panel : public QFrame {
public:
    explicit Panel(QWidget *parent = nullptr, int radius = 12) : QFrame(parent), radius_(radius) {}
    void setHighlighted(bool on) {
        highlighted_ = on;
        update();
    }
    bool isHighlighted() const { return highlighted_; }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = t.colors.surface;
        QColor border = t.dividerColor;
        if (highlighted_) {
            fill = t.colors.primary;
            // An alpha out of 255, so about 16 % of the primary colour in a dark theme and 9 % in
            // a light one; what lies behind the panel shows through.
            fill.setAlpha(t.isDark ? 40 : 22);
            border = t.colors.primary;
        }
        p.setPen(QPen(border, 1));
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
    }

private:
    int radius_;
    bool highlighted_ = false;
};

inline QPushButton *chip(const QString &text, const QString &name, QWidget *parent) {
    auto *chip = new Chip(text, parent);
    chip->setObjectName(name);
    return chip;
}

inline QLabel *heading(const QString &text, QWidget *parent, int px = 14, bool bold = true) {
    auto *l = new QLabel(text, parent);
    // Starts from the label's own font, so the family is kept and only size and weight change.
    QFont f = l->font();
    f.setPixelSize(px);
    f.setBold(bold);
    l->setFont(f);
    l->setWordWrap(true);
    return l;
}

inline QLabel *banner(const QString &name, QWidget *parent) {
    auto *l = new Label(
        [](const ThemeData &t) { return qMakePair(t.colors.onErrorContainer, t.colors.errorContainer); }, {}, parent);
    l->setObjectName(name);
    l->setWordWrap(true);
    l->setMargin(8);
    // Starts hidden and without text: the caller sets the message and shows it.
    l->hide();
    return l;
}

enum class Tone { muted, danger, primary, notice };

inline QLabel *text(const QString &text, const QString &name, QWidget *parent, Tone tone) {
    auto *l = new Label(
        [tone](const ThemeData &t) {
            // An invalid QColor means no fill. It also gives each branch the same pair type, which
            // the lambda's deduced return type needs.
            switch (tone) {
            case Tone::danger: return qMakePair(t.colors.error, QColor());
            case Tone::primary: return qMakePair(t.colors.primary, QColor());
            // Dark text on the light tint: the tint's own text colour is too faint on it.
            case Tone::notice: return qMakePair(t.colors.onSurface, t.colors.primaryContainer);
            case Tone::muted: break;
            }
            return qMakePair(t.colors.onSurfaceVariant, QColor());
        },
        text, parent);
    l->setObjectName(name);
    l->setWordWrap(true);
    // Only this tone has a fill, so only it needs room between the text and the edge.
    if (tone == Tone::notice) l->setMargin(8);
    return l;
}

inline QLabel *note(const QString &text, const QString &name, QWidget *parent, bool danger = false) {
    // The parameter `text` hides the function of that name, hence the qualified call.
    return compact::text(text, name, parent, danger ? Tone::danger : Tone::muted);
}

// Widgets in rows of `columns`, for chips that must wrap on a narrow window.
inline QGridLayout *grid(int spacing = 6) {
    // The layout has no parent yet, so the caller must install it on a widget or in another
    // layout. The caller also works out the cells: with 3 columns, index 4 goes to row 4 / 3 = 1,
    // column 4 % 3 = 1.
    auto *g = new QGridLayout;
    g->setSpacing(spacing);
    return g;
}

} // namespace qiro::app::compact
