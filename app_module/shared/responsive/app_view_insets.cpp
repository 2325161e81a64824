/*
 * Works out how much of a window the keyboard and safe area cover, and tells listeners when that
 * changes. Consumers read through current() and listen to the one hub, so swapping the source
 * needs no reconnecting on their side.
 */
#include "shared/responsive/app_view_insets.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace qiro::app {

namespace {
// A QPointer, so a source its owner deletes reads as null here and current() falls back to the
// system one.
QPointer<AppViewInsetsSource> installed;
}

AppViewInsetsData AppViewInsetsData::from(QMarginsF safeArea, qreal keyboard, qreal dpr) {
    AppViewInsetsData d;
    d.devicePixelRatio = dpr;
    d.viewPadding = safeArea;
    d.physicalViewPadding = safeArea * dpr;
    d.viewInsets = QMarginsF(0, 0, 0, std::max<qreal>(0, keyboard));
    // The keyboard eats into the bottom safe area: 34 with a keyboard of 10 leaves 24, with one of
    // 300 leaves 0, not a negative margin.
    d.padding = QMarginsF(safeArea.left(), safeArea.top(), safeArea.right(),
                          std::max<qreal>(0, safeArea.bottom() - d.viewInsets.bottom()));
    return d;
}

AppViewInsetsHub *AppViewInsetsSource::hub() {
    static AppViewInsetsHub *h = new AppViewInsetsHub(qApp);
    return h;
}

AppViewInsetsSource *AppViewInsetsSource::current() {
    if (installed) return installed;
    static SystemViewInsets *system = [] {
        auto *s = new SystemViewInsets(qApp);
        connect(s, &AppViewInsetsSource::changed, hub(), &AppViewInsetsHub::changed);
        return s;
    }();
    return system;
}

void AppViewInsetsSource::setCurrent(AppViewInsetsSource *source) {
    // Taken before the swap, so that installing the source already in use emits nothing.
    AppViewInsetsSource *before = current();
    if (installed) disconnect(installed, &AppViewInsetsSource::changed, hub(), &AppViewInsetsHub::changed);
    installed = source;
    if (installed) connect(installed, &AppViewInsetsSource::changed, hub(), &AppViewInsetsHub::changed);
    if (current() != before) emit hub()->changed();
}

SystemViewInsets::SystemViewInsets(QObject *parent) : AppViewInsetsSource(parent) {
    if (auto *im = QGuiApplication::inputMethod()) {
        connect(im, &QInputMethod::visibleChanged, this, &AppViewInsetsSource::changed);
        connect(im, &QInputMethod::keyboardRectangleChanged, this, &AppViewInsetsSource::changed);
    }
}

AppViewInsetsData SystemViewInsets::insetsFor(const QWidget *widget) const {
    qreal keyboard = 0;
    if (auto *im = QGuiApplication::inputMethod(); im && im->isVisible()) keyboard = im->keyboardRectangle().height();
    qreal dpr = 1;
    // windowHandle() is null until the native window exists; the ratio then stays 1.
    if (widget && widget->window() && widget->window()->windowHandle())
        dpr = widget->window()->windowHandle()->devicePixelRatio();
    return AppViewInsetsData::from({}, keyboard, dpr > 0 ? dpr : 1);
}

} // namespace qiro::app
