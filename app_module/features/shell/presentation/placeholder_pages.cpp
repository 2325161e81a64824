/*
 * Builds three simple full-page messages: a titled workspace with an empty state, an account
 * notice with a sign-out button, and a notice for an unknown path. Each constructor assembles its
 * whole layout once from its arguments, and the child widgets belong to the page through Qt
 * parenting. All three paint their background through the same helper.
 */
#include "features/shell/presentation/placeholder_pages.h"

#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/components/branch_venue_selector.h"
#include "shared/components/header/app_page_header.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/themed_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace qiro::app {

namespace {

// The theme is looked up on every paint, so a repaint after a theme change picks up the new
// colour.
void fillBackground(QWidget *w) {
    QPainter p(w);
    p.fillRect(w->rect(), AppTheme::of(w).scaffoldBackground);
}

} // namespace

PlaceholderWorkspacePage::PlaceholderWorkspacePage(const QString &title, const QString &message,
                                                   const AppPageHeaderServices *services,
                                                   std::optional<QString> location, QWidget *parent,
                                                   BranchVenueContext *branchSwitch)
    : QWidget(parent), title_(title) {
    setObjectName(QStringLiteral("placeholderWorkspacePage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(AppSpacing::sm, AppSpacing::md, AppSpacing::sm, AppSpacing::xxl);
    AppPageHeaderTopBar::Params header;
    header.title = title;
    header.leadingType = AppPageHeaderLeadingType::automatic;
    header.services = services;
    header.location = std::move(location);
    // Without a branch context the header simply has no selector. The chip has to join the actions
    // before the header parameters are moved into the bar below.
    if (branchSwitch) {
        auto *chip = new AppBranchVenueSelector(*branchSwitch, this);
        chip->setObjectName(QStringLiteral("headerBranchVenueSelector"));
        header.actions << chip;
    }
    auto *bar = new AppPageHeaderTopBar(std::move(header), this);
    bar->setObjectName(QStringLiteral("placeholderHeader"));
    layout->addWidget(bar);
    // This stretch and the equal one after the empty state share the spare height, which centres
    // the message in the space under the header.
    layout->addStretch(1);
    // The Persian title says that the page is waiting for the backend to be completed.
    auto *empty =
        new EmptyStateView(QStringLiteral("در انتظار تکمیل backend"), message, AppIcon::settingsTune, {}, {}, this);
    layout->addWidget(empty);
    layout->addStretch(1);
}

void PlaceholderWorkspacePage::paintEvent(QPaintEvent *) { fillBackground(this); }

AccountStatusPage::AccountStatusPage(const QString &title, const QString &message, std::function<void()> onSignout,
                                     QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("accountStatusPage"));
    auto *outer = new QVBoxLayout(this);
    outer->addStretch(1);
    auto *card = new QWidget(this);
    // Between these limits the card follows its contents; the centre alignment used when it is
    // added keeps it from filling the page's width.
    card->setMinimumWidth(420);
    card->setMaximumWidth(520);
    auto *column = new QVBoxLayout(card);
    column->addWidget(new AppErrorState(title, message, {}, card));
    signout_ = new AppButton(QStringLiteral("خروج"), AppButtonType::outline, AppIcon::none, card);
    signout_->setObjectName(QStringLiteral("accountStatusSignout"));
    // The callback is captured by value because clicks come long after the constructor has
    // returned. An empty one is allowed and makes the button do nothing.
    QObject::connect(signout_, &AppButton::clicked, this, [onSignout] {
        if (onSignout) onSignout();
    });
    column->addWidget(signout_);
    outer->addWidget(card, 0, Qt::AlignHCenter);
    outer->addStretch(1);
}

void AccountStatusPage::paintEvent(QPaintEvent *) { fillBackground(this); }

NoRoutePage::NoRoutePage(const QString &path, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("noRoutePage"));
    auto *layout = new QVBoxLayout(this);
    // The Persian text means "route not found" and is followed by the path exactly as it was
    // passed in.
    auto *label = new ThemedLabel(
        QStringLiteral("مسیر پیدا نشد: ") + path, AppTypography::font(16),
        [](const ThemeData &t) { return t.colors.onSurface; }, this);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}

void NoRoutePage::paintEvent(QPaintEvent *) { fillBackground(this); }

} // namespace qiro::app
