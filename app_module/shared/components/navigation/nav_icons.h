#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace qiro::app {

// The glyphs of the navigation (tabs, shortcut rows, sidebar entries), drawn
// on a 24 grid like the app's other icons. `filled` is the rounded, selected
// style of a tab.
enum class NavGlyph {
    receiptLong,
    restaurantMenu,
    dashboard,
    storefront,
    warehouse,
    analytics,
    monetization,
    history,
    print,
    fastfood,
    category,
    menuBook,
    inventory,
    label,
    layers,
    localOffer,
    restaurant,
    locationOn,
    map,
    tableRestaurant,
    qrCode,
    tv,
    add,
    lock,
    personAdd,
    addModerator,
    sparkle,
    addPhoto,
    newFolder,
    tune,
    localDining,
    collectionsBookmark,
    grain,
    deliveryDining,
    ticket,
    shoppingCart,
    cleaningServices,
    refresh,
    qrScanner,
    palette,
};

void paintNavGlyph(QPainter &p, NavGlyph glyph, const QRectF &box, const QColor &color, bool filled = false);

} // namespace qiro::app
