/*
 * Builds the modifier feature's objects and maps its URLs to pages. The route builders capture the
 * module and read its state and inventory each time a page is built, so the module must outlive
 * the routes. A URL that stands for a form builds the list or detail page beneath it, marks that
 * page with the concrete path, and opens the form once the page is first shown. When the form
 * closes, the mark decides whether the router goes back with the result or the page stays and
 * reloads. Pages are wrapped in a guard on the shell's required context before they are returned.
 */
#include "features/modifiers/module/modifiers_module.h"

#include "common/async/spawn.h"
#include "core/networking/foundation_providers.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_typography.h"
#include "core/ui_presentation/router.h"
#include "features/auth/state/lookups_state.h"
#include "features/feature_kit/app_route_table.h"
#include "features/feature_kit/app_services.h"
#include "features/feature_kit/guarded_loading_page.h"
#include "features/modifiers/presentation/modifier_cards.h"
#include "features/modifiers/presentation/modifier_pages.h"
#include "shared/components/scaffold/required_context_guard.h"
#include "shared/widgets/themed_label.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace qiro::app {

using namespace modifiers;

ModifiersModule::ModifiersModule(AppServices &app) : app_(app) {}

std::unique_ptr<ModifiersModule> ModifiersModule::install(AppServices &app) {
    // The constructor is private, so std::make_unique cannot reach it and the pointer is built by
    // hand.
    std::unique_ptr<ModifiersModule> m(new ModifiersModule(app));
    ApiClient &client = app.cloud().apiClient();
    m->repository_ = std::make_unique<ModifiersRepository>(client);
    // Needs the repository built first, since it is constructed from *repository_. The unique_ptr
    // keeps that object at one address for the module's life.
    m->state_ =
        std::make_unique<ModifierState>(*m->repository_, app.cloud().cacheInvalidation(), &app.undoDeleteManager());
    m->cloudInventory_ = std::make_unique<CloudModifierInventory>(client);
    return m;
}

// Defined here because the header only forward-declares the owned types, and unique_ptr needs them
// complete to delete them. The state goes before the repository it was built on.
ModifiersModule::~ModifiersModule() {
    state_.reset();
    cloudInventory_.reset();
    repository_.reset();
}

// Chosen again at each call, so useInventory affects the pages built after it, and giving it null
// goes back to the cloud's routes.
ModifierInventory &ModifiersModule::inventory() const {
    return inventoryOverride_ ? *inventoryOverride_ : *cloudInventory_;
}

std::function<QCoro::Task<std::vector<common::json::Json>>()> ModifiersModule::groupChoices() const {
    ModifierState *state = state_.get();
    return [state]() -> QCoro::Task<std::vector<common::json::Json>> {
        // The captured pointer is read before the coroutine first suspends, and only locals are
        // used after it, so the closure itself may be gone by the time the groups arrive. The
        // state must still exist when the function is called.
        const QList<ModifierGroup> groups = co_await state->groups().future();
        std::vector<common::json::Json> out;
        for (const ModifierGroup &g : groups)
            out.push_back(g.toJson());
        co_return out;
    };
}

namespace {

// What a modifier route shows while the sign-in and the venues load: its title over the card placeholders.
QWidget *modifiersLoadingPage(const QString &title, const QString &name) {
    auto *page = new QWidget;
    page->setObjectName(name);
    auto *col = new QVBoxLayout(page);
    col->setContentsMargins(AppSpacing::lg, AppSpacing::lg, AppSpacing::lg, 0);
    col->setSpacing(AppSpacing::sm);
    col->addWidget(new ThemedLabel(title, AppTypography::font(20, 800), roles::onSurface));
    col->addWidget(modifierCardSkeletonList(), 1);
    return page;
}

} // namespace

namespace {

// Runs once, the first time the watched page is shown: a route's page can be
// built and dropped without ever showing (the shell builds some ahead).
class ModifierFirstShow : public QObject {
public:
    // Owned by the page, so a page dropped without being shown takes the watcher and its pending
    // run with it.
    ModifierFirstShow(QWidget *page, std::function<void()> run) : QObject(page), run_(std::move(run)) {
        page->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Show && run_) {
            watched->removeEventFilter(this);
            // A moved-from std::function has an unspecified value, so run_ is emptied explicitly
            // to make the test above fail from now on.
            const std::function<void()> run = std::move(run_);
            run_ = {};
            // Waits for the event loop, so the form opens after the show event has been dealt
            // with. With this as the timer's context, deleting the page first cancels the run.
            QTimer::singleShot(0, this, run);
        }
        return false;
    }

private:
    std::function<void()> run_;
};

