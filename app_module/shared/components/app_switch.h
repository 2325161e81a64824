#pragma once

#include <QColor>
#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "shared/widgets/app_icons.h"

class QVariantAnimation;

namespace qiro::app {

// The app's on/off switch in the accent green. Stateless: a tap reports the
// wanted value and the page sets it back. No callback: disabled look.
class AppSwitch : public QWidget {
    Q_OBJECT
public:
    explicit AppSwitch(bool value = false, QWidget *parent = nullptr);

    void setValue(bool value);
    bool value() const { return value_; }
    void setOnChanged(std::function<void(bool)> onChanged);
    bool hasOnChanged() const { return bool(onChanged_); }
    void setActiveColor(const std::optional<QColor> &color);

    // Track and thumb colours of the current state.
    QColor trackColor() const;
    QColor thumbColor() const;
    bool isInteractive() const { return bool(onChanged_) && isEnabled(); }
    // Toggles as a tap would.
    void toggle();
    // Draws the switch at `scale` of its size (a card's small switch: 0.8).
    void setScale(qreal scale);
    qreal scale() const { return scale_; }

    QSize sizeHint() const override { return {qRound(52 * scale_), qRound(32 * scale_)}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    void changeEvent(QEvent *) override;
    void focusInEvent(QFocusEvent *) override;
    void focusOutEvent(QFocusEvent *) override;

private:
    void refreshCursor();
    bool value_;
    std::function<void(bool)> onChanged_;
    std::optional<QColor> activeColor_;
    qreal scale_ = 1.0;
    qreal position_; // 0 off .. 1 on
    QVariantAnimation *anim_;
    bool keyboardFocus_ = false;
};

// A list row with an optional leading icon, title, subtitle and a switch at
// the end; a tap on the row toggles.
class AppSwitchListTile : public QWidget {
    Q_OBJECT
public:
    AppSwitchListTile(const QString &title, bool value, QWidget *parent = nullptr);

    void setValue(bool value);
    bool value() const;
    void setOnChanged(std::function<void(bool)> onChanged);
    void setTitle(const QString &title);
    void setSubtitle(const QString &subtitle);
    void setLeading(AppIcon icon);
    void setContentPadding(const QMargins &padding);
    void setActiveColor(const std::optional<QColor> &color);
    AppSwitch *switchControl() const { return switch_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // A subtitle wraps rather than losing its end, so the row grows with it.
    bool hasHeightForWidth() const override { return !subtitle_.isEmpty(); }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void changeEvent(QEvent *) override;

private:
    void relayout();
    // Where the texts start and how wide they may be in a row `width` wide.
    std::pair<int, int> textSpan(int width) const;
    QString title_, subtitle_;
    AppIcon leading_ = AppIcon::none;
    QMargins padding_{16, 0, 16, 0};
    AppSwitch *switch_;
    std::function<void(bool)> onChanged_;
};

// A bordered card whose whole surface toggles its switch. Disabled
// (setEnabled(false)) it shows half-strength texts and ignores taps.
class AppSwitchCard : public QWidget {
    Q_OBJECT
public:
    AppSwitchCard(const QString &title, const QString &description, bool value, QWidget *parent = nullptr);

    void setValue(bool value);
    bool value() const;
    void setOnChanged(std::function<void(bool)> onChanged);
    void setTitle(const QString &title);
    void setDescription(const QString &description);
    void setPadding(const QMargins &padding);
    AppSwitch *switchControl() const { return switch_; }
    // Enabled and with a callback: taps toggle.
    bool isInteractive() const { return isEnabled() && bool(onChanged_); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void changeEvent(QEvent *) override;

private:
    void refresh();
    QRect textRect(int width) const;
    int textHeight(int width) const;
    QString title_, description_;
    QMargins padding_{12, 12, 12, 12};
    AppSwitch *switch_;
    std::function<void(bool)> onChanged_;
};

} // namespace qiro::app
