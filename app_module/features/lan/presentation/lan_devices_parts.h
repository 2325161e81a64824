#pragma once

// What the LAN devices page's cards share: the page's tones, dots, badges, labels and address lines.

#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "features/lan/models/lan_records.h"
#include "shared/components/header/app_page_header.h"
#include "shared/components/qiro_toast.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/themed_label.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>

namespace qiro::app::lan::devices_parts {

using Role = ThemedLabel::ColorRole;

// The page's tones: live (a running hub, a connected device), reachable, waiting, failed, idle, and printers.
inline QColor kLanGreen(const ThemeData &t) { return t.status.active; }

inline QColor kLanTeal(const ThemeData &t) { return t.hues.teal; }

inline QColor kLanAmber(const ThemeData &t) { return t.status.warning; }

inline QColor kLanRed(const ThemeData &t) { return t.status.danger; }

inline QColor kLanGrey(const ThemeData &t) { return t.hues.slate; }

inline QColor kLanIndigo(const ThemeData &t) { return t.hues.indigo; }

// A status dot in a tinted circle; with `tintOnly`, only the circle (none
// without a colour), for a dot of its own laid over it.
class LanDot : public QWidget {
public:
    LanDot(Role color, QWidget *parent, bool tintOnly = false)
        : QWidget(parent), color_(std::move(color)), tintOnly_(tintOnly) {
        setFixedSize(28, 28);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        if (!color_) return;
        const QColor color = color_(AppTheme::of(this));
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(color, 0.16));
        p.drawEllipse(rect());
        if (tintOnly_) return;
        p.setBrush(color);
        p.drawEllipse(QRectF(9, 9, 10, 10));
    }

private:
    Role color_;
    bool tintOnly_;
};

inline ThemedLabel *lanLabel(const QString &text, int size, int weight, ThemedLabel::ColorRole role, QWidget *parent) {
    auto *l = new ThemedLabel(text, AppTypography::font(size, weight), std::move(role), parent);
    l->setWordWrap(true);
    return l;
}

// One line: titles and captions beside a chip or an address.
inline ThemedLabel *lanLine(const QString &text, int size, int weight, ThemedLabel::ColorRole role, QWidget *parent) {
    ThemedLabel *l = lanLabel(text, size, weight, std::move(role), parent);
    l->setWordWrap(false);
    return l;
}

// An address line: left to right, monospace.
inline ThemedLabel *addressLabel(const QString &text, Role color, QWidget *parent) {
    QFont f = AppTypography::font(13, 600);
    f.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
    // Without a colour of its own the line takes the muted text colour.
    auto *l = new ThemedLabel(text, f, color ? std::move(color) : Role(roles::onSurfaceVariant), parent);
    l->setLayoutDirection(Qt::LeftToRight);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

inline void copyAddress(const QString &text, QWidget *context, int ms = 1000) {
    if (QClipboard *c = QGuiApplication::clipboard()) c->setText(text);
    QiroToast::showSuccess(context, std::nullopt, QStringLiteral("آدرس ") + text + QStringLiteral(" کپی شد"));
    Q_UNUSED(ms);
}

inline AppIconButton *copyButton(const QString &text, QWidget *parent) {
    auto *b = new AppIconButton(AppIcon::copy, 18, 32, {}, parent);
    b->setObjectName(QStringLiteral("lanCopyButton"));
    b->setToolTip(QStringLiteral("کپی آدرس"));
    QObject::connect(b, &QAbstractButton::clicked, b, [text, b] { copyAddress(text, b); });
    return b;
}

inline QString endpointText(const LanDeviceInfo &d, int defaultPort = 0) {
    const int port = d.port > 0 ? d.port : defaultPort;
    return d.ipAddress + u':' + QString::number(port);
}

// A small pill with a count.
inline QWidget *countPill(int count, QWidget *parent) {
    auto *chip = new AppStatusChip(common::toPersianDigits(count), AppStatusChipType::info, AppIcon::none, parent);
    chip->setObjectName(QStringLiteral("lanCountPill"));
    return chip;
}

} // namespace qiro::app::lan::devices_parts