// Opens a form over the page a route built, once the page is shown. A page
// pushed by another goes back to it with the form's result; a page reached
// directly stays and reloads what it shows.
template <class Page>
void openOverPage(Page *page, Router *router, std::function<QCoro::Task<std::optional<QVariant>>(Page *)> open,
                  std::function<void(Page *)> reload) {
    QPointer<Page> guard(page);
    new ModifierFirstShow(page, [guard, router, open, reload] {
        if (!guard) return;
        common::spawnCallable(
            [guard, router, open, reload]() -> QCoro::Task<void> {
                const std::optional<QVariant> result = co_await open(guard.data());
                // The page may have been deleted while the form was open.
                if (!guard) co_return;
                // A form closed without a result and one that returned false both count as not
                // saved.
                const bool saved = result && result->toBool();
                // Pops only if there is a page to go back to and this route is still the current
                // one. For example, a page marked /modifier-groups/42/edit pops while the router
                // is at that path; if the user has moved on to another path, a pop would remove
                // the wrong page. An unsaved form pops too, with false.
                if (router && router->canPop() &&
                    router->currentPath() == std::optional<QString>(guard->property("modifierRoutePath").toString())) {
                    router->pop(QVariant(saved));
                    co_return;
                }
                if (saved && reload) reload(guard.data());
            },
            QStringLiteral("modifier routed form"));
    });
}

} // namespace

