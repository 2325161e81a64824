#pragma once

#include <QMargins>

namespace qiro::app {

// The spacing scale: gaps between widgets (`setSpacing`) and insets
// (`setContentsMargins`) take these steps instead of numbers of their own.
struct AppSpacing {
    static constexpr int none = 0;
    static constexpr int xxs = 2;
    static constexpr int xs = 4;
    static constexpr int s = 6;
    static constexpr int sm = 8;
    static constexpr int m = 10;
    static constexpr int md = 12;
    static constexpr int ml = 14;
    static constexpr int lg = 16;
    static constexpr int xl = 20;
    static constexpr int xxl = 24;
    static constexpr int xxxl = 32;

    // Insets: the same on every side, or sideways and up-and-down.
    static constexpr QMargins all(int v) { return QMargins(v, v, v, v); }
    static constexpr QMargins insets(int horizontal, int vertical) {
        return QMargins(horizontal, vertical, horizontal, vertical);
    }
    // A card's content: 12 sideways, 10 up and down (the tree's most common card inset).
    static constexpr QMargins card() { return insets(md, m); }
};

} // namespace qiro::app
