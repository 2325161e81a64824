/*
 * Builds the QR code repository, ties it to the app's cache invalidation and account reset, and
 * gives the route table the four QR pages. The pages share that one repository, so a refresh that
 * arrives through the invalidation hub reaches the same kept codes and lists they use. install()
 * must come first, as the page factories dereference the repository; the module must then outlive
 * every use of those factories.
 */
#include "features/qr_codes/module/qr_codes_module.h"

#include "core/networking/cache_invalidation_hub.h"
#include "core/networking/foundation_providers.h"
#include "core/ui_presentation/router.h"
#include "features/auth/data/local_account_data.h"
#include "features/feature_kit/app_route_table.h"
#include "features/feature_kit/app_services.h"
#include "features/qr_codes/data/qr_codes_repository.h"
#include "features/qr_codes/presentation/qr_code_detail_page.h"
#include "features/qr_codes/presentation/qr_code_form.h"
#include "features/qr_codes/presentation/qr_codes_page.h"
#include "features/qr_codes/presentation/qr_studio.h"
#include "features/qr_codes/presentation/qr_studio_page.h"
#include "features/tables/module/tables_module.h"

#include <QScrollArea>

namespace qiro::app::qr {

namespace {
const QString kQrDetailProvider = QStringLiteral("qrCodeDetailProvider");
const QString kQrListProvider = QStringLiteral("qrCodesListProvider");
} // namespace

QrCodesModule::QrCodesModule(AppServices &app, tables::TablesModule &tables) : app_(app), tables_(tables) {}

std::unique_ptr<QrCodesModule> QrCodesModule::install(AppServices &app, tables::TablesModule &tables) {
    std::unique_ptr<QrCodesModule> m(new QrCodesModule(app, tables));
    m->codes_ = std::make_unique<QrCodesRepository>(app.cloud().apiClient());
    // The app's QR invalidation reads a kept code again (every kept code without an id).
    QrCodesRepository *codes = m->codes_.get();
    // The hooks hold the bare repository pointer, so they are valid only while the module lives;
    // the destructor takes both providers out again.
    app.cloud().cacheInvalidation().registerProvider(
        kQrDetailProvider,
        CacheInvalidationRegistry::ProviderHooks{[codes] { codes->refreshDetails(); },
                                                 [codes](const QString &id) { codes->refreshDetail(id); }});
    // The second hook is left empty: lists are reloaded as a whole and have no refresh by id.
    app.cloud().cacheInvalidation().registerProvider(
        kQrListProvider, CacheInvalidationRegistry::ProviderHooks{[codes] { codes->invalidateLists(); }, {}});
    // The account reset forgets the kept codes before the session's caches go.
    auto &afterReset = app.localAccountData().hooks().afterReset;
    // There is one reset hook, so the earlier one is copied into "rest" before the assignment
    // replaces it, and runs afterwards. This hook is not removed when the module goes; the weak
    // pointer then reads as expired, the repository is left alone and the rest of the chain still
    // runs.
    afterReset = [codes, alive = std::weak_ptr<bool>(m->alive_), rest = afterReset] {
        if (!alive.expired()) codes->forgetDetails();
        if (rest) rest();
    };
    return m;
}

// The body runs before the members are destroyed, so the hooks are gone while the repository still
// exists. The repository is null only if install() failed before making it, and then nothing was
// registered.
QrCodesModule::~QrCodesModule() {
    if (codes_) {
        app_.cloud().cacheInvalidation().unregisterProvider(kQrDetailProvider);
        app_.cloud().cacheInvalidation().unregisterProvider(kQrListProvider);
    }
}

void QrCodesModule::installRoutes(AppRouteTable &routes) {
    // The factories below run after this method has returned. Capturing these two by reference is
    // still valid, because they name the module's long-lived objects and not locals; the shell is
    // held by shared pointer.
    AppServices &app = app_;
    tables::TablesModule &t = tables_;
    std::shared_ptr<ShellHooks> shell = routes.shell();
    // Each page waits for the venue and the branch its codes point into.
    const auto guarded = [shell, &t](QWidget *child, const QString &loadingTitle, const QString &name) {
        return t.guardedPage(*shell, child, loadingTitle, name);
    };
    // Calls guardedPage() itself, since it passes what qrCodesLoadingPage() gives where the other
    // pages pass a title.
    routes.setShellPage(QStringLiteral("/qr-codes"), [this, &app, &t, shell](const RouteMatch &) -> QWidget * {
        return t.guardedPage(*shell, new QrCodesPage(QrCodesPageDeps{*codes_, t.tables(), t.groups(), app, t.output()}),
                             qrCodesLoadingPage(), QStringLiteral("qrCodesRouteGuard"));
    });
    routes.setShellPage(QStringLiteral("/qr-codes/new"), [this, &app, &t, guarded](const RouteMatch &) -> QWidget * {
        auto *form = new QrCodeForm(QrFormDeps{*codes_, t.tables(), t.groups(), app}, std::nullopt);
        Router *router = app.router();
        // The move is queued, so the form finishes its own signal before the page under it can be
        // replaced. With the router as context, the call is dropped if the router is gone by then.
        QObject::connect(form, &QrCodeForm::done, form, [router] {
            if (router)
                QMetaObject::invokeMethod(
                    router, [router] { router->go(QStringLiteral("/qr-codes")); }, Qt::QueuedConnection);
        });
        auto *scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("qr_code_new_page"));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        // The scroll area takes ownership of the form. As it is resizable, the form follows the
        // view's width up to the 640 limit: in a view 1000 wide it stays at 640.
        scroll->setWidget(form);
        form->setMaximumWidth(640);
        return guarded(scroll, QStringLiteral("کد QR جدید"), QStringLiteral("qrCodeNewRouteGuard"));
    });
    routes.setShellPage(QStringLiteral("/qr-codes/:id"), [this, &app, &t, guarded](const RouteMatch &m) -> QWidget * {
        const QString id = m.params.value(QStringLiteral("id"));
        return guarded(new QrCodeDetailPage(QrDetailDeps{*codes_, t.tables(), t.groups(), app, t.output()}, id),
                       QStringLiteral("جزئیات کد QR"), QStringLiteral("qrCodeDetailRouteGuard"));
    });
    routes.setShellPage(QStringLiteral("/qr-codes/:id/design"),
                        [this, &app, &t, guarded](const RouteMatch &m) -> QWidget * {
                            // The id is copied out of the match, which is only a reference for the
                            // length of this call.
                            const QString id = m.params.value(QStringLiteral("id"));
                            return guarded(new QrStudioPage(QrStudioPageDeps{*codes_, app, t.output()}, id),
                                           QStringLiteral("طراحی QR"), QStringLiteral("qrStudioRouteGuard"));
                        });
}

} // namespace qiro::app::qr
