#include "features/catalog/presentation/catalog_pages.h"

#include "core/errors/offline_sync_queued_exception.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "features/catalog/domain/catalog_reorder.h"
#include "features/catalog/presentation/catalog_page_widgets.h"
#include "features/catalog/presentation/catalog_placeholders.h"
#include "features/catalog/presentation/catalog_setup_pages.h"
#include "features/catalog/presentation/catalog_sidebar.h"
#include "features/catalog/presentation/category_pages.h"
#include "features/catalog/presentation/menu_sheets.h"
#include "features/catalog/state/catalog_module.h"
#include "shared/components/app_confirm_dialog.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/entity_cards.h"
#include "shared/components/header/app_page_header.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_card_options_overlay.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/scaffold/app_scrollable_page_scaffold.h"
#include "shared/components/scaffold/paged_list_page.h"
#include "shared/components/search_select.h"
#include "shared/components/sheets/filter/qiro_filter_bottom_sheet.h"
#include "shared/components/unauthorized_page_view.h"
#include "shared/components/venue_branch_fields.h"
#include "shared/utils/flow_layout.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/section_cards.h"
#include "shared/widgets/themed_label.h"

#include <QHBoxLayout>

#include <QVBoxLayout>
#include <algorithm>

namespace qiro::app::catalog {

using namespace parts;

namespace {

// One thing that holds the menu: its icon, the count (when there is one) and a label.
QWidget *dependencyPill(AppIcon icon, std::optional<int> count, const QString &label) {
    auto *pill = new AppCard(nullptr, QMargins(10, 6, 10, 6));
    pill->setObjectName(QStringLiteral("menuDependencyPill"));
    auto *row = new QHBoxLayout;
    row->setSpacing(AppSpacing::s);
    row->addWidget(new AppIconView(icon, 16, [](const ThemeData &t) { return t.status.warning; }));
    if (count) row->addWidget(text(QLocale(QLocale::Persian, QLocale::Iran).toString(*count), 13, 700));
    row->addWidget(text(label, 12, 600, true));
    pill->contentLayout()->addLayout(row);
    pill->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return pill;
}

} // namespace

QCoro::Task<void> showMenuDeleteBlockedDialog(QWidget *context, int categoriesCount, int foodsCount,
                                              QString displayName) {
    auto builder = [categoriesCount, foodsCount, displayName]() -> QWidget * {
        auto *body = new QWidget;
        body->setObjectName(QStringLiteral("menuDeleteBlocked"));
        auto *col = new QVBoxLayout(body);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(AppSpacing::md);
        auto *head = new QHBoxLayout;
        head->setSpacing(AppSpacing::sm);
        head->addWidget(
            new AppIconView(AppIcon::warningRounded, 22, [](const ThemeData &t) { return t.status.warning; }));
        auto *title = text(QStringLiteral("حذف «") + displayName + QStringLiteral("» ممکن نیست"), 15, 700);
        title->setObjectName(QStringLiteral("menuDeleteBlockedTitle"));
        // One line: a long name is cut at its end rather than wrapped.
        title->setElide(true);
        head->addWidget(title, 1);
        col->addLayout(head);
        auto *box = new AppCard(nullptr, QMargins(12, 12, 12, 12));
        // The pills wrap onto further rows on a narrow sheet.
        auto *pillHolder = new QWidget;
        pillHolder->setObjectName(QStringLiteral("menuDependencyPills"));
        auto *pills = new FlowLayout(pillHolder, 8, 8);
        pills->setContentsMargins(0, 0, 0, 0);
        if (categoriesCount > 0)
            pills->addWidget(
                dependencyPill(AppIcon::category, categoriesCount, QStringLiteral("دسته‌بندی متصل")));
        if (foodsCount > 0)
            pills->addWidget(dependencyPill(AppIcon::fastfood, foodsCount, QStringLiteral("غذای متصل")));
        if (categoriesCount <= 0 && foodsCount <= 0)
            pills->addWidget(dependencyPill(AppIcon::link, std::nullopt,
                                            QStringLiteral("دارای دسته‌بندی یا غذای متصل")));
        box->contentLayout()->addWidget(pillHolder);
        col->addWidget(box);
        col->addWidget(text(QStringLiteral("ابتدا موارد متصل را از این منو جدا یا حذف کنید."), 13, 400, true));
        auto *footer = new QWidget;
        auto *fl = new QVBoxLayout(footer);
        fl->setContentsMargins(0, 0, 0, 0);
        auto *ok = new AppButton(QStringLiteral("متوجه شدم"), AppButtonType::primary, AppIcon::none, footer);
        ok->setObjectName(QStringLiteral("menuDeleteBlockedOk"));
        ok->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        fl->addWidget(ok);
        QiroBottomSheet::Params p;
        p.title = QStringLiteral("حذف منو ممکن نیست");
        p.body = body;
        p.footer = footer;
        auto *sheet = new QiroBottomSheet(std::move(p));
        QObject::connect(ok, &AppButton::clicked, sheet, [sheet] { sheet->closeWith(std::nullopt); });
        return sheet;
    };
    co_await QiroBottomSheet::show(context, builder);
}

} // namespace qiro::app::catalog
