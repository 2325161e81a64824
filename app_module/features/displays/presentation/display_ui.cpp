#include "features/displays/presentation/display_ui.h"

#include "core/theme/app_typography.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/utils/clear_layout.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_skeleton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qiro::app::displays {

ThemedLabel *displayLabel(const QString &text, const QFont &font, ThemedLabel::ColorRole role) {
    auto *l = new ThemedLabel(text, font, std::move(role));
    l->setWordWrap(true);
    return l;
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

AppCard *displayCardSkeleton(qreal phaseOffset) {
    auto *card = new AppCard(nullptr, QMargins(14, 12, 14, 12));
    card->setObjectName(QStringLiteral("displayCardSkeleton"));
    QVBoxLayout *col = card->contentLayout();
    col->setSpacing(12);
    auto *top = new QHBoxLayout;
    top->setSpacing(10);
    top->addWidget(new AppSkeleton(46, 46, SkeletonShape::circle, std::nullopt, phaseOffset));
    auto *bars = new QVBoxLayout;
    bars->setSpacing(6);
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
    col->setContentsMargins(16, top, 16, bottom);
    col->setSpacing(10);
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
    col->addStretch(1);
    scroll->setWidget(holder);
    return scroll;
}

QWidget *displayRouteLoadingPage(const QString &objectName, const QString &title, QWidget *body) {
    auto *page = new QWidget;
    page->setObjectName(objectName);
    auto *col = new QVBoxLayout(page);
    col->setContentsMargins(0, 16, 0, 0);
    col->setSpacing(12);
    auto *heading = displayLabel(title, AppTypography::font(20, 800));
    heading->setObjectName(QStringLiteral("displayLoadingTitle"));
    heading->setContentsMargins(16, 0, 16, 0);
    heading->setMinimumHeight(48);
    col->addWidget(heading);
    if (body)
        col->addWidget(body, 1);
    else
        col->addStretch(1);
    return page;
}

} // namespace qiro::app::displays
