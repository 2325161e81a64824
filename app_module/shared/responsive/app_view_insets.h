#pragma once

#include <QMarginsF>
#include <QObject>

class QWidget;

namespace qiro::app {

// What the window reports about the parts of it that are covered: the
// on-screen keyboard (view insets) and the system's safe area (view padding).
struct AppViewInsetsData {
    qreal devicePixelRatio = 1;
    QMarginsF physicalViewPadding; // safe area in device pixels
    QMarginsF viewPadding;         // safe area, logical, the keyboard ignored
    QMarginsF padding;             // safe area, logical, minus what the keyboard covers
    QMarginsF viewInsets;          // logical; bottom = the keyboard's height

    qreal keyboardHeight() const { return viewInsets.bottom(); }
    bool keyboardOpen() const { return viewInsets.bottom() > 0; }
    // Builds the four from a logical safe area and a keyboard height.
    static AppViewInsetsData from(QMarginsF safeArea, qreal keyboard, qreal dpr = 1);
};

// Tells consumers that the current values changed, whichever source is
// installed (sources can be swapped while consumers live).
class AppViewInsetsHub : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void changed();
};

// The source of those values. The app uses the system one; tests install a
// fake with setCurrent().
class AppViewInsetsSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual AppViewInsetsData insetsFor(const QWidget *widget) const = 0;

    // The installed source (the system one unless replaced); never null.
    static AppViewInsetsSource *current();
    // nullptr goes back to the system source. The caller keeps ownership.
    static void setCurrent(AppViewInsetsSource *source);
    static AppViewInsetsData of(const QWidget *widget) { return current()->insetsFor(widget); }
    static AppViewInsetsHub *hub();

signals:
    void changed();
};

// Linux desktop: the keyboard rectangle of the input method while it is
// visible; no safe area (a desktop window has no notch or gesture bar).
class SystemViewInsets : public AppViewInsetsSource {
    Q_OBJECT
public:
    explicit SystemViewInsets(QObject *parent = nullptr);
    AppViewInsetsData insetsFor(const QWidget *widget) const override;
};

// Settable values for tests.
class FakeViewInsets : public AppViewInsetsSource {
    Q_OBJECT
public:
    using AppViewInsetsSource::AppViewInsetsSource;
    AppViewInsetsData insetsFor(const QWidget *) const override { return data_; }
    void set(const AppViewInsetsData &d) {
        data_ = d;
        emit changed();
    }
    void setKeyboard(qreal height, QMarginsF safeArea = {}) { set(AppViewInsetsData::from(safeArea, height)); }

private:
    AppViewInsetsData data_;
};

} // namespace qiro::app
