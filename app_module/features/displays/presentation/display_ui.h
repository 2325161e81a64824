#pragma once

// Small building blocks the displays' pages share.

#include "features/displays/data/display_models.h"
#include "shared/utils/clear_layout.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/themed_label.h"

#include <QString>

#include <exception>

class QLayout;
class QVBoxLayout;

namespace qiro::app {
class AppCard;
class QiroBottomSheet;
} // namespace qiro::app

namespace qiro::app::displays {

ThemedLabel *displayLabel(
    const QString &text, const QFont &font,
    ThemedLabel::ColorRole role = [](const ThemeData &t) { return t.colors.onSurface; });
// The failure's text without any "Exception: ".
// The sheet a widget sits in, if any.
QiroBottomSheet *displaySheetOf(QWidget *widget);
// A card with an icon and a bold title row; its layout takes the rest.
AppCard *displaySectionCard(const QString &title, AppIcon icon, QWidget *trailing = nullptr);
// "آنلاین" / "آفلاین" / "غیرفعال" for the effective status.
AppStatusChip *displayConnectionChip(const QString &status, bool neutralOffline);
AppStatusChip *displaySetupChip(const QString &status);

// The card's shimmering stand-in, its shimmer delayed by `phaseOffset`.
AppCard *displayCardSkeleton(qreal phaseOffset);
// Three card stand-ins sharing one shimmer, with 16 at the sides.
QWidget *displayCardSkeletons(int top, int bottom);
// The list's stand-in: those three in a scrolling column.
QWidget *displayListSkeleton(int top, int bottom);
// What a display route shows while the vendor's context loads: a title over
// `body` (nothing when null).
QWidget *displayRouteLoadingPage(const QString &objectName, const QString &title, QWidget *body);

} // namespace qiro::app::displays
