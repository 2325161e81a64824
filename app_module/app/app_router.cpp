#include "app/app_router.h"

#include "app/composition_root.h"
#include "app/route_guards.h"
#include "common/async/spawn.h"
#include "features/auth/presentation/otp_verify_page.h"
#include "features/auth/presentation/signin_page.h"
#include "features/auth/presentation/splash_page.h"
#include "features/auth/state/auth_controller.h"
#include "features/auth/state/splash_completed.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/foods/presentation/foods_pages.h"
#include "features/shell/presentation/placeholder_pages.h"

namespace qiro::app {

namespace {

struct Placeholder {
    const char *path;
    const char *title;
};

// The shell routes of features that later work builds, in the table's order.
const Placeholder kShellRoutes[] = {
    {"/dashboard", "داشبورد"},
    {"/locations", "مکانها"},
    {"/catalog", "منو"},
    {"/orders", "عملیات"},
    {"/orders/list", "سفارشها"},
    {"/delivery-management", "مدیریت ارسال"},
    {"/venues", "مجموعهها"},
    {"/venues/new", "مجموعه جدید"},
    {"/venues/:id", "مجموعه"},
    {"/venues/:id/appearance", "ظاهر مجموعه"},
    {"/qr-codes", "کدهای QR"},
    {"/qr-codes/new", "کد QR جدید"},
    {"/qr-codes/:id", "جزئیات کد QR"},
    {"/tables", "میزها"},
    {"/table-groups", "میزها"},
    {"/branches", "شعبهها"},
    {"/branches/new/:venueId", "شعبه جدید"},
    {"/branches/:venueId/:branchId", "جزئیات شعبه"},
    {"/branches/:venueId/:branchId/edit", "ویرایش"},
    {"/branches/:venueId/:branchId/overrides", "تنظیمات شعبه"},
    {"/branches/:venueId/:branchId/menus/new", "منوی شعبه"},
    {"/branches/:venueId/:branchId/menus/:branchMenuId/edit", "منوی شعبه"},
    {"/branches/:venueId/:branchId/menus/:branchMenuId/timings", "زمانبندی منو"},
    {"/displays", "نمایشگرها"},
    {"/displays/pair", "اتصال نمایشگر"},
    {"/displays/:id", "جزئیات نمایشگر"},
    {"/displays/:id/setup", "تنظیم نمایشگر"},
    {"/foods", "غذاها"},
    {"/foods/new", "غذای جدید"},
    {"/foods/:id", "جزئیات غذا"},
    {"/foods/:id/edit", "ویرایش"},
    {"/foods/:id/formula", "ویرایش"},
    {"/catalog/import", "ورود منو"},
    {"/catalog/icon-packs", "بستههای آیکون"},
    {"/bundles", "پکیجها"},
    {"/bundles/new", "پکیج جدید"},
    {"/bundles/:id", "ویرایش"},
    {"/bundles/:id/edit", "ویرایش"},
    {"/menus", "منوها"},
    {"/menus/new", "منوی جدید"},
    {"/menus/:id", "جزئیات منو"},
    {"/menus/:id/edit", "ویرایش"},
    {"/categories", "دستهبندیها"},
    {"/categories/new", "دستهبندی جدید"},
    {"/categories/:id", "جزئیات دستهبندی"},
    {"/categories/:id/edit", "ویرایش"},
    {"/dietary-tags", "برچسبهای غذایی"},
    {"/dietary-tags/new", "برچسب جدید"},
    {"/dietary-tags/:id", "ویرایش"},
    {"/modifier-groups", "افزودنیها"},
    {"/modifier-groups/new", "گروه افزودنی جدید"},
    {"/modifier-groups/:id", "جزئیات گروه افزودنی"},
    {"/modifier-groups/:id/edit", "ویرایش"},
    {"/modifier-groups/:id/items/new", "افزودنی جدید"},
    {"/modifier-items/:groupId/:itemId", "جزئیات افزودنی"},
    {"/modifier-items/:groupId/:itemId/edit", "ویرایش"},
    {"/modifier-items/:groupId/:itemId/child-groups/new", "گروه زیرمجموعه"},
    {"/modifier-items/:groupId/:itemId/child-groups/:childGroupId/edit", "ویرایش"},
    {"/promotions", "تخفیفها"},
    {"/ingredients", "مواد اولیه"},
    {"/inventory", "انبار"},
    {"/inventory/analytics", "تحلیل انبار"},
    {"/orders/analytics", "تحلیل سفارشها"},
    {"/inventory/transactions", "تراکنشهای انبار"},
    {"/settings", "تنظیمات"},
    {"/settings/notifications", "اعلانها"},
    {"/profile", "پروفایل"},
    {"/settings/business-profile", "پروفایل کسبوکار"},
    {"/settings/sessions", "نشستهای فعال"},
    {"/settings/lan-devices", "دستگاههای شبکه"},
    {"/employees", "کارکنان"},
    {"/activity-logs", "گزارش فعالیتها"},
    {"/printers", "چاپگرها"},
    {"/support", "پشتیبانی"},
};

AuthPageContext pageContext(CompositionRoot &root) {
    return AuthPageContext{
        root.authRepository(), root.authController(),      root.themeController(),           root.splashCompleted(),
        root.clock(),          &root.interactionTracker(), [&root] { return root.router(); }};
}

FoodsPageDeps foodsPageDeps(CompositionRoot &root) {
    return FoodsPageDeps{root.foodsBackend(), root.vendorContext(), root.imagePicker(), &root.interactionTracker()};
}

QWidget *placeholder(const char *title) {
    return new PlaceholderWorkspacePage(QString::fromUtf8(title), QStringLiteral("این بخش بهزودی فعال میشود."));
}

RouteDefinition page(QString path, std::function<QWidget *(const RouteMatch &)> builder, RouteRedirect redirect = {}) {
    RouteDefinition d;
    d.path = std::move(path);
    d.builder = std::move(builder);
    d.redirect = std::move(redirect);
    return d;
}

} // namespace

std::unique_ptr<Router> createAppRouter(CompositionRoot &root, AppRouterOptions options) {
    AuthController &auth = root.authController();
    VendorContextController &context = root.vendorContext();
    SplashCompleted &splash = root.splashCompleted();
    const auto wide = [options] {
        const int width = options.windowWidth ? options.windowWidth() : 1280;
        return width >= 900 || (options.hasDesktopSidebar && options.hasDesktopSidebar());
    };
    const auto signout = [&auth] { common::spawn(auth.signout(), QStringLiteral("signout")); };

    QList<RouteDefinition> top;
    top << page("/", [&root](const RouteMatch &) { return new SplashPage(pageContext(root)); });
    top << page("/signin", [&root](const RouteMatch &m) { return SigninPage::fromState(pageContext(root), m); });
    top << page("/otp-verify", [&root](const RouteMatch &m) { return OtpVerifyPage::fromState(pageContext(root), m); });
    top << page("/forgot-password", [](const RouteMatch &) { return placeholder("فراموشی رمز عبور"); });
    top << page("/reset-password", [](const RouteMatch &) { return placeholder("بازیابی رمز عبور"); });
    top << page("/onboarding", [](const RouteMatch &) { return placeholder("راهاندازی مجموعه"); });
    top << page("/account-unavailable", [signout](const RouteMatch &) {
        return new AccountStatusPage(QStringLiteral("حساب کاربری در دسترس نیست"),
                                     QStringLiteral("دسترسی این حساب محدود شده است."), signout);
    });
    top << page("/account-inactive", [signout](const RouteMatch &) {
        return new AccountStatusPage(QStringLiteral("حساب غیرفعال است"),
                                     QStringLiteral("برای فعالسازی حساب با پشتیبانی تماس بگیرید."), signout);
    });
    top << page("/password-change-required", [](const RouteMatch &) {
        return new PlaceholderWorkspacePage(QStringLiteral("تغییر رمز عبور اجباری"),
                                            QStringLiteral("لطفا رمز عبور خود را تغییر دهید."));
    });
    top << page("/waiter/select-branch", [](const RouteMatch &) { return placeholder("انتخاب شعبه"); });
    top << page("/waiter", [](const RouteMatch &) { return placeholder("سفارشگیری"); });

    RouteDefinition shell;
    shell.shellBuilder = [signout](const RouteMatch &) -> ShellView * { return new BasicShellView(signout); };
    for (const auto &p : kShellRoutes) {
        const QString path = QString::fromLatin1(p.path);
        const char *title = p.title;
        RouteRedirect redirect;
        if (path == QLatin1String("/locations") || path == QLatin1String("/catalog")) {
            redirect = [wide](const RouteMatch &) -> std::optional<QString> {
                if (wide()) return QStringLiteral("/dashboard");
                return std::nullopt;
            };
        } else if (path == QLatin1String("/orders")) {
            redirect = [wide](const RouteMatch &m) -> std::optional<QString> {
                if (wide() && m.path == QLatin1String("/orders")) return QStringLiteral("/orders/list");
                return std::nullopt;
            };
        } else if (path == QLatin1String("/table-groups")) {
            redirect = [](const RouteMatch &m) -> std::optional<QString> {
                const QString query = m.query.toString(QUrl::FullyEncoded);
                return query.isEmpty() ? QStringLiteral("/tables") : QStringLiteral("/tables?") + query;
            };
        }
        if (path == QLatin1String("/foods")) {
            shell.routes << page(path, [&root](const RouteMatch &) { return new FoodsListPage(foodsPageDeps(root)); });
            continue;
        }
        if (path == QLatin1String("/dietary-tags")) {
            shell.routes << page(path,
                                 [&root](const RouteMatch &) { return new DietaryTagsListPage(foodsPageDeps(root)); });
            continue;
        }
        shell.routes << page(
            path, [title](const RouteMatch &) { return placeholder(title); }, redirect);
    }
    top << shell;

    RouteGuards guards([&auth, &context, &splash] {
        RouteGuardInputs in;
        in.authLoading = auth.isLoading();
        in.session = auth.session();
        in.splashCompleted = splash.isCompleted();
        in.context = context.state();
        return in;
    });
    auto router = std::make_unique<Router>(top, QStringLiteral("/"),
                                           [guards](const RouteMatch &m) { return guards.redirect(m.location); });
    router->setErrorBuilder(
        [](const QString &location, const QString &) -> QWidget * { return new NoRoutePage(QUrl(location).path()); });
    // Every change of the sign-in state or the splash runs the guards again.
    router->setRefreshListenable(auth);
    router->setRefreshListenable(splash);
    return router;
}

} // namespace qiro::app
