#pragma once

#include "shared/widgets/app_icons.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace qiro::app::compact {

// One sheet a SheetLayer shows: the header (a title over a subtitle), what
// finishes it, whether closing asks first, and a panel shown in place of its
// content. The features' sheets on a layer derive from it.
class LayerSheet : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    virtual bool isDirty() const { return false; }
    std::function<void(bool saved)> finished;

    // A question or dialog shown in place of the sheet's content, which comes
    // back when it goes (a panel at the top of a long sheet would sit out of sight).
    void showAside(QWidget *panel);
    void dropAside(QWidget *panel);

    // A bar the layer keeps fixed under the scrolling sheet, so a long form's save
    // button stays in reach while the form scrolls. Made on the first call, before
    // the sheet is presented; the sheet fills and refills it as it likes.
    QWidget *footer();
    QWidget *footerIfAny() const { return footer_.data(); }
    // A sheet with nothing to finish yet (still loading) takes its bar away.
    void setFooterShown(bool shown);
    // Whether the bar shows now: the sheet wants it and no question stands in
    // place of the sheet.
    bool footerShown() const { return footer_ && footerWanted_ && !aside_; }

signals:
    // The sheet's content changed size (the layer places it again).
    void contentChanged();

protected:
    void finish(bool saved) {
        if (finished) finished(saved);
    }
    // Adds the header to `into`: "<name>_title" over "<name>_subtitle" (hidden while empty).
    // With an icon, the icon stands in the primary colour at the titles' start.
    void addHeader(QVBoxLayout *into, const QString &name, const QString &title = {}, const QString &subtitle = {},
                   AppIcon icon = AppIcon::none);
    void setHeaderTexts(const QString &title, const QString &subtitle);

    QLabel *title_ = nullptr;
    QLabel *subtitle_ = nullptr;

private:
    QList<QPointer<QWidget>> hidden_;
    QPointer<QWidget> footer_;
    bool aside_ = false;
    bool footerWanted_ = true;
};

// The layer a plain page lays over itself for one sheet, menu or question at a
// time: a sheet rises from the bottom on a narrow window and is centred on a
// wide one; a press outside the box closes it, asking first when a sheet holds
// unsaved edits. The page keeps one and asks it, instead of placing boxes itself.
class SheetLayer : public QObject {
    Q_OBJECT
public:
    struct Style {
        QString prefix;       // object names: "<prefix>_layer", "<prefix>_leave_confirm", ...
        int sheetWidth = 620; // a sheet's width on a wide window
    };
    // `fabShown` lets the shell's floating button step aside while the layer is open.
    SheetLayer(QWidget *page, Style style, std::function<void(bool)> fabShown);
    ~SheetLayer() override;

    // A sheet on a dimmed layer. Its `finished(saved)` callback and
    // `contentChanged` signal are wired here; `isDirty()` decides whether
    // closing asks first.
    template <class Sheet>
    void presentSheet(Sheet *sheet) {
        QPointer<Sheet> held(sheet);
        installSheet(sheet, [held] { return held && held->isDirty(); });
        QPointer<SheetLayer> self(this);
        sheet->finished = [self](bool saved) {
            if (self) self->finishSheet(saved);
        };
        connect(sheet, &Sheet::contentChanged, this, &SheetLayer::placeLater);
    }

    // A new empty layer (dimmed or clear) for a menu or question; show it with present().
    QWidget *newLayer(const QString &name, bool dimmed);
    // Shows `box` on `layer`. A box with the property "anchored" keeps the
    // place its owner gave it; others are centred.
    void present(QWidget *layer, QWidget *box);

    // Closes what is open. A sheet with unsaved edits asks first and stays
    // (false); true when the layer is gone.
    bool close();
    // Takes the layer down without asking.
    void drop();
    void place();

    bool isOpen() const { return layer_ != nullptr; }
    QWidget *sheet() const { return sheet_.data(); }

signals:
    void sheetClosed(bool saved);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void installSheet(QWidget *sheet, std::function<bool()> isDirty);
    void finishSheet(bool saved);
    void placeLater();

    QWidget *page_;
    Style style_;
    std::function<void(bool)> fabShown_;
    QPointer<QWidget> layer_;      // the layer under a sheet, menu or question
    QPointer<QWidget> box_;        // what sits on it
    QPointer<QScrollArea> scroll_; // a sheet's scrolling body (the box, or inside it over the footer)
    QPointer<QWidget> footer_;     // a sheet's fixed footer, when it has one
    QPointer<QWidget> sheet_;
    std::function<bool()> sheetDirty_;
    bool askingToLeave_ = false;
};

} // namespace qiro::app::compact
