#pragma once

#include <QObject>
#include <QPointer>

#include <cmath>
#include <functional>

class QWidget;

namespace qiro::app {

// Window-width classes: compact < 600 <= tablet < 1024 <= desktop < 1440 <= wide.
// A width exactly at a breakpoint belongs to the larger class.
class AppBreakpoints {
public:
    AppBreakpoints() = delete;

    static constexpr double tablet = 600;
    static constexpr double desktop = 1024;
    static constexpr double wide = 1440;
    // Shell, page headers and the card overlay treat 900+ as wide.
    static constexpr double shellWide = 900;

    static bool isCompact(double w) { return !(w >= tablet); } // NaN counts as narrow
    static bool isTabletOrDesktop(double w) { return w >= tablet; }
    static bool isDesktop(double w) { return w >= desktop; }
    static bool isWide(double w) { return w >= wide; }

    // The logical width of the widget's window (0 without a widget).
    static double windowWidth(const QWidget *w);
    static double windowHeight(const QWidget *w);
    static bool isCompact(const QWidget *w) { return isCompact(windowWidth(w)); }
    static bool isTabletOrDesktop(const QWidget *w) { return isTabletOrDesktop(windowWidth(w)); }
    static bool isDesktop(const QWidget *w) { return isDesktop(windowWidth(w)); }

    template <class T>
    static T value(double w, T mobile, T tabletValue, T desktopValue, T wideValue) {
        if (w >= wide) return wideValue;
        if (w >= desktop) return desktopValue;
        if (w >= tablet) return tabletValue;
        return mobile;
    }
    template <class T>
    static T value(const QWidget *widget, T mobile, T tabletValue, T desktopValue, T wideValue) {
        return value(windowWidth(widget), mobile, tabletValue, desktopValue, wideValue);
    }
};

// Calls `onResize` whenever the window that holds `owner` changes size, and
// follows the owner into another window when it is shown there. Owned by
// `owner`.
class WindowResizeWatch : public QObject {
public:
    WindowResizeWatch(QWidget *owner, std::function<void()> onResize);

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void follow();
    QWidget *owner_;
    QPointer<QWidget> window_;
    std::function<void()> onResize_;
};

} // namespace qiro::app
