#pragma once

// The settings area's shared pieces: a row (`QiroSettingsTile`), a titled
// group of rows in one card, and small labels and pills.

#include "shared/widgets/app_icons.h"
#include "shared/widgets/themed_label.h"

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace qiro::app {
class AppScrollablePageScaffold;
struct AppPageHeaderServices;
} // namespace qiro::app

namespace qiro::app::settings {

// The title row of a settings page: the title and, unless `backLeading` is
// false (the settings hub itself), a back control that falls back to
// `fallbackPath` when nothing lies behind it. The settings hub's row also
// carries the theme toggle, as its header configuration gives.
QWidget *settingsPageHeader(const QString &title, const AppPageHeaderServices *services,
                            const QString &fallbackPath = QStringLiteral("/settings"), bool backLeading = true,
                            QWidget *parent = nullptr, bool themeToggle = false);

// A settings page's frame on `page`: its title row over the scrolling scaffold,
// and the content column (with the pages' insets) the page fills.
struct SettingsPageFrame {
    QWidget *content;
    AppScrollablePageScaffold *scaffold;
};
SettingsPageFrame buildSettingsPageFrame(QWidget *page, const QString &title, const AppPageHeaderServices *header,
                                         std::function<QCoro::Task<void>()> onRefresh = {});

// Puts `body` in the content column in place of what stood there, centred
// between two stretches and above one; the widgets that stood there stay the
// page's to drop.
void placeSettingsBody(QWidget *content, QWidget *body);

struct SettingsItem {
    AppIcon icon = AppIcon::none;
    QString title;
    std::optional<QString> subtitle;
    std::function<void()> onTap;
    std::optional<QColor> titleColor;
    std::optional<QColor> iconColor;
    // Title and icon colour read from the theme at paint time; wins over the two above.
    ColorRole tone;
    bool isLocked = false;
    QWidget *trailing = nullptr; // replaces the chevron or lock
    QWidget *leading = nullptr;  // replaces the icon (a picture, for example)
    QString objectName;
};

// One row: icon, title and subtitle, and a chevron, lock or given trailing
// view. A tap runs the action locked or not: the action decides.
class QiroSettingsTile : public QAbstractButton {
    Q_OBJECT
public:
    explicit QiroSettingsTile(SettingsItem item, QWidget *parent = nullptr);
    const SettingsItem &item() const { return item_; }
    bool showsLock() const { return !item_.trailing && item_.isLocked; }
    bool showsChevron() const { return !item_.trailing && !item_.isLocked; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    SettingsItem item_;
    ThemedLabel *title_ = nullptr;
    ThemedLabel *subtitle_ = nullptr;
};

// A header (icon and bold title) over one card of rows, 1 px dividers between them.
QWidget *buildSettingsGroup(AppIcon icon, const QString &title, const QList<SettingsItem> &items,
                            QWidget *parent = nullptr);

ThemedLabel *settingsLabel(const QString &text, int size, int weight, ThemedLabel::ColorRole role,
                           QWidget *parent = nullptr);
ThemedLabel::ColorRole settingsFixedColor(QColor color);
// The row's chevron, for a trailing view that keeps it.
QWidget *settingsChevron(QWidget *parent);
// A small rounded pill with white or coloured text, in a tone read from the theme.
QWidget *settingsPill(const QString &text, ColorRole tone, QWidget *parent = nullptr, bool filled = false);

// The settings pages' state tones: on or online, muted, off.
inline QColor settingsOn(const ThemeData &t) { return t.hues.emerald; }
inline QColor settingsMuted(const ThemeData &t) { return t.status.warning; }
inline QColor settingsOff(const ThemeData &t) { return t.status.danger; }

} // namespace qiro::app::settings
