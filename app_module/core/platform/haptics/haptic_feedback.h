#pragma once

#include <QString>
#include <QStringList>

namespace qiro::app {

// Short vibrations that confirm a touch. Desktops have no such motor, so the
// desktop implementation does nothing; the calls stay where a phone would buzz.
class HapticFeedback {
public:
    virtual ~HapticFeedback() = default;
    virtual void selectionClick() = 0;
    virtual void lightImpact() = 0;
    virtual void mediumImpact() = 0;

    // The process-wide implementation (the desktop one unless set).
    static HapticFeedback &current();
    static void setCurrent(HapticFeedback *feedback); // nullptr: the desktop one
};

class DesktopHapticFeedback : public HapticFeedback {
public:
    void selectionClick() override {}
    void lightImpact() override {}
    void mediumImpact() override {}
};

// Records every call, for tests.
class FakeHapticFeedback : public HapticFeedback {
public:
    void selectionClick() override { calls << QStringLiteral("selectionClick"); }
    void lightImpact() override { calls << QStringLiteral("lightImpact"); }
    void mediumImpact() override { calls << QStringLiteral("mediumImpact"); }
    QStringList calls;
};

// Installs a fake for the lifetime of a scope.
class ScopedFakeHaptics {
public:
    ScopedFakeHaptics() { HapticFeedback::setCurrent(&fake); }
    ~ScopedFakeHaptics() { HapticFeedback::setCurrent(nullptr); }
    FakeHapticFeedback fake;
};

} // namespace qiro::app
