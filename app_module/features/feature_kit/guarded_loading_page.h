#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace qiro::app {

// The outline a detail or edit route shows while its venue or branch loads.
enum class DetailLoadingKind {
    cover,   // a 1.6 picture, a 160 x 32 title, an 88 high block
    qr,      // a centred 190 x 190 code, a 60 high block
    display, // a 16:9 screen, a 64 high block
    rows,    // a 150 x 28 title, three 76 high rows
    fields,  // two 48 high fields, an 84 high one
};

// The page header of `routePath` (empty: the router's location) titled
// `title`, with no leading button, over the kind's blocks, 12 apart, at most
// 1408 wide, 16 from the sides and the bottom, shimmering as one group every 1500 ms.
QWidget *guardedLoadingPage(const QString &objectName, const QString &title, const QString &routePath,
                            DetailLoadingKind kind);
// The same header over a feature's own skeleton, made by `skeleton`,
// centred at most 1408 wide, 16 from the sides and the bottom.
QWidget *guardedLoadingPage(const QString &objectName, const QString &title, const QString &routePath,
                            std::function<QWidget *()> skeleton);

} // namespace qiro::app
