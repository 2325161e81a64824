#pragma once

// What the chat's bubble and cards share: labels, card frames, lines of an icon and a text.

#include "common/json/lenient.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/components/app_images.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/app_status_chip.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>

namespace qiro::app::assistant::chat_parts {

inline bool chatIsDark(const QWidget *w) { return AppTheme::of(w).isDark; }

inline const ThemeData &th(bool dark) { return AppTheme::forBrightness(dark); }

inline QLabel *chatLabel(const QString &text, qreal px, int weight, QWidget *parent, const QColor &color = {}) {
    auto *l = new QLabel(text, parent);
    l->setFont(AppTypography::font(px, weight));
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
    if (color.isValid()) l->setStyleSheet(QStringLiteral("color: %1;").arg(color.name(QColor::HexArgb)));
    return l;
}

// A rounded card whose fill and border are read from the theme at paint time.
class AiCardFrame : public QWidget {
public:
    using Tone = std::function<auto(const ThemeData &)->QColor>;
    AiCardFrame(Tone fill, Tone border, QWidget *parent)
        : QWidget(parent), fill_(std::move(fill)), border_(std::move(border)) {}
    // A soft shadow 2 px below, in the light theme (the answer cards').
    void setShadow(bool on) {
        shadow_ = on;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = chatIsDark(this);
        QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (shadow_ && !dark) {
            r.adjust(0, 0, 0, -2);
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(th(dark).colors.shadow, 0.04));
            p.drawRoundedRect(r.translated(0, 2), 12, 12);
        }
        p.setPen(QPen(border_(th(dark)), 1));
        p.setBrush(fill_(th(dark)));
        p.drawRoundedRect(r, 12, 12);
    }

private:
    Tone fill_;
    Tone border_;
    bool shadow_ = false;
};

// Runs `tap` on a left click released over the watched widget.
class AiTapFilter : public QObject {
public:
    AiTapFilter(std::function<void()> tap, QObject *parent) : QObject(parent), tap_(std::move(tap)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *e) override {
        if (e->type() == QEvent::MouseButtonRelease) {
            auto *m = static_cast<QMouseEvent *>(e);
            auto *w = qobject_cast<QWidget *>(watched);
            if (m->button() == Qt::LeftButton && w && w->rect().contains(m->position().toPoint())) tap_();
        }
        return QObject::eventFilter(watched, e);
    }

private:
    std::function<void()> tap_;
};

inline QWidget *iconLine(AppIcon which, int iconSize, const QColor &iconColor, QLabel *label, QWidget *parent,
                         bool centred = false);
// A line of an icon and a text, centred (the sent strip) or at the start (the header).
inline QWidget *iconLine(AppIcon which, int iconSize, const QColor &iconColor, QLabel *label, QWidget *parent,
                         bool centred) {
    auto *line = new QWidget(parent);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(centred ? AppSpacing::s : AppSpacing::sm);
    auto *glyph = new QLabel(line);
    glyph->setPixmap(AppIcons::icon(which, iconSize, iconColor).pixmap(iconSize, iconSize));
    glyph->setFixedSize(iconSize, iconSize);
    if (centred) row->addStretch(1);
    row->addWidget(glyph, 0, Qt::AlignVCenter);
    row->addWidget(label, centred ? 0 : 1, Qt::AlignVCenter);
    if (centred) row->addStretch(1);
    return line;
}

} // namespace qiro::app::assistant::chat_parts
