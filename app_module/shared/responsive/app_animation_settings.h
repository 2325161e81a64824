#pragma once

#include <QObject>

namespace qiro::app {

// Whether the platform asks apps to show no animations (an accessibility
// choice). The app reads the installed source; tests install a fake.
class AppAnimationSettings : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool animationsDisabled() const = 0;

    // The installed source (the system one unless replaced); never null.
    static AppAnimationSettings *current();
    // nullptr goes back to the system source. The caller keeps ownership.
    static void setCurrent(AppAnimationSettings *source);

signals:
    void changed();
};

// Linux desktop: QIRO_DISABLE_ANIMATIONS=1 (or "true") forces it; otherwise,
// on GNOME, org.gnome.desktop.interface enable-animations, read once in the
// background through `gsettings` (false until the answer is in).
class SystemAnimationSettings : public AppAnimationSettings {
    Q_OBJECT
public:
    explicit SystemAnimationSettings(QObject *parent = nullptr);
    bool animationsDisabled() const override;

    // "false" (the value gsettings prints when animations are off) -> disabled.
    static bool disabledFromGsettingsOutput(const QByteArray &output);

private:
    bool fromDesktop_ = false;
};

// Settable value for tests.
class FakeAnimationSettings : public AppAnimationSettings {
    Q_OBJECT
public:
    using AppAnimationSettings::AppAnimationSettings;
    bool animationsDisabled() const override { return disabled_; }
    void setDisabled(bool disabled) {
        disabled_ = disabled;
        emit changed();
    }

private:
    bool disabled_ = false;
};

} // namespace qiro::app
