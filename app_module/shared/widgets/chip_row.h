#pragma once

#include <QPointer>
#include <QScrollArea>

class QHBoxLayout;

namespace qiro::app {

// A row of chips that scrolls sideways when they outgrow the width: one
// height, no bars (the wheel moves it), chips at the start side.
// `sideMargin` keeps the first and last chip off the edges of a page that
// has no padding of its own.
class ChipRow : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kHeight = 48;
    static constexpr int kSpacing = 8;

    explicit ChipRow(const QString &objectName = {}, int sideMargin = 0, QWidget *parent = nullptr);

    // Adds a chip before the trailing space; the row takes it as its child.
    void addChip(QWidget *chip);
    // Removes and deletes every chip.
    void clearChips();
    QList<QWidget *> chips() const;
    // The chips' own widget, for a name or look-up by tests.
    QWidget *content() const { return content_; }
    QHBoxLayout *row() const { return row_; }
    // Brings a chip into view (the chosen one after a change of filter).
    void revealChip(QWidget *chip);
    // Keeps a chip (the selected one) in view whenever the row is laid out
    // again, so a chosen chip past the row's end is never left cut off.
    void setCurrentChip(QWidget *chip);

protected:
    void wheelEvent(QWheelEvent *event) override;
    // Keeps the chips at their full width: the row scrolls rather than squeezes them.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *content_;
    QHBoxLayout *row_;
    QPointer<QWidget> current_;
};

} // namespace qiro::app
