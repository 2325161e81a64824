#include "core/platform/haptics/haptic_feedback.h"

namespace qiro::app {

namespace {
HapticFeedback *gCurrent = nullptr;
}

HapticFeedback &HapticFeedback::current() {
    static DesktopHapticFeedback desktop;
    return gCurrent ? *gCurrent : desktop;
}

void HapticFeedback::setCurrent(HapticFeedback *feedback) { gCurrent = feedback; }

} // namespace qiro::app
