/*
 * Checks how a router turns locations into pages: guards, redirects, parameters, errors, shells
 * and pushed routes. Each test builds its router with makeRouter(), whose guard reads signedIn.
 * The router also listens to that value, so setting it re-runs the guard and can move the router
 * at once. TestShell and Recorder make visible how often a shell was built and what the observers
 * were told.
 */
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtTest>

#include "core/state/value_state.h"
#include "core/ui_presentation/router.h"

using namespace qiro::app;

namespace {

// The object name carries the pattern and the text the actual path, so a test can look for
// page:/foods/:id whatever the id is.
QWidget *page(const RouteMatch &m) {
    auto *label = new QLabel(m.path);
    label->setObjectName(QStringLiteral("page:") + m.pattern);
    return label;
}

// A shell that shows one page at a time and counts how often it was built.
class TestShell : public ShellView {
public:
    explicit TestShell(int *built) : frame_(new QWidget) {
        ++*built;
        frame_->setObjectName(QStringLiteral("shell"));
        new QVBoxLayout(frame_);
    }
    QWidget *widget() override { return frame_; }
    void showPage(QWidget *page, const RouteMatch &) override {
        delete current_;
        current_ = page;
        frame_->layout()->addWidget(page);
    }
    // Turns null by itself when the page is destroyed elsewhere, so the delete in showPage()
    // cannot hit it a second time.
    QPointer<QWidget> current_;

private:
    QWidget *frame_;
};

struct Recorder : NavigatorObserver {
    QStringList log;
    void didPush(NavigatorRoute *r) override { log << "push " + r->name(); }
    void didPop(NavigatorRoute *r) override { log << "pop " + r->name(); }
    void didRemove(NavigatorRoute *r) override { log << "remove " + r->name(); }
    // The new route comes first and the old one second; the log line turns them round to read old
    // -> new.
    void didReplace(NavigatorRoute *n, NavigatorRoute *o) override {
        log << "replace " + o->name() + " -> " + n->name();
    }
};

} // namespace

class RouterTest : public QObject {
    Q_OBJECT

    // Signed out: everything but /login leads to /login; signed in: /login leads home.
    ValueState<bool> signedIn{false};
    int shellsBuilt = 0;

    // Routes are appended by copy, so a route needs its children before it goes into its parent.
    // The guard and the shell builder capture this, so the router must not outlive the test
    // object.
    std::unique_ptr<Router> makeRouter() {
        QList<RouteDefinition> routes;
        routes.append({QStringLiteral("/login"), page, {}, {}, {}});
        RouteDefinition shell;
        // Has no path of its own: it only wraps the pages of its child routes.
        shell.shellBuilder = [this](const RouteMatch &) { return new TestShell(&shellsBuilt); };
        RouteDefinition foods{QStringLiteral("/foods"), page, {}, {}, {}};
        // A child path without a leading slash continues its parent's, which gives /foods/:id.
        foods.routes.append({QStringLiteral(":id"), page, {}, {}, {}});
        foods.routes.append(
            {QStringLiteral("legacy/:id"),
             page,
             [](const RouteMatch &m) { return std::optional(QStringLiteral("/foods/") + m.params["id"]); },
             {},
             {}});
        shell.routes.append(foods);
        shell.routes.append({QStringLiteral("/dashboard"), page, {}, {}, {}});
        routes.append(shell);
        // This route and the next redirect to each other, so neither ever settles on a page.
        routes.append({QStringLiteral("/loop/a"),
                       page,
                       [](const RouteMatch &) { return std::optional<QString>("/loop/b"); },
                       {},
                       {}});
        routes.append({QStringLiteral("/loop/b"),
                       page,
                       [](const RouteMatch &) { return std::optional<QString>("/loop/a"); },
                       {},
                       {}});
        auto global = [this](const RouteMatch &m) -> std::optional<QString> {
            // /login itself is exempt; otherwise a signed-out user would be redirected from /login
            // to /login without end.
            if (!signedIn.value() && m.path != u"/login") return QStringLiteral("/login");
            if (signedIn.value() && m.path == u"/login") return QStringLiteral("/dashboard");
            return std::nullopt;
        };
        auto router = std::make_unique<Router>(routes, QStringLiteral("/dashboard"), global);
        router->setRefreshListenable(signedIn);
        return router;
    }

private slots:
    // The test object, and with it signedIn, is shared by all test functions, so the value one
    // test leaves behind has to be reset.
    void init() {
        signedIn.set(false);
        shellsBuilt = 0;
    }

