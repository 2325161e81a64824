#pragma once

#include <QAbstractButton>

#include <functional>

#include "shared/widgets/app_icons.h"

namespace qiro::app {

// The outlined "فیلتر" button beside a header's search bar. When filters are
// applied it turns to the primary colour and carries a badge at its top-start
// corner: the number of applied filters, or a dot when the count is unknown.
class AppFilterButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit AppFilterButton(std::function<void()> onPressed = {}, QWidget *parent = nullptr);

    void setOnPressed(std::function<void()> onPressed);
    void setLabel(const QString &label);
    void setIcon(AppIcon icon, int size = 20);
    void setActive(bool active, int count = 0);
    bool isActive() const { return active_; }
    int activeCount() const { return count_; }
    void setBorderRadius(qreal radius);

    enum class Badge { none, dot, count };
    Badge badge() const;
    QRectF badgeRect() const;
    QFont badgeFont() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QFont labelFont() const;
    std::function<void()> onPressed_;
    AppIcon icon_ = AppIcon::settingsTune;
    int iconSize_ = 20;
    bool active_ = false;
    int count_ = 0;
    qreal radius_ = 12;
};

} // namespace qiro::app
