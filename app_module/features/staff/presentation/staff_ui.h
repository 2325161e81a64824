#pragma once

// Small building blocks the staff pages and sheets share: themed cards,
// chips, headings, the dimmed layer a sheet sits on, and texts.

#include "core/errors/app_error.h"
#include "core/theme/app_theme.h"
#include "shared/widgets/app_button.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QString>

#include <exception>
#include <functional>

namespace qiro::app::staff {

inline QString staffDigits(QString text) {
    for (QChar &ch : text)
        if (ch >= u'0' && ch <= u'9') ch = QChar(0x06F0 + (ch.unicode() - u'0'));
    return text;
}

inline QString staffAsciiDigits(QString text) {
    for (QChar &ch : text) {
        const char16_t u = ch.unicode();
        if (u >= 0x06F0 && u <= 0x06F9) ch = QChar(u'0' + (u - 0x06F0));
        if (u >= 0x0660 && u <= 0x0669) ch = QChar(u'0' + (u - 0x0660));
    }
    return text;
}

// The cloud's message of a failure, when it is an AppError.
inline std::optional<QString> staffAppErrorText(const std::exception_ptr &failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const AppError &e) {
        return e.errors().firstMessage().value_or(e.message());
    } catch (...) {
    }
    return std::nullopt;
}

inline AppButton *staffButton(const QString &text, const QString &name, QWidget *parent,
                              AppButtonType type = AppButtonType::outline, int height = 36) {
    auto *b = new AppButton(text, type, AppIcon::none, parent);
    b->setObjectName(name);
    b->setHeight(height);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// A rounded card in the theme's surface colour; tinted when highlighted.
class StaffPanel : public QFrame {
public:
    explicit StaffPanel(QWidget *parent = nullptr, int radius = 12) : QFrame(parent), radius_(radius) {}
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

// A checkable pill.
inline QPushButton *staffChip(const QString &text, const QString &name, QWidget *parent) {
    auto *chip = new QPushButton(text, parent);
    chip->setObjectName(name);
    chip->setCheckable(true);
    chip->setCursor(Qt::PointingHandCursor);
    const ThemeData &t = AppTheme::of(parent);
    chip->setStyleSheet(QStringLiteral("QPushButton{border:1px solid %1;border-radius:15px;padding:5px 12px;"
                                       "background:%2;color:%3;}"
                                       "QPushButton:checked{background:%4;color:%5;border-color:%4;}"
                                       "QPushButton:disabled{color:%6;}")
                            .arg(t.colors.outlineVariant.name(), t.colors.surface.name(), t.colors.onSurface.name(),
                                 t.colors.primary.name(), t.colors.onPrimary.name(), t.colors.onSurfaceVariant.name()));
    return chip;
}

inline QLabel *staffHeading(const QString &text, QWidget *parent, int px = 14, bool bold = true) {
    auto *l = new QLabel(text, parent);
    QFont f = l->font();
    f.setPixelSize(px);
    f.setBold(bold);
    l->setFont(f);
    l->setWordWrap(true);
    return l;
}

inline QLabel *staffBanner(const QString &name, QWidget *parent) {
    auto *l = new QLabel(parent);
    l->setObjectName(name);
    l->setWordWrap(true);
    const ThemeData &t = AppTheme::of(parent);
    l->setStyleSheet(QStringLiteral("QLabel{background:%1;color:%2;border-radius:8px;padding:8px;}")
                         .arg(t.colors.errorContainer.name(), t.colors.onErrorContainer.name()));
    l->hide();
    return l;
}

inline QLabel *staffNote(const QString &text, const QString &name, QWidget *parent, bool danger = false) {
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setWordWrap(true);
    const ThemeData &t = AppTheme::of(parent);
    l->setStyleSheet(
        QStringLiteral("QLabel{color:%1;}").arg(danger ? t.colors.error.name() : t.colors.onSurfaceVariant.name()));
    return l;
}

} // namespace qiro::app::staff
