/*
 * Turns locations into pages and keeps them as a stack of entries shown in one QStackedWidget. The
 * route tree is flattened once into leaves; resolve matches a location against them and follows
 * redirects, and buildEntry creates the page, inside its shell if it has one. go swaps the whole
 * stack for one entry, while push adds an entry whose awaiter resumes when its route is completed.
 * After each change the observers are told first, then the route results are delivered, and
 * locationChanged comes last.
 */
#include "core/ui_presentation/router.h"

#include "core/theme/page_transitions.h"
#include "core/ui_presentation/leave_guard.h"

#include <QDebug>
#include <QLabel>
#include <QStackedWidget>
#include <QUrl>

#include "core/state/state_base.h"

namespace qiro::app {
namespace {

// A path that starts with "/" stands alone and ignores the prefix. Otherwise "/orders" and "list"
// give "/orders/list".
QString joinPath(const QString &prefix, const QString &path) {
    if (path.startsWith(u'/') || prefix.isEmpty()) return path;
    if (prefix.endsWith(u'/')) return prefix + path;
    return prefix + u'/' + path;
}

// Empty parts are dropped, so "/orders/" and "/orders" have the same segments.
QStringList segments(const QString &path) { return path.split(u'/', Qt::SkipEmptyParts); }

} // namespace

// The base is initialised before match_, so match.path is read before match is moved from.
PageRoute::PageRoute(RouteMatch match, QObject *parent)
    : NavigatorRoute(Kind::Page, match.path, parent), match_(std::move(match)) {}

Router::Router(QList<RouteDefinition> routes, QString initialLocation, RouteRedirect globalRedirect, QObject *parent)
    : QObject(parent),
      routes_(std::move(routes)),
      initialLocation_(std::move(initialLocation)),
      globalRedirect_(std::move(globalRedirect)),
      stack_(new QStackedWidget) {
    stack_->setObjectName(QStringLiteral("qiroRouterView"));
    // Runs on routes_ and not on the parameter, because the leaves keep pointers into this list.
    // routes_ must not be modified afterwards. No page is built until start().
    collect(routes_, QString(), {}, nullptr);
}

Router::~Router() {
    // Coroutines still waiting in push() get a null result instead of hanging.
    for (auto &entry : entries_) {
        if (entry.route) entry.route->complete(QVariant());
    }
    entries_.clear();
    // The view belongs to whoever placed it; it goes with the router otherwise.
    if (stack_ && !stack_->parent()) delete stack_;
}

QWidget *Router::view() const { return stack_; }

// Walks the tree depth first and records each route that has a builder, with its full pattern, its
// ancestors from the outermost in, and its innermost shell.
void Router::collect(const QList<RouteDefinition> &routes, const QString &prefix,
                     std::vector<const RouteDefinition *> chain, const RouteDefinition *shell) {
    for (const RouteDefinition &def : routes) {
        auto here = chain;
        here.push_back(&def);
        if (def.shellBuilder) {
            // A shell adds nothing to the path, but it joins the chain, so its redirect applies to
            // the pages inside it.
            collect(def.routes, prefix, here, &def);
            continue;
        }
        const QString pattern = joinPath(prefix, def.path);
        if (def.builder) leaves_.push_back({pattern, &def, here, shell});
        collect(def.routes, pattern, here, shell);
    }
}

// The segment counts must be equal. A pattern segment with a leading colon accepts anything and
// stores it: "/venues/:id" with "/venues/12" gives id = "12".
std::optional<RouteMatch> Router::matchLeaf(const Leaf &leaf, const QString &location) const {
    const QUrl url(location);
    const QString path = url.path().isEmpty() ? QStringLiteral("/") : url.path();
    const QStringList want = segments(leaf.pattern);
    const QStringList got = segments(path);
    if (want.size() != got.size()) return std::nullopt;
    RouteMatch match;
    for (int i = 0; i < want.size(); ++i) {
        if (want[i].startsWith(u':')) {
            match.params.insert(want[i].mid(1), QUrl::fromPercentEncoding(got[i].toUtf8()));
        } else if (want[i] != got[i]) {
            return std::nullopt;
        }
    }
    match.location = location;
    match.path = path;
    match.pattern = leaf.pattern;
    match.query = QUrlQuery(url.query());
    return match;
}

Router::Resolution Router::resolve(const QString &asked) const {
    Resolution out;
    QString location = asked;
    int redirects = 0;
    while (true) {
        std::optional<RouteMatch> match;
        int leafIndex = -1;
        for (size_t i = 0; i < leaves_.size(); ++i) {
            // The first leaf that fits wins, so a fixed path must be declared before a parameter
            // pattern of the same length, or the pattern takes it.
            if ((match = matchLeaf(leaves_[i], location))) {
                leafIndex = static_cast<int>(i);
                break;
            }
        }
        // The global redirect also sees locations that match no route, with an empty pattern and
        // no parameters, and can still send them elsewhere.
        RouteMatch seen;
        if (match) {
            seen = *match;
        } else {
            const QUrl url(location);
            seen.location = location;
            seen.path = url.path();
            seen.query = QUrlQuery(url.query());
        }
        std::optional<QString> next;
        if (globalRedirect_) next = globalRedirect_(seen);
        // Route redirects are asked only when the global one leaves the location as it is.
        // Returning the same location means no redirect, which keeps a redirect to itself from
        // looping.
        if ((!next || *next == location) && match) {
            next.reset();
            for (const RouteDefinition *def : leaves_[leafIndex].chain) {
                if (!def->redirect) continue;
                next = def->redirect(seen);
                if (next && *next != location) break;
                next.reset();
            }
        }
        if (next && *next != location) {
            // Breaks cycles such as "/a" to "/b" and back: the first redirect beyond
            // kRedirectLimit ends in an error.
            if (++redirects > kRedirectLimit) {
                out.location = location;
                out.error = QStringLiteral("too many redirects (more than %1) from %2").arg(kRedirectLimit).arg(asked);
                return out;
            }
            location = *next;
            // The new location starts from the top, so it is matched afresh and passes the global
            // redirect again.
            continue;
        }
        out.location = location;
        if (!match) {
            out.error = QStringLiteral("no route for %1").arg(location);
            return out;
        }
        out.match = match;
        out.leaf = leafIndex;
        return out;
    }
}

// Also makes the new page the visible one in the stack, so callers that need a picture of the old
// page must take it before this call. The entry is not yet in entries_.
Router::Entry Router::buildEntry(const Resolution &resolved, const Entry *reuseShell) {
    Entry entry;
    RouteMatch match =
        resolved.match.value_or(RouteMatch{resolved.location, QUrl(resolved.location).path(), {}, {}, {}});
    entry.route = new PageRoute(match, this);
    entry.route->setHasBarrier(false);
    entry.route->setIsFirst(entries_.empty());
    if (!resolved.match) {
        QWidget *page = errorBuilder_ ? errorBuilder_(resolved.location, resolved.error) : nullptr;
        // A missing error builder, or one that returns null, falls back to a plain label with the
        // error text.
        if (!page) {
            auto *label = new QLabel(resolved.error);
            label->setObjectName(QStringLiteral("qiroRouterError"));
            label->setAlignment(Qt::AlignCenter);
            page = label;
        }
        entry.widget = page;
    } else {
        const Leaf &leaf = leaves_[static_cast<size_t>(resolved.leaf)];
        QWidget *page = leaf.definition->builder(match);
        if (leaf.shell) {
            // The shell is kept only when the new page belongs to the same shell definition; the
            // page inside is then exchanged and the shell widget lives on.
            if (reuseShell && reuseShell->shellDefinition == leaf.shell && reuseShell->shell) {
                entry.shell = reuseShell->shell;
            } else {
                entry.shell.reset(leaf.shell->shellBuilder(match));
            }
            entry.shellDefinition = leaf.shell;
            entry.shell->showPage(page, match);
            entry.widget = entry.shell->widget();
        } else {
            entry.widget = page;
        }
    }
    entry.route->setWidget(entry.widget);
    // A reused shell is already in the stack and must not be added twice.
    if (stack_->indexOf(entry.widget) < 0) stack_->addWidget(entry.widget);
    stack_->setCurrentWidget(entry.widget);
    return entry;
}

// Expects that the caller has taken the entry off entries_ or replaced it there. A null widget
// means that the view stays in use, and then only the route goes.
void Router::removeEntry(Entry &entry) {
    const bool shared = std::any_of(entries_.begin(), entries_.end(), [&](const Entry &other) {
        return &other != &entry && other.widget == entry.widget;
    });
    if (entry.widget && !shared) {
        stack_->removeWidget(entry.widget);
        // Deletion waits for the event loop, since the navigation may have been started by a
        // signal from this very page.
        entry.widget->deleteLater();
    }
    if (entry.route) entry.route->deleteLater();
}

void Router::start() { replaceWith(initialLocation_); }

void Router::go(const QString &location) {
    // A shown page with unsaved work may hold the move and make it itself.
    if (!entries_.empty() && LeaveGuard::holds(stack_, location)) return;
    replaceWith(location);
}

// The returned function may be kept longer than the router; after that, calling it does nothing.
std::function<void(const QString &)> Router::goThrough() {
    QPointer<Router> router(this);
    return [router](const QString &location) {
        if (router) router->go(location);
    };
}

void Router::replaceWith(const QString &location) {
    const Resolution resolved = resolve(location);
    if (!resolved.error.isEmpty()) qWarning().noquote() << "[Router]" << resolved.error;
    // The shell at the bottom of the stack stays when the new page lives in it.
    const Entry *reuse = entries_.empty() ? nullptr : &entries_.front();
    // Built while the old entries are still in place, because reuse points into entries_.
    Entry fresh = buildEntry(resolved, reuse);
    std::vector<Entry> old = std::move(entries_);
    entries_.clear();
    entries_.push_back(std::move(fresh));
    PageRoute *newTop = entries_.back().route;
    // buildEntry saw the old entries and marked the route as not first, but it is now the only
    // one.
    newTop->setIsFirst(true);
    for (size_t i = 0; i < old.size(); ++i) {
        // With three old entries, the lower two are reported as removed and the top one as
        // replaced by the new route.
        const bool isOldTop = i + 1 == old.size();
        for (NavigatorObserver *o : std::as_const(observers_)) {
            if (isOldTop) {
                o->didReplace(newTop, old[i].route);
            } else {
                o->didRemove(old[i].route);
            }
        }
    }
    if (old.empty()) {
        for (NavigatorObserver *o : std::as_const(observers_))
            o->didPush(newTop);
    }
    for (auto &entry : old) {
        if (entry.widget == entries_.back().widget) entry.widget = nullptr; // kept shell
        // Whoever pushed this page resumes with a null result. The route object still exists here,
        // as removeEntry only schedules its deletion.
        if (entry.route) entry.route->complete(QVariant());
        removeEntry(entry);
    }
    emit locationChanged(resolved.location);
}

QCoro::Task<QVariant> Router::push(const QString &location) {
    const Resolution resolved = resolve(location);
    if (!resolved.error.isEmpty()) qWarning().noquote() << "[Router]" << resolved.error;
    QWidget *covered = stack_->currentWidget();
    // Taken before buildEntry, which brings the new page to the front. An invisible stack yields
    // no picture, and then no transition plays.
    const QPixmap coveredShot = covered && stack_->isVisible() ? covered->grab() : QPixmap();
    Entry fresh = buildEntry(resolved, nullptr);
    // fresh is moved into entries_ below, so the route is remembered separately.
    QPointer<PageRoute> route = fresh.route;
    // The pushed page is live at once; its picture and the covered page's play the transition over it.
    if (!coveredShot.isNull() && fresh.widget && fresh.widget != covered)
        RouteTransitionCover::play(stack_, fresh.widget->grab(), coveredShot, false);
    entries_.push_back(std::move(fresh));
    for (NavigatorObserver *o : std::as_const(observers_))
        o->didPush(route);
    emit locationChanged(resolved.location);
    // Suspends until pop delivers a result, or until replaceWith or the destructor completes the
    // route with null.
    co_return co_await route->result();
}

bool Router::pop(const QVariant &result) {
    if (!canPop()) return false;
    // The entry leaves the list first, so location() at the end already names the page that was
    // underneath.
    Entry top = std::move(entries_.back());
    entries_.pop_back();
    // The picture must be taken while the leaving page is still the current one.
    const QPixmap leaving = top.widget && stack_->isVisible() ? top.widget->grab() : QPixmap();
    stack_->setCurrentWidget(entries_.back().widget);
    if (!leaving.isNull() && entries_.back().widget && entries_.back().widget != top.widget)
        RouteTransitionCover::play(stack_, leaving, entries_.back().widget->grab(), true);
    for (NavigatorObserver *o : std::as_const(observers_))
        o->didPop(top.route);
    if (top.route) top.route->complete(result);
    removeEntry(top);
    emit locationChanged(location());
    return true;
}

// Returns the location with its query, while currentPath() gives only the path.
QString Router::location() const {
    if (entries_.empty() || !entries_.back().route) return QString();
    return entries_.back().route->match().location;
}

std::optional<QString> Router::currentPath() const {
    if (entries_.empty() || !entries_.back().route) return std::nullopt;
    return entries_.back().route->match().path;
}

std::optional<RouteMatch> Router::currentMatch() const {
    if (entries_.empty() || !entries_.back().route) return std::nullopt;
    return entries_.back().route->match();
}

PageRoute *Router::topRoute() const { return entries_.empty() ? nullptr : entries_.back().route.data(); }

// Runs the redirects again for the shown location and moves only if they now lead elsewhere or it
// no longer resolves. Otherwise the page and its state stay untouched. It uses replaceWith and not
// go, so LeaveGuard is not asked.
void Router::refresh() {
    if (entries_.empty()) return;
    const QString here = location();
    const Resolution resolved = resolve(here);
    if (resolved.location != here || !resolved.error.isEmpty()) replaceWith(here);
}

// Each change of the state re-evaluates the redirects. The connection ends with either object.
void Router::setRefreshListenable(const StateBase &state) {
    connect(&state, &StateBase::changed, this, &Router::refresh);
}

void Router::addObserver(NavigatorObserver *observer) {
    // An observer added twice is still notified once per event. The list holds plain pointers, so
    // an observer must be removed before it is destroyed.
    if (!observers_.contains(observer)) observers_.append(observer);
}

void Router::removeObserver(NavigatorObserver *observer) { observers_.removeAll(observer); }

} // namespace qiro::app
