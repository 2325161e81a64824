#pragma once

#include "shared/utils/clear_layout.h"
#include "shared/widgets/themed_label.h"

#include <QColor>
#include <QString>

#include <exception>
#include <optional>

class QLayout;
class QWidget;

namespace qiro::app {
enum class AppIcon;
}

namespace qiro::app::modifiers {

ThemedLabel *modifierLabel(const QString &text, int size, int weight, ThemedLabel::ColorRole color = roles::onSurface);
QString persianNumber(double value);
// "۱ انتخاب" for one-of-one, else "min تا max" (Persian digits).
QString selectionLead(int min, int max);
// The pill that says whether a group is required.
QWidget *requirementBadge(bool required);
// A 16 px icon and, 4 px after it, a label, both in `color` (the theme's muted text without one).
QWidget *modifierInfoChip(const QString &text, AppIcon icon, std::optional<QColor> color = std::nullopt,
                          const QString &objectName = {});
// A lone status icon (active: a green check, else a muted cancel mark).
QWidget *modifierStatusIcon(bool active, const QString &objectName = {});
// A small rounded pill of text in fixed tones, with an icon before the text when one is given.
QWidget *modifierPill(const QString &text, const QColor &fg, const QColor &bg, const QString &objectName = {},
                      std::optional<AppIcon> icon = std::nullopt);
// The message of a failure: an AppError's own, else the fallback.
// Hides and deletes every widget of the layout (nested layouts too).

} // namespace qiro::app::modifiers
