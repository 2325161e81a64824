#pragma once

#include <QColor>
#include <QMargins>
#include <QWidget>

#include <functional>
#include <optional>

#include "shared/widgets/app_icons.h"

class QVariantAnimation;

namespace qiro::app {

// One choice of a mutually exclusive group, drawn in the accent green. It
// stands for `value`; it is on when the group's value equals it.
class AppRadio : public QWidget {
    Q_OBJECT
public:
    AppRadio(const QString &value, const std::optional<QString> &groupValue, QWidget *parent = nullptr);

    QString value() const { return value_; }
    void setGroupValue(const std::optional<QString> &groupValue);
    std::optional<QString> groupValue() const { return groupValue_; }
    bool isSelected() const { return groupValue_ && *groupValue_ == value_; }
    // Called with `value` on every tap, also when already selected.
    void setOnChanged(std::function<void(const QString &)> onChanged);
    void setActiveColor(const std::optional<QColor> &color);
    void setInactiveColor(const std::optional<QColor> &color);
    void setSize(qreal size);
    void setDotSize(qreal dotSize);

    QColor effectiveActiveColor() const;
    QColor effectiveInactiveColor() const;
    // Animation progress towards selected (0..1) and the dot's scale.
    qreal selection() const { return t_; }
    qreal dotScale() const;
    void tap();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void keyPressEvent(QKeyEvent *) override;

private:
    void animateTo(bool selected);
    QString value_;
    std::optional<QString> groupValue_;
    std::function<void(const QString &)> onChanged_;
    std::optional<QColor> active_, inactive_;
    qreal size_ = 20, dotSize_ = 10;
    qreal t_ = 0;
    bool growing_ = true;
    QVariantAnimation *anim_;
};

// A bordered choice card: radio, icon, title and subtitle; a tap anywhere
// chooses it.
class AppRadioCard : public QWidget {
    Q_OBJECT
public:
    AppRadioCard(const QString &value, const std::optional<QString> &groupValue, const QString &title,
                 const QString &subtitle, AppIcon icon, QWidget *parent = nullptr);

    QString value() const { return value_; }
    QString subtitle() const { return subtitle_; }
    void setGroupValue(const std::optional<QString> &groupValue);
    bool isSelected() const { return groupValue_ && *groupValue_ == value_; }
    void setOnChanged(std::function<void(const QString &)> onChanged);
    void setMargin(const QMargins &margin);
    AppRadio *radio() const { return radio_; }
    QColor backgroundColor() const;
    QColor borderColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void changeEvent(QEvent *) override;

private:
    void relayout();
    QRect cardRect() const;
    QString value_;
    std::optional<QString> groupValue_;
    QString title_, subtitle_;
    AppIcon icon_;
    QMargins margin_;
    std::function<void(const QString &)> onChanged_;
    AppRadio *radio_;
    qreal t_ = 0; // 0 unselected .. 1 selected look
    QVariantAnimation *anim_;
};

} // namespace qiro::app
