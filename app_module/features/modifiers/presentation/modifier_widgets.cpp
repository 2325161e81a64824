#include "features/modifiers/presentation/modifier_widgets.h"

#include "core/errors/app_error.h"
#include "core/theme/app_typography.h"
#include "shared/utils/money_formatter.h"

#include <QHBoxLayout>
#include <QLayout>
#include <QRegularExpression>

namespace qiro::app::modifiers {

ThemedLabel *modifierLabel(const QString &text, int size, int weight, ThemedLabel::ColorRole color) {
    auto *l = new ThemedLabel(text, AppTypography::font(size, weight), std::move(color));
    l->setWordWrap(true);
    return l;
}

QString persianDigits(const QString &text) { return MoneyFormatter::convertEnglishToPersianNumbers(text); }

QString persianNumber(double value) {
    QString text = QString::number(value, 'f', 2);
    text.remove(QRegularExpression(QStringLiteral("\\.?0+$")));
    return persianDigits(text);
}

QString selectionLead(int min, int max) {
    if (min == 1 && max == 1) return QStringLiteral("۱ انتخاب");
    return persianDigits(QString::number(min)) + QStringLiteral(" تا ") + persianDigits(QString::number(max));
}

QWidget *modifierPill(const QString &text, const QColor &fg, const QColor &bg, const QString &objectName) {
    auto *pill = new QLabel(text);
    pill->setObjectName(objectName);
    pill->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    pill->setFont(AppTypography::font(11, 700));
    pill->setStyleSheet(QStringLiteral("color:%1;background:%2;border-radius:9px;padding:2px 9px;")
                            .arg(fg.name(), bg.name(QColor::HexArgb)));
    return pill;
}

QWidget *requirementBadge(bool required) {
    if (required)
        return modifierPill(QStringLiteral("اجباری"), QColor(0xE6, 0x51, 0x00), QColor(0xFF, 0xF3, 0xE0),
                            QStringLiteral("modifier_badge_required"));
    return modifierPill(QStringLiteral("اختیاری"), QColor(0x6B, 0x72, 0x80), QColor(0x9C, 0xA3, 0xAF, 0x33),
                        QStringLiteral("modifier_badge_optional"));
}

QString failureText(std::exception_ptr failure, const QString &fallback) {
    try {
        std::rethrow_exception(failure);
    } catch (const AppError &e) {
        return e.message();
    } catch (...) {
        return fallback;
    }
}

void clearModifierLayout(QLayout *layout) {
    if (!layout) return;
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        } else if (QLayout *inner = item->layout()) {
            clearModifierLayout(inner);
        }
        delete item;
    }
}

} // namespace qiro::app::modifiers
