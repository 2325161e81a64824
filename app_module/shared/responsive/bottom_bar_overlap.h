#pragma once

class QWidget;

namespace qiro::app {

// How far the narrow window's bottom bar (below 900 wide, 92 high) reaches
// over `page`: a sheet centred on the page keeps above it, or its footer
// stands under the bar.
int bottomBarOverlap(const QWidget *page);

} // namespace qiro::app
