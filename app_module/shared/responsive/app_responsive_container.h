/*
 * Declares a one-child wrapper that caps its child's width and answers height-for-width queries on
 * the child's behalf.
 */
#pragma once

#include <QWidget>

namespace qiro::app {

// Keeps its child at most `maxWidth` wide, at the top centre.
class AppResponsiveContainer : public QWidget {
public:
    explicit AppResponsiveContainer(QWidget *child, int maxWidth = 1408, QWidget *parent = nullptr);

    QWidget *child() const { return child_; }
    int maxWidth() const { return maxWidth_; }
    void setMaxWidth(int w);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int w) const override;

protected:
    void resizeEvent(QResizeEvent *e) override;
    bool event(QEvent *e) override;

private:
    void relayout();
    // May be null, which the size methods and relayout() check; otherwise the constructor makes
    // this widget its parent, so Qt deletes it along with the container.
    QWidget *child_;
    int maxWidth_;
};

} // namespace qiro::app
