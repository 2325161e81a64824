/*
 * Lays one sheet, menu or question at a time over a page and takes it down again. A sheet is first
 * wrapped in a scroll area, with its footer in a bar below; then, like any other box, it is
 * presented on a layer and given its place. Page resizes and the sheet's own content changes lead
 * back to the same placing step, which works out all the geometry afresh. Closing can stop at a
 * question when the sheet has unsaved edits, while dropping clears the whole state at once. The
 * sheet's side keeps the header, the optional footer and a panel that can stand in for its
 * content.
 */
#include "shared/widgets/sheet_layer.h"

#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "shared/responsive/app_breakpoints.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/compact_ui.h"
#include "shared/widgets/page_layer.h"
#include "shared/widgets/themed_label.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

namespace qiro::app::compact {

// Keeps both labels in title_ and subtitle_, so setHeaderTexts() can change them later. Without an
// icon they go straight into `into`; with one they share a row with it.
void LayerSheet::addHeader(QVBoxLayout *into, const QString &name, const QString &title, const QString &subtitle,
                           AppIcon icon) {
    title_ = heading(title, this, 17);
    title_->setObjectName(name + QStringLiteral("_title"));
    subtitle_ = note(subtitle, name + QStringLiteral("_subtitle"), this);
    subtitle_->setVisible(!subtitle.isEmpty());
    if (icon == AppIcon::none) {
        into->addWidget(title_);
        into->addWidget(subtitle_);
        return;
    }
    auto *row = new QHBoxLayout;
    row->setSpacing(AppSpacing::m);
    auto *mark = new AppIconView(icon, 24, roles::primary, this);
    mark->setObjectName(name + QStringLiteral("_icon"));
    row->addWidget(mark, 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(AppSpacing::xxs);
    titles->addWidget(title_);
    titles->addWidget(subtitle_);
    row->addLayout(titles, 1);
    into->addLayout(row);
}

void LayerSheet::setHeaderTexts(const QString &title, const QString &subtitle) {
    // Before addHeader() there are no labels, so the call does nothing. Both labels are made
    // together, so checking one is enough.
    if (!title_) return;
    title_->setText(title);
    subtitle_->setText(subtitle);
    subtitle_->setVisible(!subtitle.isEmpty());
}

// The footer is named after the sheet as it is on the first call, so set the sheet's object name
// before that. installSheet() later moves the footer into a bar outside the sheet.
QWidget *LayerSheet::footer() {
    if (!footer_) {
        footer_ = new QWidget(this);
        footer_->setObjectName(objectName() + QStringLiteral("_footer"));
    }
    return footer_;
}

void LayerSheet::setFooterShown(bool shown) {
    if (footerWanted_ == shown) return;
    footerWanted_ = shown;
    // Nothing is shown or hidden here: the signal makes the layer place itself again, and place()
    // reads footerShown() to set the bar.
    emit contentChanged();
}

// The sheet's own layout must be a QVBoxLayout, because of the cast below. Use this on a sheet
// that is already on screen: isVisible() is false for all its widgets before that, and nothing
// would be recorded.
void LayerSheet::showAside(QWidget *panel) {
    auto *v = static_cast<QVBoxLayout *>(layout());
    for (int i = 0; i < v->count(); ++i)
        if (QWidget *w = v->itemAt(i)->widget(); w && w->isVisible()) {
            // Just the widgets visible now are noted, so dropAside() does not bring up one that
            // was hidden before, such as an empty subtitle.
            hidden_.append(w);
            w->hide();
        }
    // The question stands in place of the whole sheet, its footer too.
    aside_ = true;
    v->insertWidget(0, panel);
    panel->show();
    emit contentChanged();
}

void LayerSheet::dropAside(QWidget *panel) {
    if (panel) {
        // Deletion waits for the event loop, so a button inside the panel may call this. Hiding it
        // now frees its room in the layout before the sheet is placed again. A null panel skips
        // this and still restores the content.
        panel->hide();
        panel->deleteLater();
    }
    for (const QPointer<QWidget> &w : hidden_)
        if (w) w->show();
    hidden_.clear();
    aside_ = false;
    emit contentChanged();
}

namespace {

// The dimmed page behind a sheet or question.
class Scrim : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), withOpacity(AppTheme::of(this).colors.scrim, 0.43));
    }
};

