/*
 * Lays out page headers around one leading slot that holds a menu button, a back button or
 * nothing. AppPageHeader either wraps the caller's content or moves the bar's parameters into a
 * top bar, forcing its own insets on them. The bar builds both leading buttons up front, and
 * updateLeading() switches their visibility by window width, path and menu handler: at the end of
 * construction, on window resizes and on show. The top inset is one value for the whole process,
 * read while the widgets are built, so it has to be set before them.
 */
#include "shared/components/app_page_header.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/responsive/app_breakpoints.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/themed_label.h"

namespace qiro::app {

namespace {
int gTopInset = 0;
}

// ---- Top bar ----------------------------------------------------------------------

AppPageHeaderTopBar::AppPageHeaderTopBar(Params params, QWidget *parent) : QWidget(parent), p_(std::move(params)) {
    setObjectName(QStringLiteral("app_page_header_top_bar"));
    new WindowResizeWatch(this, [this] { updateLeading(); });
    // An inset of 24 gives a top margin of 32 and a height of 76, which leaves the row its full
    // 44.
    const int top = p_.applyTopSafeArea ? StatusBarSafeZone::systemTopInset() + 8 : 0;
    setFixedHeight(kHeight + top);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(p_.insets.left(), top, p_.insets.right(), 0);
    row->setSpacing(0);

    menu_ = new AppIconButton(AppIcon::menu, 22, 44, roles::onSurface, this);
    menu_->setObjectName(QStringLiteral("app_page_header_menu"));
    menu_->setToolTip(QStringLiteral("منو"));
    // With the explicit menu type a narrow window shows this button even when there is no handler;
    // it is then disabled.
    menu_->setEnabled(bool(p_.onMenu));
    connect(menu_, &QAbstractButton::clicked, this, [this] {
        if (p_.onMenu) p_.onMenu();
    });
    back_ = new AppIconButton(AppIcon::arrowBack, 22, 44, roles::onSurface, this);
    back_->setObjectName(QStringLiteral("app_page_header_back"));
    back_->setToolTip(QStringLiteral("بازگشت"));
    connect(back_, &QAbstractButton::clicked, this, [this] {
        // The caller's handler wins; the default one gets the fallback path, and with neither a
        // click does nothing.
        if (p_.onBack)
            p_.onBack();
        else if (p_.onDefaultBack)
            p_.onDefaultBack(p_.backFallbackPath);
    });
    leadingGap_ = new QWidget(this);
    leadingGap_->setFixedWidth(8);
    row->addWidget(menu_);
    row->addWidget(back_);
    row->addWidget(leadingGap_);

    QFont titleFont = AppTypography::font(18, 700);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.3);
    auto *title = new ThemedLabel(p_.title, titleFont, roles::onSurface, this);
    title->setObjectName(QStringLiteral("app_page_header_title"));
    title->setElide(true);
    row->addWidget(title, 1);

    // Work on a copy, so the settings button ends the row without entering p_.actions. Entries
    // must be non-null: each is reparented to the bar, which then owns it.
    QList<QWidget *> actions = p_.actions;
    if (p_.showSettingsAction) {
        settings_ = new AppIconButton(AppIcon::settings, 22, 44, roles::onSurface, this);
        settings_->setObjectName(QStringLiteral("app_page_header_settings"));
        settings_->setToolTip(QStringLiteral("تنظیمات"));
        connect(settings_, &QAbstractButton::clicked, this, [this] {
            if (p_.onSettings) p_.onSettings();
        });
        actions.append(settings_);
    }
    if (!actions.isEmpty()) {
        row->addSpacing(8);
        for (QWidget *a : actions) {
            row->addSpacing(4);
            a->setParent(this);
            row->addWidget(a);
        }
    }
    // Has to come after the buttons and the gap exist, since updateLeading() uses all three
    // unchecked.
    updateLeading();
}

bool AppPageHeaderTopBar::isHubPath(const QString &path) {
    // Whole paths only: "/orders" is a hub, while "/orders/12" is not and gets a back button under
    // the automatic type.
    return path == QLatin1String("/orders") || path == QLatin1String("/catalog") ||
           path == QLatin1String("/dashboard") || path == QLatin1String("/locations");
}

AppPageHeaderTopBar::Leading AppPageHeaderTopBar::leadingFor(AppPageHeaderLeadingType type, bool wide, bool hub,
                                                             bool hasOnMenu) {
    switch (type) {
    case AppPageHeaderLeadingType::none:
    case AppPageHeaderLeadingType::custom: return Leading::none;
    case AppPageHeaderLeadingType::back: return Leading::back;
    case AppPageHeaderLeadingType::menu:
        if (wide) return hub ? Leading::none : Leading::back;
        return Leading::menu;
    // On "/orders" with a menu handler, a narrow window shows the menu and a wide one nothing;
    // without a handler both show nothing.
    case AppPageHeaderLeadingType::automatic:
        if (!hub) return Leading::back;
        return (!hasOnMenu || wide) ? Leading::none : Leading::menu;
    }
    return Leading::none;
}

void AppPageHeaderTopBar::updateLeading() {
    const bool wide = AppBreakpoints::windowWidth(this) >= AppBreakpoints::shellWide;
    leading_ = leadingFor(p_.leadingType, wide, isHubPath(p_.location), bool(p_.onMenu));
    menu_->setVisible(leading_ == Leading::menu);
    back_->setVisible(leading_ == Leading::back);
    leadingGap_->setVisible(leading_ != Leading::none);
}

void AppPageHeaderTopBar::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    // The bar may have been built before it was placed in its window, so the width is read again
    // here.
    updateLeading();
}

// ---- Header -----------------------------------------------------------------------

AppPageHeader::AppPageHeader(Params params, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("app_page_header"));
    auto *col = new QVBoxLayout(this);
    col->setSpacing(0);
    // Custom content replaces the bar, so topBar() stays null, and the top inset is added here
    // because no bar does it.
    if (params.customContent) {
        col->setContentsMargins(0, StatusBarSafeZone::systemTopInset() + 8, 0, 0);
        custom_ = params.customContent;
        custom_->setParent(this);
        col->addWidget(custom_);
        return;
    }
    col->setContentsMargins(0, 0, 0, 8);
    auto bar = std::move(params.topBar);
    bar.applyTopSafeArea = true;
    bar.insets = QMargins(params.horizontalInset, 0, params.horizontalInset, 0);
    topBar_ = new AppPageHeaderTopBar(std::move(bar), this);
    col->addWidget(topBar_);
}

// ---- Status bar safe zone ---------------------------------------------------------

StatusBarSafeZone::StatusBarSafeZone(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("status_bar_safe_zone"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedHeight(systemTopInset());
    setVisible(systemTopInset() > 0);
}

int StatusBarSafeZone::systemTopInset() { return gTopInset; }
// A negative inset counts as zero.
void StatusBarSafeZone::setSystemTopInset(int inset) { gTopInset = std::max(0, inset); }

void StatusBarSafeZone::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), AppTheme::of(this).scaffoldBackground);
}

} // namespace qiro::app
