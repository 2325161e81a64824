#pragma once

#include <QColor>
#include <QMarginsF>
#include <QWidget>

#include <functional>
#include <optional>

#include "shared/widgets/app_icons.h"

class QPainter;
class QRectF;
class QVariantAnimation;

namespace qiro::app {

struct ThemeData;

struct DietaryTagData {
    QString name, slug, description, colorText, venueName, venueId;
    bool isActive = true;
};

struct DietaryTagColors {
    // The pill's reading: trims, drops every "#", 6 (RRGGBB) or 8 (AARRGGBB) hex digits.
    static std::optional<QColor> parsePillColor(const QString &text);
    // The card's reading: the same without trimming.
    static std::optional<QColor> parseCardColor(const QString &text);
    static double relativeLuminance(const QColor &c);
    // White on teal/primary, else black 87 % on light colours, white otherwise.
    static QColor textOn(const QColor &c, const ThemeData &t, bool tealExceptionOnly = false);
    static QColor unselectedText(const QColor &c, bool dark);
};

class DietaryTagPill : public QWidget {
    Q_OBJECT
public:
    DietaryTagPill(DietaryTagData tag, bool isSelected, bool isSelectable, bool tappable, QWidget *parent = nullptr);
    // Fill, outline and padding move to the new state over kChangeMs.
    void setSelected(bool s);
    bool isSelected() const { return selected_; }
    QSize sizeHint() const override;
    // The 16 px colour mark of the tag pickers.
    static QWidget *indicator(const DietaryTagData &tag, QWidget *parent = nullptr);
    static constexpr int kChangeMs = 180;

    struct Look {
        QColor fill, outline;
        qreal outlineWidth = 1;
        QMarginsF padding;
    };
    // The look drawn now: between the previous state's and this one's while the change runs.
    Look shownLook() const;

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

private:
    Look targetLook() const;
    DietaryTagData tag_;
    bool selected_, selectable_, tappable_;
    Look from_;
    QVariantAnimation *change_ = nullptr;
};

class DietaryTagCard : public QWidget {
    Q_OBJECT
public:
    DietaryTagCard(DietaryTagData tag, bool hasOptions, QWidget *parent = nullptr);

signals:
    void tapped();
    void optionsTapped();
};

// Tile of the dashboard and hubs: icon, title, optional badge or beacon, lock.
class AppShortcutCard : public QWidget {
    Q_OBJECT
public:
    AppShortcutCard(QString title, AppIcon icon, QString badgeText = {}, bool showBeacon = false, bool locked = false,
                    QWidget *parent = nullptr);
    bool isLocked() const { return locked_; }
    bool showsBeacon() const { return beaconDot_ != nullptr; }
    // Shows or hides the attention dot (a locked or badged tile shows none).
    void setBeacon(bool on);
    QString title() const { return title_; }
    QSize sizeHint() const override { return {160, 130}; }
    // Draws the icon with another glyph set (the navigation's) instead of `icon`.
    using IconPainter = std::function<void(QPainter &, const QRectF &, const QColor &)>;
    void setIconPainter(IconPainter painter) {
        iconPainter_ = std::move(painter);
        update();
    }

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

private:
    QString title_, badge_;
    AppIcon icon_;
    bool beacon_, locked_;
    QWidget *beaconDot_ = nullptr;
    IconPainter iconPainter_;
};

// One-line tile of the venue and branch forms.
class QiroGlanceableHubTile : public QWidget {
    Q_OBJECT
public:
    QiroGlanceableHubTile(AppIcon icon, QString title, QString subtitle, QWidget *statusChip = nullptr,
                          QWidget *parent = nullptr);

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
};

} // namespace qiro::app
