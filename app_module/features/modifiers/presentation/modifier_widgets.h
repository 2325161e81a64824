#pragma once

#include "shared/utils/clear_layout.h"
#include "shared/widgets/themed_label.h"

#include <QColor>
#include <QString>

#include <exception>
#include <optional>
#include <utility>

class QLayout;
class QVBoxLayout;
class QWidget;

namespace qiro::app {
class AppButton;
class AppDangerZoneSection;
enum class AppIcon;
} // namespace qiro::app

namespace qiro::app::modifiers {

ThemedLabel *modifierLabel(const QString &text, int size, int weight, ThemedLabel::ColorRole color = roles::onSurface);
QString persianNumber(double value);
// "۱ انتخاب" for one-of-one, else "min تا max" (Persian digits).
QString selectionLead(int min, int max);
// The pill that says whether a group is required.
QWidget *requirementBadge(bool required);

// An edit form's delete zone after a gap, with `title` on its button too
// ("<prefix>_danger", its button "<prefix>_delete").
AppDangerZoneSection *addModifierDeleteZone(QVBoxLayout *to, const QString &title, const QString &text,
                                            const QString &prefix);
// A form's foot: the full-width save button named `name` and, for a reader, why it is off.
std::pair<QWidget *, AppButton *> modifierSaveFooter(const QString &label, const QString &name, bool manage);
// The tones of the modifier screens' marks, from the theme.
namespace tones {
inline QColor teal(const ThemeData &t) { return t.hues.teal; }
inline QColor tealSoft(const ThemeData &t) { return withOpacity(t.hues.teal, 0.14); }
inline QColor active(const ThemeData &t) { return t.status.active; }
inline QColor info(const ThemeData &t) { return t.status.info; }
inline QColor onInfoSoft(const ThemeData &t) { return t.status.onInfoSoft; }
inline QColor infoSoft(const ThemeData &t) { return t.status.infoSoft; }
inline QColor accent(const ThemeData &t) { return t.accent.ink; }
inline QColor accentSoft(const ThemeData &t) { return t.accent.soft; }
inline QColor neutral(const ThemeData &t) { return t.colors.onSurfaceVariant; }
inline QColor neutralSoft(const ThemeData &t) { return withOpacity(t.colors.outline, 0.16); }
inline QColor danger(const ThemeData &t) { return t.status.onDangerSoft; }
inline QColor dangerSoft(const ThemeData &t) { return t.status.dangerSoft; }
} // namespace tones

// A 16 px icon and, 4 px after it, a label, both in `color` (the theme's muted text without one).
QWidget *modifierInfoChip(const QString &text, AppIcon icon, ThemedLabel::ColorRole color = {},
                          const QString &objectName = {});
// A lone status icon (active: a green check, else a muted cancel mark).
QWidget *modifierStatusIcon(bool active, const QString &objectName = {});
// A small rounded pill of text in the theme's tones, with an icon before the text when one is given.
QWidget *modifierPill(const QString &text, ThemedLabel::ColorRole fg, ThemedLabel::ColorRole bg,
                      const QString &objectName = {}, std::optional<AppIcon> icon = std::nullopt);
// The message of a failure: an AppError's own, else the fallback.
// Hides and deletes every widget of the layout (nested layouts too).

} // namespace qiro::app::modifiers
