/*
 * Builds a bottom sheet that shows either the unauthorized view or a fixed notice of icon, heading
 * and text, and names the kinds of price override. A free function makes the sheet's whole body
 * from the page context before the base class is constructed, so the view permission is read once
 * per sheet. Showing the sheet goes through a builder that makes a new page from a copied context.
 */
#include "features/venues/presentation/branch_overrides_page.h"

#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "features/auth/state/vendor_context_controller.h"
#include "shared/components/unauthorized_page_view.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/themed_label.h"

#include <QPainter>
#include <QVBoxLayout>

namespace qiro::app {

namespace {

// The colour is looked up in the theme at every paint, so a repaint after a theme change picks up
// the new primary colour.
class BigIcon : public QWidget {
public:
    explicit BigIcon(QWidget *parent) : QWidget(parent) { setFixedSize(56, 56); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        AppIcons::paint(p, AppIcon::construction, QRectF(rect()), AppTheme::of(this).colors.primary);
    }
};

// Runs in the constructor's initializer list, before the page exists, so it takes all it needs
// from ctx. The body is made without a parent and handed to the sheet through p.body.
QiroBottomSheet::Params paramsFor(const VenuePageContext &ctx) {
    QiroBottomSheet::Params p;
    p.title = QStringLiteral("تغییرات اختصاصی شعبه");
    auto *body = new QWidget;
    auto *l = new QVBoxLayout(body);
    l->setContentsMargins(AppSpacing::insets(AppSpacing::sm, AppSpacing::xxl));
    l->setSpacing(AppSpacing::md);
    // Both branches fill the same body, so a role without the permission still gets a sheet, just
    // with other content.
    if (!ctx.vendorContext.state().canView(QStringLiteral("branches"))) {
        l->addWidget(new UnauthorizedPageView(QStringLiteral("شعبه‌ها"), {}, body));
    } else {
        l->addWidget(new BigIcon(body), 0, Qt::AlignHCenter);
        auto *heading = new ThemedLabel(QStringLiteral("مدیریت تغییرات اختصاصی (Overrides)"),
                                        AppTypography::font(16, 700), roles::onSurface, body);
        heading->setAlignment(Qt::AlignCenter);
        heading->setObjectName(QStringLiteral("branchOverridesHeading"));
        l->addWidget(heading);
        auto *text = new ThemedLabel(
            QStringLiteral(
                "رابط کاربری این بخش در نسخه‌های بعدی تکمیل خواهد شد. در حال حاضر امکان تعریف قیمت یا موجودی اختصاصی برای شعبه به صورت UI پیاده‌سازی نشده است."),
            AppTypography::font(13), roles::onSurfaceVariant, body);
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignCenter);
        l->addWidget(text);
    }
    p.body = body;
    return p;
}

} // namespace

QString toString(PricingOverrideType type) {
    switch (type) {
    case PricingOverrideType::base: return QStringLiteral("PricingOverrideType.base");
    case PricingOverrideType::absolute: return QStringLiteral("PricingOverrideType.absolute");
    case PricingOverrideType::relative: return QStringLiteral("PricingOverrideType.relative");
    }
    // Reached only by a value outside the three kinds, which gives a null string. With no default
    // case, a compiler can warn when a new kind is added and not handled here.
    return {};
}

QString pricingOverrideLabel(PricingOverrideType type) {
    switch (type) {
    case PricingOverrideType::base: return QStringLiteral("قیمت پایه");
    case PricingOverrideType::absolute: return QStringLiteral("ایستا (ثابت)");
    case PricingOverrideType::relative: return QStringLiteral("شناور (تغییر)");
    }
    return {};
}

BranchOverridesPage::BranchOverridesPage(VenuePageContext ctx, QWidget *parent)
    : QiroBottomSheet(paramsFor(ctx), parent) {
    setObjectName(QStringLiteral("branchOverridesPage"));
}

QCoro::Task<void> BranchOverridesPage::show(QWidget *context, VenuePageContext ctx) {
    const auto builder = [ctx]() -> QWidget * { return new BranchOverridesPage(ctx); };
    co_await QiroBottomSheet::show(context, builder);
}

} // namespace qiro::app
