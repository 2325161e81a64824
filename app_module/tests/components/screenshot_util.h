#pragma once

#include "qiro_test_paths.h"
#include <QDir>
#include <QMargins>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <optional>

#include "animation_clock.h"
#include "core/theme/app_theme.h"
#include "shared/components/qiro_modal_route.h"

// A window or gallery as every screenshot shows it: right to left, in one
// theme, its background filled.
inline void dressForShot(QWidget &w, bool dark) {
    w.setLayoutDirection(Qt::RightToLeft);
    qiro::app::AppTheme::apply(&w, dark ? qiro::app::AppTheme::dark() : qiro::app::AppTheme::light());
    w.setAutoFillBackground(true);
}

// Where a screenshot is written: <build>/screenshots/<name>_<light|dark>_<width>.png,
// the folder made. A shot taken at one fixed size only (width 0) names no width.
inline QString screenshotFile(const QString &name, bool dark, int width) {
    const QString dir = qiro_test_paths::binaryDir() + QStringLiteral("/screenshots/");
    QDir().mkpath(dir);
    const QString theme = QLatin1String(dark ? "dark" : "light");
    if (width <= 0) return dir + QStringLiteral("%1_%2.png").arg(name, theme);
    return dir + QStringLiteral("%1_%2_%3.png").arg(name, theme).arg(width);
}

// Renders a component gallery offscreen, right to left, in one theme and
// width, and writes it under the build tree for review.
inline QString shootComponent(const QString &name, bool dark, int width,
                              const std::function<void(QWidget *root, QVBoxLayout *l)> &build, int height = 0) {
    QWidget root;
    dressForShot(root, dark);
    auto *l = new QVBoxLayout(&root);
    l->setContentsMargins(16, 16, 16, 16);
    l->setSpacing(12);
    build(&root, l);
    if (height <= 0) l->addStretch(1);
    root.resize(width, height > 0 ? height : 200);
    root.show();
    root.resize(width, height > 0 ? height : std::max(root.sizeHint().height(), root.heightForWidth(width)));
    QCoreApplication::processEvents();
    const QString file = screenshotFile(name, dark, width);
    root.grab().save(file);
    return file;
}

// A gallery of one widget made beforehand (a page a test has checked, a
// sheet it drove): the gallery takes it over.
inline std::function<void(QWidget *root, QVBoxLayout *l)> galleryOf(QWidget *made) {
    return [made](QWidget *root, QVBoxLayout *l) {
        made->setParent(root);
        l->addWidget(made);
    };
}

// How a whole window is shot: the page drawn behind, how the window's time
// passes once something opened over it, and what happens to the modals
// still open after the shot. Each kind of shot keeps its own timings, so a
// page's images stay comparable from run to run.
struct WindowShot {
    enum class Settle {
        // `settleMs` of animation time on a test clock (a few real
        // milliseconds), and `exitMs` after the pop.
        animationClock,
        // `settleMs` of real time, and `exitMs` after the pop.
        realTime,
        // Until every modal on the window has fully entered (up to 5 s), then
        // the events that posted. No shot when nothing opened.
        routesRisen,
    };
    // What runs between showing the window and opening over it.
    enum class Shown { postedEvents, exposed, nothing };

    int height = 800;
    // Whether the page behind is built in a column the build is handed;
    // without one the build (or the opening) lays the window out itself.
    bool column = true;
    // The column's margins; none: the style's own.
    std::optional<QMargins> margins = QMargins(16, 16, 16, 16);
    // A stretch under the page holds it to the window's top.
    bool stretch = true;
    Shown shown = Shown::postedEvents;
    Settle settle = Settle::animationClock;
    int settleMs = 520;
    // Modals still open are closed after the shot and given `exitMs` to
    // leave; else they go with the window.
    bool popRoutes = true;
    int exitMs = 500;
};

// A whole window (its modals and overlays included) in a theme at a width,
// `shot.height` high: `build` draws the page behind before it shows, `open`
// opens over it once shown, and the window is grabbed once it has settled as
// `shot` says. Saved as `screenshotFile(name, dark, width)`; the file's path,
// empty when a shot waiting for a modal found none open.
inline QString shootThemedWindow(const QString &name, bool dark, int width, const WindowShot &shot,
                                 const std::function<void(QWidget *win, QVBoxLayout *column)> &build,
                                 const std::function<void(QWidget *win)> &open = {}) {
    using qiro::app::QiroModalRoute;
    QWidget win;
    dressForShot(win, dark);
    QVBoxLayout *column = nullptr;
    if (shot.column) {
        column = new QVBoxLayout(&win);
        if (shot.margins) column->setContentsMargins(*shot.margins);
    }
    if (build) build(&win, column);
    if (column && shot.stretch) column->addStretch(1);
    win.resize(width, shot.height);
    win.show();
    if (shot.shown == WindowShot::Shown::postedEvents) QCoreApplication::processEvents();
    if (shot.shown == WindowShot::Shown::exposed) (void)QTest::qWaitForWindowExposed(&win);
    std::optional<AnimationTestClock> clock;
    if (shot.settle == WindowShot::Settle::animationClock) clock.emplace();
    const auto pass = [&](int ms) {
        if (clock)
            clock->settle(ms);
        else if (ms > 0)
            QTest::qWait(ms);
    };
    if (open) open(&win);
    if (shot.settle == WindowShot::Settle::routesRisen) {
        const QList<QiroModalRoute *> routes = QiroModalRoute::routes(&win);
        if (routes.isEmpty()) return {};
        (void)QTest::qWaitFor(
            [&routes] {
                for (QiroModalRoute *r : routes)
                    if (r->animationValue() < 1.0) return false;
                return true;
            },
            5000);
        QCoreApplication::processEvents();
    } else {
        pass(shot.settleMs);
    }
    const QString file = screenshotFile(name, dark, width);
    win.grab().save(file);
    if (shot.popRoutes) {
        for (QiroModalRoute *r : QiroModalRoute::routes(&win))
            r->pop();
        pass(shot.exitMs);
    }
    return file;
}

// Rows of a screenshot test: every theme at the narrow and the wide width,
// for each gallery name (no "name" column when `names` is empty).
inline void addScreenshotRows(std::initializer_list<const char *> names = {}) {
    if (names.size() > 0) QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<int>("width");
    const auto add = [](const QString &prefix, auto &&row) {
        for (bool dark : {false, true})
            for (int w : {390, 1280})
                row(QStringLiteral("%1%2_%3").arg(prefix, dark ? "dark" : "light").arg(w), dark, w);
    };
    if (names.size() == 0) {
        add(QString(), [](const QString &tag, bool dark, int w) { QTest::newRow(qPrintable(tag)) << dark << w; });
        return;
    }
    for (const char *n : names)
        add(QString::fromLatin1(n) + QLatin1Char('_'), [n](const QString &tag, bool dark, int w) {
            QTest::newRow(qPrintable(tag)) << QString::fromLatin1(n) << dark << w;
        });
}
