/*
 * Paints the frame, the title and a three-step road map, and leaves the buttons to child widgets
 * in a layout below them. roadMap() computes where chips and chevrons stand for a width;
 * resizeEvent uses its line count to push the buttons down and paintEvent uses the same positions
 * to draw. Both therefore have to pass the same width, the card's less 32 px. Two buttons stand
 * side by side only on a wide card with room for both.
 */
#include "features/dashboard/presentation/dashboard_card_paint.h"
#include "features/dashboard/presentation/dashboard_cards.h"

#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icons.h"

#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

namespace qiro::app::dashboard {

DashboardCatalogLaunchpadCard::DashboardCatalogLaunchpadCard(std::function<void()> onAdd,
                                                             std::function<void()> onImport, bool mayManage, bool wide,
                                                             QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("dashboardCatalogLaunchpad"));
    if (wide) setMaximumWidth(560);
    add_ = new AppButton(QStringLiteral("افزودن کاتالوگ"), AppButtonType::primary, AppIcon::add, this);
    add_->setObjectName(QStringLiteral("launchpadAddCatalog"));
    // Without the right to manage, the button is still created but gets an empty callback.
    add_->setOnPressed(mayManage ? std::move(onAdd) : std::function<void()>());
    // With no import callback there is no import button: `import_` stays null, importButton()
    // returns null, and the layout code below tests for it.
    if (onImport) {
        import_ =
            new AppButton(QStringLiteral("وارد کردن منو با هوش مصنوعی"), AppButtonType::ai, AppIcon::sparkle, this);
        import_->setObjectName(QStringLiteral("launchpadImportMenu"));
        import_->setOnPressed(mayManage ? std::move(onImport) : std::function<void()>());
    }
    auto *column = new QVBoxLayout(this);
    // The top 96 px belong to what paintEvent draws. The first line of chips ends at 16 + 38 + 28
    // = 82, which leaves 14 px before the buttons.
    column->setContentsMargins(AppSpacing::lg, 96, AppSpacing::lg, AppSpacing::lg);
    column->setSpacing(AppSpacing::sm);
    // `buttons_` exists on a wide card only; on a narrow one it stays null and resizeEvent has
    // nothing to turn.
    if (wide) {
        // Natural widths side by side; one under the other when they do not fit (resizeEvent).
        buttons_ = new QBoxLayout(QBoxLayout::LeftToRight);
        buttons_->setSpacing(AppSpacing::sm);
        buttons_->addWidget(add_, 0, Qt::AlignLeading);
        if (import_) buttons_->addWidget(import_, 0, Qt::AlignLeading);
        buttons_->addStretch(1);
        column->addLayout(buttons_);
    } else {
        column->addWidget(add_);
        if (import_) column->addWidget(import_);
    }
}

// Returns chip, chevron, chip, chevron, chip, so step i is at index 2i and the chevron after it at
// 2i + 1; paintEvent indexes the list that way. The font and the step texts here have to stay
// those of paintEvent, or the chips no longer fit their words.
QList<DashboardCatalogLaunchpadCard::RoadMapItem> DashboardCatalogLaunchpadCard::roadMap(int width) const {
    const QFontMetrics fm(fontOf(AppTheme::of(this), 12, 600));
    const QString steps[] = {QStringLiteral("منو"), QStringLiteral("دسته‌بندی"), QStringLiteral("غذا")};
    QList<RoadMapItem> items;
    int at = 0, line = 0;
    const auto place = [&](int w, bool chevron) {
        if (at > 0 && at + w > width) {
            at = 0;
            ++line;
        }
        items.push_back({at, line, w, chevron});
        at += w + 4;
    };
    for (int i = 0; i < 3; ++i) {
        // The 39 px around the word are 10 before the icon, 15 for the icon, 4 between icon and
        // word and 10 after it. paintEvent draws the word at 29 with a width of w - 39 to match.
        place(fm.horizontalAdvance(steps[i]) + 39, false);
        if (i < 2) place(14, true);
    }
    return items;
}

void DashboardCatalogLaunchpadCard::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    // Each further line of the road map pushes the buttons down by one.
    const QList<RoadMapItem> items = roadMap(width() - 32);
    const int lines = items.isEmpty() ? 1 : items.last().line + 1;
    // Lines only ever increase, so the last item carries the highest one. The 32 px per line equal
    // the step paintEvent uses: two lines make the top margin 128.
    if (auto *column = qobject_cast<QVBoxLayout *>(layout()))
        column->setContentsMargins(AppSpacing::lg, 96 + (lines - 1) * 32, AppSpacing::lg, AppSpacing::lg);
    if (!buttons_ || !import_) return;
    // Compares the natural widths of both buttons and a gap with the inner width. Buttons of 150
    // and 230 need 388, so they stand side by side from a card width of 420 upwards.
    const int need = add_->sizeHint().width() + 8 + import_->sizeHint().width();
    buttons_->setDirection(need <= width() - 32 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

void DashboardCatalogLaunchpadCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const ThemeData &t = AppTheme::of(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    paintDashboardCard(p, rect(), t);
    const QRect in = rect().adjusted(16, 16, -16, -16);
    AppIcons::paint(p, AppIcon::menuBook, fromStart(in, 0, 22, in.top() + 2, 22, rtl), t.colors.primary, rtl);
    drawText(p, fromStart(in, 30, in.width() - 30, in.top(), 26, rtl), QStringLiteral("کاتالوگ منوی خود را بسازید"),
             fontOf(t, 16, 700), t.colors.onSurface, startOf(rtl));
    // The road map: menu, category, food.
    const QString steps[] = {QStringLiteral("منو"), QStringLiteral("دسته‌بندی"), QStringLiteral("غذا")};
    const AppIcon stepIcons[] = {AppIcon::menuBook, AppIcon::category, AppIcon::fastfood};
    const QFont sf = fontOf(t, 12, 600);
    const QList<RoadMapItem> items = roadMap(in.width());
    for (int i = 0; i < 3; ++i) {
        // Even entries are the chips; see the order roadMap() returns.
        const RoadMapItem &item = items[i * 2];
        const int w = item.width;
        const QRect chip = fromStart(in, item.x, w, in.top() + 38 + item.line * 32, 28, rtl);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(t.colors.surfaceContainerHighest, 0.45));
        p.drawRoundedRect(chip, 8, 8);
        AppIcons::paint(p, stepIcons[i], fromStart(chip, 10, 15, chip.center().y() - 7, 15, rtl),
                        t.colors.onSurfaceVariant, rtl);
        drawText(p, fromStart(chip, 29, w - 39, chip.top(), chip.height(), rtl), steps[i], sf,
                 t.colors.onSurfaceVariant, startOf(rtl));
        if (i < 2) {
            const RoadMapItem &chevron = items[i * 2 + 1];
            // 45 is the chip's top offset of 38 plus 7, which centres the 14 px chevron on a chip
            // 28 px high.
            AppIcons::paint(p, AppIcon::chevronEnd,
                            fromStart(in, chevron.x, 14, in.top() + 45 + chevron.line * 32, 14, rtl),
                            t.colors.onSurfaceVariant, rtl);
        }
    }
}

} // namespace qiro::app::dashboard