// The strip under a sheet's scrolling body that holds its footer, parted from
// the body by a hairline.
class FooterBar : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(QRect(0, 0, width(), 1), AppTheme::of(this).dividerColor);
    }
};

} // namespace

// The page owns this object and is watched for resizes. `fabShown` must hold a callable, since
// place() and drop() call it without a check.
SheetLayer::SheetLayer(QWidget *page, Style style, std::function<void(bool)> fabShown)
    : QObject(page), page_(page), style_(std::move(style)), fabShown_(std::move(fabShown)) {
    page_->installEventFilter(this);
}

SheetLayer::~SheetLayer() = default;

// Takes down whatever is open before making the new layer. The layer stays hidden, and isOpen()
// stays false, until present() is called with it.
QWidget *SheetLayer::newLayer(const QString &name, bool dimmed) {
    drop();
    QWidget *layer = dimmed ? new Scrim(page_) : new QWidget(page_);
    layer->setObjectName(name);
    // The shell's assistant button keeps off the layer's buttons.
    markPageLayer(layer);
    return layer;
}

// The layer becomes the current one here, and `box` is expected to be its child, since place() and
// the outside press test use the layer's coordinates.
void SheetLayer::present(QWidget *layer, QWidget *box) {
    if (layer_ && layer_ != layer) drop();
    layer->installEventFilter(this);
    layer_ = layer;
    box_ = box;
    // Escape closes what is open, as a tap outside does (a dirty sheet asks first).
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), layer, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    escape->setObjectName(style_.prefix + QStringLiteral("_escape"));
    connect(escape, &QShortcut::activated, this, [this] { close(); });
    layer->setFocusPolicy(Qt::StrongFocus);
    place();
    // The Escape shortcut works while the focus is within the layer, so the layer takes the focus
    // unless one of its fields already has it. This follows place(), which shows the layer,
    // because a hidden widget cannot take the focus at once.
    if (!layer->isAncestorOf(QApplication::focusWidget())) layer->setFocus(Qt::OtherFocusReason);
}

