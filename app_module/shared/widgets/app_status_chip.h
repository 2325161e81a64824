#pragma once

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <QWindow>

#include <optional>

#include "core/theme/app_theme.h"
#include "shared/widgets/app_icons.h"

namespace qiro::app {

enum class AppStatusChipType { success, warning, error, info, neutral };
QString toString(AppStatusChipType type); // "AppStatusChipType.success"

struct StatusColors {
    QColor background, foreground, border;
};

// A pill-shaped status label in one of five colour sets.
class AppStatusChip : public QWidget {
    Q_OBJECT
public:
    AppStatusChip(QString label, AppStatusChipType type, AppIcon icon = AppIcon::none, QWidget *parent = nullptr);

    static AppStatusChip *active(QWidget *parent = nullptr);
    static AppStatusChip *inactive(const QString &label = QStringLiteral("غیرفعال"), QWidget *parent = nullptr);
    static AppStatusChip *success(const QString &label, QWidget *parent = nullptr);
    static AppStatusChip *warning(const QString &label, QWidget *parent = nullptr);
    static AppStatusChip *error(const QString &label, QWidget *parent = nullptr);
    static AppStatusChip *info(QWidget *parent = nullptr);

    static StatusColors colorsFor(AppStatusChipType type, const ThemeData &theme);

    // Draws the chip in one colour of its own (text, icon and border, on a
    // faint fill of it) where a screen's status colour is none of the five.
    void setAccent(const QColor &color);
    // The same with tints of its own: the fill at `fillOpacity` of the colour,
    // the border at `borderOpacity` of it (none: no border).
    void setAccent(const QColor &color, qreal fillOpacity, std::optional<qreal> borderOpacity);
    std::optional<QColor> accent() const { return accent_; }

    QString label() const { return label_; }
    AppStatusChipType type() const { return type_; }
    AppIcon icon() const { return icon_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString label_;
    AppStatusChipType type_;
    AppIcon icon_;
    std::optional<QColor> accent_;
    std::optional<qreal> accentFill_;
    std::optional<qreal> accentBorder_;
};

// The online/offline dot of the dashboard greeting.
class AppStatusDot : public QWidget {
public:
    explicit AppStatusDot(bool online, int size = 8, QWidget *parent = nullptr);
    void setOnline(bool online);
    bool online() const { return online_; }
    static QColor colorFor(bool online, const ThemeData &theme);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    bool online_;
    int size_;
};

// A status dot that pulses while active. The pulse is slow, so it draws at a
// low frame rate of its own instead of the 60 fps animation clock, and only
// while someone can see it: no frames while it is hidden, its window is
// minimised or not exposed, or it is scrolled out of view.
class AppBeaconDot : public QWidget {
public:
    static constexpr int kPulseMs = 1600;
    static constexpr int kFrameMs = 100; // ten frames a second

    AppBeaconDot(int size, QColor color, bool active, std::optional<QColor> borderColor = {},
                 QWidget *parent = nullptr);
    void setActive(bool active);
    void setColor(const QColor &color);
    // Whether its frame timer runs.
    bool isPulsing() const { return frames_.isActive(); }

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;
    void changeEvent(QEvent *) override;
    void timerEvent(QTimerEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void syncPulse();
    void watchWindow();

    int size_;
    QColor color_;
    bool active_;
    std::optional<QColor> border_;
    QBasicTimer frames_;
    QElapsedTimer phase_;
    QPointer<QWindow> window_;
    QPointer<QWidget> topLevel_;
};

} // namespace qiro::app
