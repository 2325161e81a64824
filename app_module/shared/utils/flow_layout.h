#pragma once

#include "core/theme/app_spacing.h"

#include <QLayout>
#include <QList>

namespace qiro::app {

// Lays its items out in rows from the reading side, starting a new row when
// the width runs out (chips, tags, small buttons). An item wider than the row
// is narrowed to it; hidden items take no room. Its sizeHint is the one row
// that needs no wrapping, its height follows the width it is given.
class FlowLayout : public QLayout {
public:
    // A negative vertical spacing takes the horizontal one.
    explicit FlowLayout(QWidget *parent = nullptr, int hSpacing = AppSpacing::s, int vSpacing = -1);
    ~FlowLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

    int horizontalGap() const { return h_; }
    int verticalGap() const { return v_; }

private:
    int arrange(const QRect &rect, bool apply) const;
    QList<QLayoutItem *> items_;
    int h_, v_;
};

} // namespace qiro::app
