/*
 * Builds a small settings page with one group label and one card, whose button passes the LAN
 * devices route to the callback given by the creator. The page does no navigation itself and keeps
 * no state of its own.
 */
#include "features/lan/presentation/lan_settings_entry_page.h"
#include "features/lan/presentation/lan_devices_parts.h"

#include "core/theme/app_spacing.h"
#include "shared/components/header/app_page_header.h"
#include "shared/components/scaffold/app_scrollable_page_scaffold.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/themed_label.h"

#include <QVBoxLayout>

namespace qiro::app::lan {

using namespace devices_parts;

LanSettingsEntryPage::LanSettingsEntryPage(std::function<void(const QString &)> open, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("lanSettingsEntryPage"));
    setLayoutDirection(Qt::RightToLeft);
    auto *content = new QWidget(this);
    auto *v = new QVBoxLayout(content);
    v->setContentsMargins(AppSpacing::all(AppSpacing::md));
    v->setSpacing(AppSpacing::sm);
    v->addWidget(
        lanLabel(QStringLiteral("مدیریت و دسترسی‌ها"), 13, 600, roles::onSurfaceVariant, content));
    auto *card = new AppCard(content, QMargins(8, 8, 8, 8));
    auto *entry = new AppButton(QStringLiteral("شبکه محلی"), AppButtonType::text, AppIcon::settings, card);
    entry->setObjectName(QStringLiteral("settingsLanDevicesEntry"));
    // The callback is captured by value, since the constructor's parameter is gone by the time of
    // a click. With an empty callback a click does nothing.
    connect(entry, &QAbstractButton::clicked, this, [open] {
        if (open) open(QStringLiteral("/settings/lan-devices"));
    });
    card->setChild(entry);
    v->addWidget(card);
    // The stretch takes the spare height, so the label and card stay at the top.
    v->addStretch(1);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    AppScrollablePageScaffold::Params sp;
    sp.child = content;
    outer->addWidget(new AppScrollablePageScaffold(std::move(sp), this));
}

} // namespace qiro::app::lan
