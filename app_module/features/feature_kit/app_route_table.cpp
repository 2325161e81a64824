/*
 * Keeps two separate lists: routes outside the shell, appended as full definitions, and shell
 * pages, held as path and builder pairs. Both are searched from the front by exact path, so
 * patterns are not matched here. It also holds back a callback until a page's first show event.
 */
#include "features/feature_kit/app_route_table.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace qiro::app {

void runOnFirstShow(QWidget *page, std::function<void()> f) {
    class Filter : public QObject {
    public:
        explicit Filter(std::function<void()> run) : run_(std::move(run)) {}
        bool eventFilter(QObject *o, QEvent *e) override {
            if (e->type() == QEvent::Show && run_) {
                // Taking the callback out leaves `run_` empty, so a second show event before the
                // filter is deleted starts nothing. With `o` as context, the timer drops the call
                // if the page dies first.
                QTimer::singleShot(0, o, std::exchange(run_, {}));
                deleteLater();
            }
            return false;
        }

    private:
        std::function<void()> run_;
    };
    auto *filter = new Filter(std::move(f));
    // A page that is never shown still frees its filter.
    filter->setParent(page);
    page->installEventFilter(filter);
}

RouteDefinition routePage(QString path, AppRouteTable::PageBuilder builder, RouteRedirect redirect) {
    RouteDefinition d;
    d.path = std::move(path);
    d.builder = std::move(builder);
    d.redirect = std::move(redirect);
    return d;
}

void AppRouteTable::addPage(QString path, PageBuilder builder) {
    routes_.append(routePage(std::move(path), std::move(builder)));
}

bool AppRouteTable::hasPage(const QString &path) const {
    for (const RouteDefinition &d : routes_)
        if (d.path == path) return true;
    return false;
}

void AppRouteTable::setShellPage(const QString &path, PageBuilder builder) {
    // Replacing in place keeps the path's position in shellPaths().
    for (auto &[known, page] : shellPages_) {
        if (known == path) {
            page = std::move(builder);
            return;
        }
    }
    shellPages_.append({path, std::move(builder)});
}

AppRouteTable::PageBuilder AppRouteTable::shellPage(const QString &path) const {
    for (const auto &[known, page] : shellPages_) {
        if (known == path) return page;
    }
    // An unknown path gives an empty builder, which callers must test before calling.
    return {};
}

QStringList AppRouteTable::shellPaths() const {
    QStringList out;
    for (const auto &entry : shellPages_)
        out << entry.first;
    return out;
}

} // namespace qiro::app