    void guardsAndRefresh() {
        auto router = makeRouter();
        router->start();
        QCOMPARE(router->location(), QStringLiteral("/login"));
        signedIn.set(true); // the refresh trigger re-runs the redirects
        QCOMPARE(router->location(), QStringLiteral("/dashboard"));
        signedIn.set(false);
        QCOMPARE(router->location(), QStringLiteral("/login"));
    }

    // The id is decoded from f%2042 to "f 42", the legacy route redirects to "/foods/f 42", and
    // that matches /foods/:id. The current path is the decoded one and has no query.
    void paramsQueryAndRouteRedirect() {
        signedIn.set(true);
        auto router = makeRouter();
        router->start();
        router->go(QStringLiteral("/foods/legacy/f%2042?tab=2"));
        const auto match = router->currentMatch();
        QVERIFY(match);
        QCOMPARE(match->pattern, QStringLiteral("/foods/:id"));
        QCOMPARE(match->params.value("id"), QStringLiteral("f 42"));
        QCOMPARE(router->currentPath(), std::optional<QString>(QStringLiteral("/foods/f 42")));
    }

    void redirectLoopEndsOnErrorPage() {
        signedIn.set(true);
        auto router = makeRouter();
        router->go(QStringLiteral("/loop/a"));
        QVERIFY(router->view()->findChild<QLabel *>(QStringLiteral("qiroRouterError")) ||
                qobject_cast<QLabel *>(static_cast<QStackedWidget *>(router->view())->currentWidget()));
        const auto resolved = router->resolve(QStringLiteral("/loop/a"));
        // The error text tells the two failures apart: a chain of redirects that does not end, and
        // a location that no route matches.
        QVERIFY(resolved.error.contains(QStringLiteral("too many redirects")));
        QVERIFY(router->resolve(QStringLiteral("/nowhere")).error.contains(QStringLiteral("no route")));
    }

    // /dashboard, /foods and /foods/7 lie in the same shell, so only its inner page changes and
    // the build count stays at 1.
    void shellStaysWhileMovingInside() {
        signedIn.set(true);
        auto router = makeRouter();
        router->start();
        QCOMPARE(shellsBuilt, 1);
        router->go(QStringLiteral("/foods"));
        router->go(QStringLiteral("/foods/7"));
        QCOMPARE(shellsBuilt, 1);
        auto *stack = static_cast<QStackedWidget *>(router->view());
        QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("shell"));
        QVERIFY(stack->currentWidget()->findChild<QLabel *>(QStringLiteral("page:/foods/:id")));
        signedIn.set(false); // out of the shell
        // Objects released with deleteLater() go only when this event is delivered, and no event
        // loop runs here. Without this call the old shell could still be counted in the stack.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(stack->count(), 1);
        QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("page:/login"));
    }

    // push() ends only when its page is popped, and it returns the value given to pop(). The
    // waiting coroutine resumes inside pop(), so done is set right after it.
    void pushReturnsResultAndNotifies() {
        signedIn.set(true);
        auto router = makeRouter();
        Recorder recorder;
        router->addObserver(&recorder);
        router->start();
        QVariant result;
        bool done = false;
        auto open = [&]() -> QCoro::Task<void> {
            result = co_await router->push(QStringLiteral("/foods/9"));
            done = true;
        };
        open();
        QCOMPARE(router->depth(), 2);
        QVERIFY(router->canPop());
        QVERIFY(!router->topRoute()->isFirst());
        // A pushed page has no barrier, so it does not count as modal for the presentation queue.
        QVERIFY(!router->topRoute()->hasBarrier());
        router->pop(QStringLiteral("saved"));
        QVERIFY(done);
        QCOMPARE(result.toString(), QStringLiteral("saved"));
        QVERIFY(!router->pop()); // the last page stays
        QCOMPARE(recorder.log, (QStringList{"push /dashboard", "push /foods/9", "pop /foods/9"}));
        // go() swaps the page instead of stacking one, so observers get a single replace and no
        // pop with a push.
        router->go(QStringLiteral("/foods"));
        QCOMPARE(recorder.log.last(), QStringLiteral("replace /dashboard -> /foods"));
    }
};

QTEST_MAIN(RouterTest)
#include "router_test.moc"
