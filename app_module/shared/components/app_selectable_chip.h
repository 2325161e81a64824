#pragma once

#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "shared/widgets/app_icons.h"

class QColor;

class QVariantAnimation;

namespace qiro::app {

struct ThemeData;

// A chosen chip's own colours in place of the primary's (a green "return", a red "waste").
struct ChipTone {
    QColor background, border, foreground;
    // One colour for border and text over a faint fill of it (a status's colour).
    static ChipTone tinted(const QColor &colour, const ThemeData &theme);
};

// The pill chip of filter rows. Stateless: a tap reports the wanted state
// through the callback and the page sets it back with setSelected().
class AppSelectableChip : public QWidget {
    Q_OBJECT
public:
    AppSelectableChip(const QString &label, bool selected, QWidget *parent = nullptr);

    void setLabel(const QString &label);
    QString label() const { return label_; }
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    void setIcon(AppIcon icon);
    // Called with the new wanted state on a tap; none: the chip does not react.
    void setOnSelected(std::function<void(bool)> onSelected);
    // Keeps an 18 px slot for a check mark that fades in when selected.
    void setShowCheckmark(bool show);
    // Extra elements before / after the label; the chip takes them.
    void setLeading(QWidget *widget);
    void setTrailing(QWidget *widget);
    // Label size; none: the theme's.
    void setFontSize(std::optional<qreal> size);
    // Outer insets around the pill.
    void setPadding(const QMargins &padding);
    // Colours the chosen chip from the theme at each paint (a theme switch
    // recolours it), with a firmer border; the chosen look eases in and out.
    void setTone(std::function<ChipTone(const ThemeData &)> tone);

    // Loading placeholder: a pill of `width` x 32 whose pulse runs `phaseOffset`
    // of a period behind.
    static QWidget *skeleton(QWidget *parent);
    static QWidget *skeleton(qreal phaseOffset, qreal width, std::optional<QMargins> padding = {},
                             QWidget *parent = nullptr);

    // Current check-mark opacity (0..1); with a tone, how far the chosen look is drawn.
    qreal checkOpacity() const { return checkOpacity_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void changeEvent(QEvent *) override;
    void focusInEvent(QFocusEvent *) override;
    void focusOutEvent(QFocusEvent *) override;

private:
    QFont labelFont() const;
    QRect pillRect() const;
    int contentStartWidth() const; // width of check slot, icon, leading and gaps
    void relayout();
    void tap();

    QString label_;
    bool selected_ = false;
    AppIcon icon_ = AppIcon::none;
    std::function<void(bool)> onSelected_;
    bool showCheckmark_ = false;
    QPointer<QWidget> leading_;
    QPointer<QWidget> trailing_;
    std::optional<qreal> fontSize_;
    QMargins padding_;
    std::function<ChipTone(const ThemeData &)> tone_;
    qreal checkOpacity_ = 0;
    QVariantAnimation *fade_ = nullptr;
    bool pressed_ = false;
    bool keyboardFocus_ = false; // ring only when reached by keyboard
};

} // namespace qiro::app
