#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

namespace qiro::app {

// The app's line icons, drawn as vector paths so they stay crisp at any size
// and take any colour.
enum class AppIcon {
    none,
    checkCircleOutline,
    checkCircleFilled,
    infoOutline,
    warningRounded,
    errorOutline,
    close,
    undo,
    deleteOutline,
    star,
    starOutline, // the star drawn as its outline only
    lock,
    chevronStart,
    chevronEnd,
    add,
    refresh,
    search,
    storefront,
    locationOn,
    fastfood,
    image,
    settingsTune,
    expandMore,
    arrowBack,
    analytics,
    gpsOff,
    category,
    menuBook,
    eco,
    moreVert,
    moreHoriz,
    polyline, // a path through three points
    deliveryScooter,
    car,            // a car from the side, its two wheels below
    bicycle,        // two wheels and a frame
    directionsWalk, // a person walking
    phone,          // a telephone handset
    shoppingBag,
    edit,
    copy,
    visibility,
    visibilityOff,
    dragHandle,
    person,
    branch,
    inventory,
    trendingUp,
    trendingDown,
    lightMode,
    darkMode,
    cloudOff,
    calendar,
    timer,
    minusCircle,
    tag,
    ticket,         // a ticket with a notch on each side
    flame,          // a flame with a smaller one inside
    percent,        // a percent sign
    layers,         // two stacked sheets
    shoppingBasket, // a basket with its handle
    numberedList,   // three lines, each after its number
    savings,        // a piggy bank
    arrowUpward,    // an arrow pointing up
    arrowDownward,  // an arrow pointing down
    qrScanner,      // the four corners of a scan frame around a line
    restaurantMenu, // a fork beside a knife
    clock,
    sparkle,
    grid,
    infinity,
    check,
    addLocation,
    editLocation,
    map,
    business,
    wavingHand,
    badge,
    menu,
    settings,
    personOutline,
    store,
    chevronDown,
    radioOn,
    radioOff,
    remove,
    camera,
    photoLibrary,
    addPhoto,
    flashOn,
    flashOff,
    noPhotography,
    palette,
    openInNew,
    cloudDone,
    chevronUp,
    router,
    wifiOff,
    printDisabled,
    grain,
    insights,
    pause,
    play,
    dinnerDining, // a plate with a fork beside it
    ramenDining,  // a bowl with chopsticks
    localBar,     // a cocktail glass
    coffee,       // a cup with a handle and steam
    icecream,     // a cone with a scoop
    speed,        // a gauge with its needle
    sensors,      // a dot between two pairs of arcs
    tv,           // a screen on a stand
    receiptLong,  // a tall slip with lines and a torn foot
    payments,     // a banknote over another
    touchApp,     // a finger tapping
    coin,         // a coin seen from the front
    localDrink,   // a tumbler, its drink's line inside
    qrCode,       // three finder squares and a few modules
    bellRinging,  // a bell with ringing strokes at its sides
    print,        // a printer with a sheet coming out
    language,     // a globe with its meridian and parallels
    shield,       // a shield's outline with a person inside
    skipNext,     // a triangle against a bar
    cancelCircle, // a cross inside a circle
    trophy,       // a cup with two handles on a foot
    leaderboard,  // three podium steps, the middle one highest
    cloudUpload,  // a cloud with an arrow rising from it
    link,         // two rounded links of a chain
    swapHoriz,    // two arrows, one each way
    truck,        // a delivery truck
    output,       // an arrow leaving a tray
    southWest,    // an arrow down and to the left
    northEast,    // an arrow up and to the right
    login,        // an arrow entering a door frame
    logout,       // an arrow leaving a door frame
    addCircle,    // a plus inside a circle
    history,      // a clock face with an arrow turning back round it
    people,       // two people, one before the other
    verifiedUser, // a shield with a tick inside
    smartphone,   // a phone standing upright
    devices,      // a monitor with a phone before it
    verified,     // a rosette with a tick inside
    folder,       // a folder with its tab
    personOff,    // a person struck through
    searchOff,    // a magnifier struck through
    restaurant,   // a fork and a knife side by side
    bookmark,     // a ribbon with a notched foot
    cleaning,     // a spray bottle
    groups,       // three people, the middle one in front
    linkOff,      // a chain's two links apart, a stroke across
    addLink,      // a chain's link with a plus beside it
    groupAdd,     // a person with a plus
    sync,         // two arrows chasing round a circle
    roomService,  // a dome cover on a plate
    moreTime,     // a clock face with a plus at its corner
    changeCircle, // a circle with two opposed arrows inside
    eventSeat,    // a chair seen from the side
    hub,          // a centre dot joined to three around it
    priceChange,  // a framed price with an arrow up beside an arrow down
    note,         // a sheet with written lines and a folded corner
    box,          // a closed carton seen from the front, its lid a band across the top
    construction, // a hammer on a slant, its head up and to the right
    priceCheck,   // a banknote with a tick below it
    moneyOff,     // a banknote struck through
    myLocation,   // a ring with a dot at its centre and four ticks around
    dateRange,    // a calendar with a row of days marked across it
    event,        // a calendar with one day filled in its corner
    collection,   // a stack of two frames, a ribbon on the front one
    today,        // a calendar with one day filled on its left
    allInclusive, // an endless loop lying on its side
    kitchenPot,   // a cooking pot with its lid and two handles
    pointOfSale,  // a till: a small screen over a base with keys
};

class AppIcons {
public:
    AppIcons() = delete;
    // Draws `icon` into `rect` (square box, like a 24 px icon grid).
    static void paint(QPainter &p, AppIcon icon, const QRectF &rect, const QColor &color, bool rightToLeft = true);
    static QIcon icon(AppIcon icon, int size, const QColor &color, qreal dpr = 2.0);
};

} // namespace qiro::app