void ModifiersModule::installRoutes(AppRouteTable &routes) {
    const std::shared_ptr<ShellHooks> shell = routes.shell();
    const auto deps = [this, shell](const RouteMatch &match) {
        AppServices &app = app_;
        ModifierPageDeps d{*state_, inventory(), app.vendorContext()};
        d.tracker = &app.interactionTracker();
        d.fab = &app.fabVisibility();
        d.speedDial = &app.speedDialOptions();
        d.headerServices = shell->headerServices();
        d.location = match.location;
        d.router = app.router();
        app.branchesLookup().ensureLoaded(); // read by the forms the page opens
        // Capturing the local reference binds to the AppServices object itself, so these functions
        // stay valid after this call returns, for as long as the app services live.
        d.branches = [&app] {
            QList<ModifierBranchChoice> out;
            app.branchesLookup().ensureLoaded();
            // Until the lookup has a value the list is empty, which looks the same as having no
            // branches; the two functions below tell the cases apart.
            if (const auto *value = app.branchesLookup().state().valueOrNull())
                for (const BranchLookupItem &b : *value)
                    out.push_back({b.id, b.name, b.venueId.value_or(QString()), b.venueName.value_or(QString())});
            return out;
        };
        // An error counts only while there is no value, so branches already loaded stay usable.
        // With a value, both this and branchesLoading are false.
        d.branchesFailed = [&app] {
            const auto &state = app.branchesLookup().state();
            return !state.hasValue() && state.hasError();
        };
        d.branchesLoading = [&app] {
            const auto &state = app.branchesLookup().state();
            return !state.hasValue() && !state.hasError();
        };
        d.branchesSource = &app.branchesLookup();
        return d;
    };
    // A name the pattern does not have gives an empty string; itemRoute relies on this for
    // childGroupId.
    const auto param = [](const RouteMatch &m, const char *key) { return m.params.value(QString::fromLatin1(key)); };
    // Stores the concrete path, not the pattern, because openOverPage compares it with the
    // router's current path. A page left unmarked would not match and so would not pop.
    const auto mark = [](QWidget *page, const RouteMatch &m) {
        page->setProperty("modifierRoutePath", m.path);
        return page;
    };

    // The library and a group's pages wait for the sign-in and the venues.
    const auto guarded = [this, shell](QWidget *child, bool library) -> QWidget * {
        QWidget *loading = library ? modifiersLoadingPage(QStringLiteral("افزودنی‌ها"),
                                                          QStringLiteral("modifiersLoadingPage"))
                                   : modifiersLoadingPage(QStringLiteral("جزئیات گروه افزودنی"),
                                                          QStringLiteral("modifierGroupLoadingPage"));
        return guardedPage({.child = child, .loading = loading, .name = QStringLiteral("modifiersRouteGuard")},
                           shell->requiredContext(), &app_.interactionTracker());
    };
    routes.setShellPage(QStringLiteral("/modifier-groups"), [deps, guarded](const RouteMatch &m) {
        return guarded(new ModifierGroupsListPage(deps(m)), true);
    });
    routes.setShellPage(QStringLiteral("/modifier-groups/new"), [deps, mark, guarded](const RouteMatch &m) {
        auto *page = new ModifierGroupsListPage(deps(m));
        mark(page, m);
        const ModifierPageDeps d = deps(m);
        // The page type is spelled out because it cannot be deduced from lambdas passed as
        // std::function parameters. No group id means a new group, and nothing is reloaded from
        // here after a save.
        openOverPage<ModifierGroupsListPage>(
            page, d.router, [d](ModifierGroupsListPage *p) { return showModifierGroupForm(p, d, std::nullopt); },
            [](ModifierGroupsListPage *) {});
        return guarded(page, true);
    });
    routes.setShellPage(QStringLiteral("/modifier-groups/:id"), [deps, param, guarded](const RouteMatch &m) {
        return guarded(new ModifierGroupDetailPage(deps(m), param(m, "id")), false);
    });
    routes.setShellPage(QStringLiteral("/modifier-groups/:id/edit"), [deps, param, mark, guarded](const RouteMatch &m) {
        // Copied out of the match, since the form opens later, after this builder has returned.
        const QString id = param(m, "id");
        auto *page = new ModifierGroupDetailPage(deps(m), id);
        mark(page, m);
        const ModifierPageDeps d = deps(m);
        openOverPage<ModifierGroupDetailPage>(
            page, d.router, [d, id](ModifierGroupDetailPage *p) { return showModifierGroupForm(p, d, id); },
            [](ModifierGroupDetailPage *p) { common::spawn(p->loadData(), QStringLiteral("group reload")); });
        return guarded(page, false);
    });
    routes.setShellPage(
        QStringLiteral("/modifier-groups/:id/items/new"), [deps, param, mark, guarded](const RouteMatch &m) {
            const QString id = param(m, "id");
            auto *page = new ModifierGroupDetailPage(deps(m), id);
            mark(page, m);
            const ModifierPageDeps d = deps(m);
            openOverPage<ModifierGroupDetailPage>(
                page, d.router,
                [d, id](ModifierGroupDetailPage *p) { return showModifierItemForm(p, d, id, std::nullopt); },
                [](ModifierGroupDetailPage *p) { common::spawn(p->loadData(), QStringLiteral("group reload")); });
            return guarded(page, false);
        });
    // An item's pages wait for the venue as the group's do; its forms' stand-in is empty.
    const auto itemGuarded = [this, shell](QWidget *child, const QString &title, const QString &name) -> QWidget * {
        // An empty title means no loading page at all: the guard is given null.
        QWidget *loading =
            title.isEmpty() ? nullptr : guardedLoadingPage(name, title, QString(), DetailLoadingKind::fields);
        return guardedPage({.child = child, .loading = loading, .name = QStringLiteral("modifierItemRouteGuard")},
                           shell->requiredContext(), &app_.interactionTracker());
    };
    routes.setShellPage(
        QStringLiteral("/modifier-items/:groupId/:itemId"), [deps, param, itemGuarded](const RouteMatch &m) {
            return itemGuarded(new ModifierItemDetailPage(deps(m), param(m, "groupId"), param(m, "itemId")),
                               QStringLiteral("جزئیات افزودنی"), QStringLiteral("modifierItemLoadingPage"));
        });
    // The item's own forms over its page. The child-group routes hang links
    // under the item itself (its id in the child-group paths), the same
    // parent the item page lists and unlinks.
    const auto itemRoute =
        [deps, param, mark, itemGuarded](
            std::function<QCoro::Task<std::optional<QVariant>>(QWidget *, ModifierPageDeps, QString, QString, QString)>
                open) {
            // Turns a form opener into a route builder, so the item's form routes differ only in
            // the form they open. Openers get all three ids, and child is empty where the pattern
            // has no childGroupId.
            return [deps, param, mark, open, itemGuarded](const RouteMatch &m) -> QWidget * {
                const QString group = param(m, "groupId"), item = param(m, "itemId"), child = param(m, "childGroupId");
                auto *page = new ModifierItemDetailPage(deps(m), group, item);
                mark(page, m);
                const ModifierPageDeps d = deps(m);
                openOverPage<ModifierItemDetailPage>(
                    page, d.router,
                    [d, open, group, item, child](ModifierItemDetailPage *p) { return open(p, d, group, item, child); },
                    [](ModifierItemDetailPage *p) { common::spawn(p->loadData(), QStringLiteral("item reload")); });
                // A new child group's form has no stand-in; an edit's is titled.
                const bool creating = m.pattern.endsWith(QLatin1String("/new"));
                // The pattern ending in child-groups/new gives an empty title and so no loading
                // page; the two patterns ending in /edit get the edit title.
                return itemGuarded(page, creating ? QString() : QStringLiteral("ویرایش"),
                                   QStringLiteral("modifierItemEditLoadingPage"));
            };
        };
    routes.setShellPage(QStringLiteral("/modifier-items/:groupId/:itemId/edit"),
                        itemRoute([](QWidget *w, ModifierPageDeps d, QString group, QString item, QString) {
                            // Passing an id makes this an edit; the new-item route passes
                            // std::nullopt to the same form.
                            const std::optional<QString> id = item;
                            return showModifierItemForm(w, d, group, id);
                        }));
    routes.setShellPage(QStringLiteral("/modifier-items/:groupId/:itemId/child-groups/new"),
                        itemRoute([](QWidget *w, ModifierPageDeps d, QString group, QString item, QString) {
                            // The item comes first, as the parent, and its group second. Both are
                            // strings, so swapping them would still compile.
                            const ChildGroupParent parent{item, group};
                            return showChildGroupForm(w, d, parent, std::nullopt);
                        }));
    routes.setShellPage(QStringLiteral("/modifier-items/:groupId/:itemId/child-groups/:childGroupId/edit"),
                        itemRoute([](QWidget *w, ModifierPageDeps d, QString group, QString item, QString child) {
                            const ChildGroupParent parent{item, group};
                            const std::optional<QString> id = child;
                            return showChildGroupForm(w, d, parent, id);
                        }));
}

} // namespace qiro::app