void SheetLayer::installSheet(QWidget *sheet, std::function<bool()> isDirty) {
    QWidget *layer = newLayer(style_.prefix + QStringLiteral("_layer"), true);
    auto *layerSheet = qobject_cast<LayerSheet *>(sheet);
    QWidget *footer = layerSheet ? layerSheet->footerIfAny() : nullptr;
    // With a footer the rounded panel holds both the scrolling body and the bar
    // under it; without one the panel is the body and scrolls whole.
    Panel *frame = footer ? new Panel(layer, 16) : nullptr;
    auto *scroll = new QScrollArea(frame ? static_cast<QWidget *>(frame) : layer);
    scroll->setObjectName(style_.prefix + QStringLiteral("_sheet_scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The panel's rounded corners show the scrim, not the viewport's fill.
    scroll->viewport()->setAutoFillBackground(false);
    // With a footer the rounded Panel is the outer frame and the body is plain; without one the
    // body itself is the Panel.
    QWidget *body = frame ? new QWidget : new Panel(nullptr, 16);
    body->setObjectName(style_.prefix + (frame ? QStringLiteral("_sheet_body") : QStringLiteral("_sheet_panel")));
    auto *pv = new QVBoxLayout(body);
    pv->setContentsMargins(0, 0, 0, 0);
    sheet->setParent(body);
    pv->addWidget(sheet);
    scroll->setWidget(body);
    // setWidget turns the body's fill on, which squares off a panel's rounded corners.
    body->setAutoFillBackground(false);
    if (frame) {
        frame->setObjectName(style_.prefix + QStringLiteral("_sheet_panel"));
        auto *fv = new QVBoxLayout(frame);
        fv->setContentsMargins(0, 0, 0, 0);
        fv->setSpacing(0);
        fv->addWidget(scroll, 1);
        auto *bar = new FooterBar(frame);
        bar->setObjectName(style_.prefix + QStringLiteral("_sheet_footer"));
        auto *bv = new QVBoxLayout(bar);
        bv->setContentsMargins(AppSpacing::lg, AppSpacing::md, AppSpacing::lg, AppSpacing::lg);
        footer->setParent(bar);
        bv->addWidget(footer);
        // setParent() hides a widget that was showing, so the footer needs an explicit show() in
        // its new bar.
        footer->show();
        fv->addWidget(bar);
        bar->setVisible(layerSheet->footerShown());
    }
    // These are set after newLayer(), whose drop() clears them, and before present(), whose
    // place() reads them. In any other order the sheet would be placed as a plain centred box.
    scroll_ = scroll;
    footer_ = footer;
    sheet_ = sheet;
    sheetDirty_ = std::move(isDirty);
    present(layer, frame ? static_cast<QWidget *>(frame) : scroll);
}

void SheetLayer::finishSheet(bool saved) {
    // The sheet calls from inside its own handler: take it down after it returns.
    // Only the sheet's own layer: a menu opened meanwhile stays.
    QPointer<SheetLayer> self(this);
    // Notes the layer open at the time of the call. If another has replaced it when the queued
    // step runs, that one stays up, and sheetClosed is still emitted with `saved`.
    const QPointer<QWidget> own(layer_);
    QMetaObject::invokeMethod(
        this,
        [self, saved, own] {
            if (!self) return;
            if (own && self->layer_ == own) self->drop();
            emit self->sheetClosed(saved);
        },
        Qt::QueuedConnection);
}

// Queued so that the handler that changed the content finishes first. The layer may be gone by
// then, which place() checks.
void SheetLayer::placeLater() {
    QMetaObject::invokeMethod(
        this, [this] { place(); }, Qt::QueuedConnection);
}

// The one place that resets the state, so the next sheet inherits no dirty check or pending
// question. With nothing open it just clears the fields and leaves the floating button alone.
void SheetLayer::drop() {
    if (layer_) {
        fabShown_(true);
        layer_->hide();
        // Deferred, because the call often comes from a button on the layer itself. The widgets
        // parented to the layer go with it.
        layer_->deleteLater();
    }
    layer_ = nullptr;
    box_ = nullptr;
    scroll_ = nullptr;
    footer_ = nullptr;
    sheet_ = nullptr;
    sheetDirty_ = {};
    askingToLeave_ = false;
}

// Works everything out again from the page's current size, so it can be called repeatedly, and
// returns early when nothing is open.
void SheetLayer::place() {
    if (!layer_ || !box_) return;
    // The floating button would stand over a sheet, menu or question.
    fabShown_(false);
    const int width = page_->width();
    const int height = page_->height();
    layer_->setGeometry(page_->rect());
    if (QScrollArea *scroll = scroll_) {
        const bool narrow = width < 600;
        // Under 600 the sheet spans the page. Above that, with the default sheetWidth of 620, a
        // page of 800 gives 620 and a page of 640 gives 592.
        const int w = narrow ? width : std::min(style_.sheetWidth, width - 48);
        QWidget *content = scroll->widget();
        // The width is fixed before the height is measured, because wrapped texts need a different
        // height at each width.
        content->setFixedWidth(w);
        // The height its wrapped texts need at this width: the size hint measures them
        // narrower, and the spare height opened gaps between the sheet's rows.
        const int need = content->hasHeightForWidth() ? content->heightForWidth(w) : content->sizeHint().height();
        content->resize(w, std::max(need, content->minimumSizeHint().height()));
        // Below 900 the shell's bottom bar floats over the page's foot: a sheet
        // stays above it, or its save button hides behind the bar.
        const bool bar = AppBreakpoints::windowWidth(page_) < 900;
        const int foot = bar ? 100 : 24;
        // A footer stands under the body whole; the body scrolls in what is left.
        int under = 0;
        if (footer_ && footer_->parentWidget() && footer_->parentWidget() != content) {
            // The strip is the bar installSheet() put round the footer. Its visibility is settled
            // here, before the height, so that a hidden bar reserves no room.
            QWidget *strip = footer_->parentWidget();
            const auto *owner = qobject_cast<LayerSheet *>(sheet_.data());
            const bool shown = owner && owner->footerShown();
            strip->setVisible(shown);
            if (shown) under = strip->hasHeightForWidth() ? strip->heightForWidth(w) : strip->sizeHint().height();
        }
        const int h = std::min(content->height() + 2 + under, height - foot - 24);
        // With 400 of content and no footer h is 402. On a page 800 high with the bottom bar, a
        // narrow sheet gets y = 800 - 100 - 402 = 298, resting just above the bar, and a wider one
        // is centred over it at 149. Without the bar it is centred on the full height, at 199.
        const int y = narrow ? height - foot - h : bar ? std::max(12, (height - foot - h) / 2) : (height - h) / 2;
        box_->setGeometry((width - w) / 2, y, w, h);
    } else if (!box_->property("anchored").toBool()) {
        // A menu or question takes its natural size, cut to leave 12 at each side, and is centred
        // both ways.
        box_->adjustSize();
        const int w = std::min(box_->width(), width - 24);
        box_->setGeometry((width - w) / 2, (height - box_->height()) / 2, w, box_->height());
    }
    layer_->show();
    layer_->raise();
}

// Escape and a press outside both come here. Clean sheets, menus and questions go at once; with
// nothing open it does no harm and returns true.
bool SheetLayer::close() {
    if (sheet_ && sheetDirty_ && sheetDirty_() && !askingToLeave_) {
        // Set while the question stands, so a second Escape or outside press neither adds another
        // question nor closes the sheet: the check further down returns false.
        askingToLeave_ = true;
        const QString prefix = style_.prefix;
        auto *ask = new Panel(sheet_);
        ask->setObjectName(prefix + QStringLiteral("_leave_confirm"));
        auto *v = new QVBoxLayout(ask);
        v->setContentsMargins(AppSpacing::card());
        v->addWidget(heading(QStringLiteral("خروج بدون ذخیره"), ask, 14));
        v->addWidget(note(QStringLiteral("تغییرات شما ذخیره نخواهد شد مگر اینکه دکمه ثبت را بزنید. آیا از لغو "
                                         "تغییرات اطمینان دارید؟"),
                          {}, ask));
        auto *row = new QHBoxLayout;
        auto *leave =
            button(QStringLiteral("لغو تغییرات"), prefix + QStringLiteral("_leave_ok"), ask, AppButtonType::danger);
        auto *stay = button(QStringLiteral("ادامه ویرایش"), prefix + QStringLiteral("_leave_cancel"), ask);
        row->addWidget(leave);
        row->addWidget(stay);
        v->addLayout(row);
        // The question goes in as the first row of the sheet's own layout, which must be a
        // QVBoxLayout.
        static_cast<QVBoxLayout *>(sheet_->layout())->insertWidget(0, ask);
        connect(leave, &QAbstractButton::clicked, this, [this] {
            drop();
            emit sheetClosed(false);
        });
        connect(stay, &QAbstractButton::clicked, this, [this, ask] {
            ask->hide();
            ask->deleteLater();
            askingToLeave_ = false;
            // Placed again through the event loop, once the layout has given up the question's
            // row.
            placeLater();
        });
        place();
        return false;
    }
    if (askingToLeave_) return false;
    // Read before drop() clears sheet_. Closing a menu or question therefore emits no sheetClosed.
    const bool hadSheet = sheet_ != nullptr;
    drop();
    if (hadSheet) emit sheetClosed(false);
    return true;
}

bool SheetLayer::eventFilter(QObject *watched, QEvent *event) {
    if (watched == page_ && event->type() == QEvent::Resize) {
        place();
    } else if (watched == layer_ && event->type() == QEvent::MouseButtonPress) {
        auto *press = static_cast<QMouseEvent *>(event);
        // A press the box leaves unhandled travels up to the layer too, so its position is
        // compared with the box, both in the layer's coordinates. Returning true keeps an outside
        // press from reaching the page below.
        if (box_ && !box_->geometry().contains(press->position().toPoint())) {
            close();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace qiro::app::compact
