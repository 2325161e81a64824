#include "features/displays/presentation/display_ui.h"

#include "core/errors/network_exception_mapper.h"
#include "core/theme/app_typography.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/widgets/app_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QVBoxLayout>

namespace qiro::app::displays {

ThemedLabel *displayLabel(const QString &text, const QFont &font, ThemedLabel::ColorRole role) {
    auto *l = new ThemedLabel(text, font, std::move(role));
    l->setWordWrap(true);
    return l;
}

QString displayErrorText(const std::exception_ptr &error) {
    QString text = userErrorText(error);
    text.remove(QStringLiteral("Exception: "));
    return text;
}

void clearDisplayLayout(QLayout *layout) {
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        if (QLayout *l = item->layout()) clearDisplayLayout(l);
        delete item;
    }
}

QiroBottomSheet *displaySheetOf(QWidget *widget) {
    for (QObject *o = widget; o; o = o->parent())
        if (auto *sheet = qobject_cast<QiroBottomSheet *>(o)) return sheet;
    return nullptr;
}

AppCard *displaySectionCard(const QString &title, AppIcon icon, QWidget *trailing) {
    auto *card = new AppCard(nullptr, QMargins(14, 12, 14, 12));
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    auto *glyph = new QLabel;
    glyph->setPixmap(AppIcons::icon(icon, 18, QColor(0xF5, 0x82, 0x20)).pixmap(18, 18));
    row->addWidget(glyph);
    row->addWidget(displayLabel(title, AppTypography::font(14, 700)), 1);
    if (trailing) row->addWidget(trailing);
    card->contentLayout()->setSpacing(10);
    card->contentLayout()->addLayout(row);
    return card;
}

AppStatusChip *displayConnectionChip(const QString &status, bool neutralOffline) {
    if (status == QLatin1String("online"))
        return new AppStatusChip(QStringLiteral("آنلاین"), AppStatusChipType::success);
    if (status == QLatin1String("disabled"))
        return new AppStatusChip(QStringLiteral("غیرفعال"), AppStatusChipType::error);
    return new AppStatusChip(QStringLiteral("آفلاین"),
                             neutralOffline ? AppStatusChipType::neutral : AppStatusChipType::neutral);
}

AppStatusChip *displaySetupChip(const QString &status) {
    if (status == QLatin1String("complete"))
        return new AppStatusChip(QStringLiteral("تنظیمات کامل"), AppStatusChipType::success);
    if (status == QLatin1String("incomplete"))
        return new AppStatusChip(QStringLiteral("نیازمند تنظیمات"), AppStatusChipType::warning);
    return new AppStatusChip(status, AppStatusChipType::neutral);
}

QString displayDigits(qint64 n) {
    QString s = QString::number(n);
    for (QChar &c : s)
        if (c.isDigit()) c = QChar(0x06F0 + c.digitValue());
    return s;
}

} // namespace qiro::app::displays
