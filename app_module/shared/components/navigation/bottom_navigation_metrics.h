#pragma once

class QWidget;

namespace qiro::app {

// The room pages keep free at their bottom so nothing hides behind the
// floating bottom navigation (narrower than 900) or the action button.
struct QiroBottomNavigationMetrics {
    static constexpr int kBarSpace = 92; // capsule 80 + 12 above it
    static constexpr int kFab = 64;
    static constexpr int kGap = 16;

    static double bottomContentPadding(double windowWidth, double bottomInset) {
        return windowWidth >= 900 ? bottomInset + kGap : bottomInset + kBarSpace + kGap;
    }
    static double scrollableBottomPadding(double windowWidth, double bottomInset, bool hasFab = true) {
        if (windowWidth >= 900) return hasFab ? bottomInset + 88 : bottomInset + kGap;
        return hasFab ? bottomInset + kBarSpace + kFab + kGap : bottomInset + kBarSpace + kGap;
    }
};

} // namespace qiro::app
