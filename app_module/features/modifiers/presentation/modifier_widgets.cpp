#include "features/modifiers/presentation/modifier_widgets.h"

#include "common/text/persian_digits.h"
#include "core/errors/app_error.h"
#include "core/theme/app_typography.h"
#include "shared/utils/clear_layout.h"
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

QString persianNumber(double value) {
    QString text = QString::number(value, 'f', 2);
    text.remove(QRegularExpression(QStringLiteral("\\.?0+$")));
    return common::toPersianDigits(text);
}

QString selectionLead(int min, int max) {
    if (min == 1 && max == 1) return QStringLiteral("۱ انتخاب");
    return common::toPersianDigits(QString::number(min)) + QStringLiteral(" تا ") +
           common::toPersianDigits(QString::number(max));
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

} // namespace qiro::app::modifiers
