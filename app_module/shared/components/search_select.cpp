#include "shared/components/search_select.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "common/async/clock.h"
#include "common/async/notifier.h"
#include "common/async/spawn.h"
#include "core/theme/app_radius.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/components/app_text_field.h"
#include "shared/components/qiro_modal_route.h"
#include "shared/utils/clear_layout.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/keyboard_focus.h"
#include "shared/widgets/paint_utils.h"
#include "shared/widgets/themed_label.h"

namespace qiro::app {

namespace {

constexpr int kSidePadding = 12;
constexpr int kLeadingMinWidth = 36;
constexpr int kTitleGap = 12;
constexpr int kTrailingSize = 24;

QColor dividerOf(const ThemeData &t) { return t.dividerColor.isValid() ? t.dividerColor : t.colors.outlineVariant; }
QColor dialogBackgroundOf(const ThemeData &t) {
    return t.dialogBackground.isValid() ? t.dialogBackground : t.colors.surface;
}

QFont withSize(QFont f, qreal px, int weight) {
    f.setPixelSize(int(px));
    f.setWeight(AppTypography::qtWeight(weight));
    return f;
}

// Lays a row out left to right, then mirrors it for right-to-left windows.
QRect visual(const QWidget *w, const QRect &logical) {
    return QStyle::visualRect(w->layoutDirection(), w->rect(), logical);
}

// The line-start alignment (QPainter does not mirror Qt::AlignLeading).
Qt::Alignment leadingAlign(const QWidget *w) {
    // Absolute: the painter of a right-to-left widget would mirror a plain side back.
    return Qt::AlignVCenter | Qt::AlignAbsolute |
           (w->layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
}

// A 1-high line whose opacity can fade.
class FadingDivider : public QWidget {
public:
    explicit FadingDivider(QWidget *parent) : QWidget(parent) { setFixedHeight(1); }
    void setOpacity(qreal o) {
        opacity_ = o;
        update();
    }
    qreal opacity() const { return opacity_; }

protected:
    void paintEvent(QPaintEvent *) override {
        if (opacity_ <= 0) return;
        QPainter p(this);
        p.fillRect(rect(), withOpacity(dividerOf(AppTheme::of(this)), opacity_));
    }

private:
    qreal opacity_ = 1;
};

} // namespace

QList<SearchSelectItem> filterSearchSelectItems(const QList<SearchSelectItem> &items, const QString &lowerQuery) {
    if (lowerQuery.isEmpty()) return items;
    QList<SearchSelectItem> out;
    for (const auto &i : items) {
        if (i.label.toLower().contains(lowerQuery) ||
            (!i.subtitle.isEmpty() && i.subtitle.toLower().contains(lowerQuery)))
            out.append(i);
    }
    return out;
}

// One item of the list: leading icon, title and subtitle, and the check
// mark or checkbox at the line end. A tap anywhere toggles it.
class SearchSelectRow : public QWidget {
public:
    SearchSelectRow(const SearchSelectItem &item, bool multi, bool selected, bool last, QWidget *parent)
        : QWidget(parent), item_(item), multi_(multi), selected_(selected), last_(last) {
        setObjectName(QStringLiteral("search_select_row"));
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Fixed);
        sp.setHeightForWidth(true);
        setSizePolicy(sp);
        if (item_.leading) {
            leading_ = item_.leading();
            if (leading_) {
                leading_->setParent(this);
                leading_->setAttribute(Qt::WA_TransparentForMouseEvents);
                leading_->show();
            }
        }
        setFixedHeight(rowHeight());
    }

    std::function<void()> onTap;
    const SearchSelectItem &item() const { return item_; }
    bool isSelected() const { return selected_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int) const override { return rowHeight(); }
    QSize sizeHint() const override { return {320, rowHeight()}; }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const int tileH = tileHeight();
        if (underMouse()) {
            QPainterPath hover;
            hover.addRoundedRect(QRectF(4, 0, width() - 8, tileH), 8, 8);
            p.fillPath(hover, withOpacity(t.colors.onSurface, t.isDark ? 0.06 : 0.04));
        }
        int start = kSidePadding;
        int end = width() - kSidePadding;
        if (hasLeading()) {
            const int lw = std::max(kLeadingMinWidth, leading_ ? leadingSize().width() : 24);
            if (!leading_) {
                const QRect box(start, (tileH - 24) / 2, 24, 24);
                AppIcons::paint(p, item_.icon, visual(this, box), t.colors.onSurfaceVariant,
                                layoutDirection() == Qt::RightToLeft);
            }
            start += lw + kTitleGap;
        }
        // Line end: the checkbox or the check mark.
        const QRect trailing(end - kTrailingSize, (tileH - kTrailingSize) / 2, kTrailingSize, kTrailingSize);
        if (multi_) {
            paintCheckbox(p, visual(this, trailing.adjusted(3, 3, -3, -3)), t);
            end -= kTrailingSize + kTitleGap;
        } else {
            if (selected_) AppIcons::paint(p, AppIcon::checkCircleFilled, visual(this, trailing), t.colors.primary);
            end -= kTrailingSize + kTitleGap;
        }
        const int textW = std::max(0, end - start);
        const int textH = textHeight();
        int y = (tileH - textH) / 2;
        const QFont lf = labelFont();
        p.setFont(lf);
        p.setPen(t.colors.onSurface);
        const int lh = labelLineHeight();
        const QFontMetrics lm(lf);
        p.drawText(visual(this, QRect(start, y, textW, lh)), leadingAlign(this),
                   lm.elidedText(item_.label, Qt::ElideRight, textW));
        if (!item_.subtitle.isEmpty()) {
            y += lh + 4;
            const QFont sf = subtitleFont();
            const QFontMetrics sm(sf);
            p.setFont(sf);
            p.setPen(t.colors.onSurfaceVariant);
            p.drawText(visual(this, QRect(start, y, textW, subtitleLineHeight())), leadingAlign(this),
                       sm.elidedText(item_.subtitle, Qt::ElideRight, textW));
        }
        if (!last_) p.fillRect(QRect(kSidePadding, tileH, width() - 2 * kSidePadding, 1), dividerOf(t));
    }

    void resizeEvent(QResizeEvent *) override {
        if (!leading_) return;
        const QSize s = leadingSize();
        const QRect box(kSidePadding, (tileHeight() - s.height()) / 2, s.width(), s.height());
        leading_->setGeometry(visual(this, box));
    }

    void mousePressEvent(QMouseEvent *e) override { pressed_ = e->button() == Qt::LeftButton; }
    void mouseReleaseEvent(QMouseEvent *e) override {
        const bool tap = pressed_ && rect().contains(e->position().toPoint());
        pressed_ = false;
        if (tap && onTap) onTap();
    }

private:
    bool hasLeading() const { return leading_ || item_.icon != AppIcon::none; }
    // Widgets with a fixed size often give no size hint.
    QSize leadingSize() const {
        const QSize h = leading_->sizeHint();
        return (h.isValid() ? h : leading_->size()).boundedTo(QSize(96, 96));
    }
    QFont labelFont() const { return AppTypography::font(13, selected_ ? 700 : 500); }
    QFont subtitleFont() const { return AppTypography::font(12, 400); }
    int labelLineHeight() const { return int(std::ceil(13 * 1.35)); }
    int subtitleLineHeight() const { return int(std::ceil(12 * 1.3)); }
    int textHeight() const { return labelLineHeight() + (item_.subtitle.isEmpty() ? 0 : 4 + subtitleLineHeight()); }
    int tileHeight() const {
        const int leadH = leading_ ? leadingSize().height() : 0;
        return std::max({48, textHeight() + 24, leadH + 16});
    }
    int rowHeight() const { return tileHeight() + (last_ ? 0 : 1); }

    void paintCheckbox(QPainter &p, const QRect &r, const ThemeData &t) const {
        QPainterPath box;
        box.addRoundedRect(QRectF(r).adjusted(1, 1, -1, -1), 2, 2);
        if (selected_) {
            p.fillPath(box, t.colors.primary);
            QPen pen(t.colors.onPrimary, 2);
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::RoundJoin);
            p.setPen(pen);
            const QRectF c = QRectF(r).adjusted(4, 4, -4, -4);
            QPainterPath tick;
            tick.moveTo(c.left(), c.center().y());
            tick.lineTo(c.left() + c.width() * 0.38, c.bottom() - c.height() * 0.12);
            tick.lineTo(c.right(), c.top() + c.height() * 0.12);
            p.drawPath(tick);
        } else {
            p.setPen(QPen(t.colors.onSurfaceVariant, 2));
            p.drawPath(box);
        }
    }

    SearchSelectItem item_;
    bool multi_, selected_, last_;
    bool pressed_ = false;
    QWidget *leading_ = nullptr;
};

// ---------------------------------------------------------------------------

SearchSelectDialogView::SearchSelectDialogView(QStringList initialValues, bool isMultiSelect,
                                               QList<SearchSelectItem> items, QString searchHint, QString title,
                                               SearchSelectOptions options, QWidget *parent)
    : QWidget(parent),
      selected_(std::move(initialValues)),
      multi_(isMultiSelect),
      items_(std::move(items)),
      searchHint_(std::move(searchHint)),
      title_(std::move(title)),
      options_(std::move(options)) {
    setObjectName(QStringLiteral("search_select_dialog"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);

    header_ = new QWidget(this);
    auto *hl = new QHBoxLayout(header_);
    hl->setContentsMargins(kSidePadding, AppSpacing::md, kSidePadding, AppSpacing::sm);
    hl->setSpacing(AppSpacing::xs);
    auto *titleView = new ThemedLabel(title_, AppTypography::font(16, 700), roles::onSurface, header_);
    titleView->setObjectName(QStringLiteral("search_select_title"));
    titleView->setElide(true);
    hl->addWidget(titleView, 1);
    const QString createText = options_.quickCreateTooltip.value_or(kSearchSelectQuickCreateText);
    if (options_.onQuickCreate) {
        add_ = new AppIconButton(AppIcon::add, 20, 32, roles::primary, header_);
        add_->setObjectName(QStringLiteral("search_select_quick_create"));
        add_->setTooltip(createText);
        add_->setAccessibleName(createText);
        connect(add_, &QAbstractButton::clicked, this,
                [this] { common::spawn(handleQuickCreate(), QStringLiteral("[SearchSelectDialog] quick create")); });
        hl->addWidget(add_);
    }
    close_ = new AppIconButton(AppIcon::close, 20, 32, roles::onSurfaceVariant, header_);
    close_->setObjectName(QStringLiteral("search_select_close"));
    close_->setAccessibleName(QStringLiteral("بستن"));
    connect(close_, &QAbstractButton::clicked, this, [this] { dismiss(); });
    hl->addWidget(close_);
    layout_->addWidget(header_);

    if (options_.showSearch) {
        searchHost_ = new QWidget(this);
        auto *sl = new QVBoxLayout(searchHost_);
        sl->setContentsMargins(kSidePadding, 0, kSidePadding, AppSpacing::xs);
        auto *field = new AppTextField(nullptr, searchHost_);
        field->setObjectName(QStringLiteral("search_select_search"));
        field->setHint(searchHint_);
        field->setPrefixIcon(AppIcon::search);
        field->setContentPadding(QMargins(12, 8, 12, 8));
        field->setAutofocus(false);
        connect(field->controller(), &AppTextController::textChanged, this,
                [this](const QString &t) { onSearchChanged(t); });
        search_ = field;
        sl->addWidget(field);
        layout_->addWidget(searchHost_);
    }

    auto *divider = new FadingDivider(this);
    divider->setObjectName(QStringLiteral("search_select_divider"));
    divider->setOpacity(0);
    divider_ = divider;
    layout_->addWidget(divider_);
    dividerAnim_ = new QVariantAnimation(this);
    dividerAnim_->setDuration(200);
    dividerAnim_->setEasingCurve(QEasingCurve::InOutCubic);
    connect(dividerAnim_, &QVariantAnimation::valueChanged, this,
            [divider](const QVariant &v) { divider->setOpacity(v.toDouble()); });

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("search_select_list"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    scroll_->viewport()->setAttribute(Qt::WA_TranslucentBackground);
    listHost_ = new QWidget;
    listHost_->setObjectName(QStringLiteral("search_select_list_host"));
    listHost_->setAutoFillBackground(false);
    listHost_->setStyleSheet(QStringLiteral("#search_select_list_host{background:transparent;}"));
    listLayout_ = new QVBoxLayout(listHost_);
    listLayout_->setContentsMargins(AppSpacing::insets(0, AppSpacing::xs));
    listLayout_->setSpacing(0);
    scroll_->setWidget(listHost_);
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) { setScrolled(v > 0.5); });
    layout_->addWidget(scroll_, 1);
    // The list bottom stays clear of the rounded corners.
    if (!multi_) layout_->setContentsMargins(0, 0, 0, AppSpacing::s);

    if (multi_) {
        footer_ = new QWidget(this);
        auto *fl = new QVBoxLayout(footer_);
        fl->setContentsMargins(0, 0, 0, 0);
        fl->setSpacing(0);
        auto *line = new FadingDivider(footer_);
        fl->addWidget(line);
        auto *pad = new QVBoxLayout;
        pad->setContentsMargins(AppSpacing::all(AppSpacing::md));
        confirm_ = new AppButton(kSearchSelectConfirmText, AppButtonType::primary, AppIcon::none, footer_);
        confirm_->setObjectName(QStringLiteral("search_select_confirm"));
        connect(confirm_, &QAbstractButton::clicked, this, [this] { confirm(); });
        pad->addWidget(confirm_);
        fl->addLayout(pad);
        layout_->addWidget(footer_);
    }
    rebuildList();
}

SearchSelectDialogView::~SearchSelectDialogView() = default;

QStringList SearchSelectDialogView::shownValues() const {
    QStringList out;
    for (auto *r : rows_)
        out.append(r->item().value);
    return out;
}

bool SearchSelectDialogView::showsEmptyText() const { return empty_ != nullptr; }

QWidget *SearchSelectDialogView::rowFor(const QString &value) const {
    for (auto *r : rows_)
        if (r->item().value == value) return r;
    return nullptr;
}

bool SearchSelectDialogView::rowShowsSelected(const QString &value) const {
    for (auto *r : rows_)
        if (r->item().value == value) return r->isSelected();
    return false;
}

void SearchSelectDialogView::setSearchText(const QString &text) {
    if (auto *f = qobject_cast<AppTextField *>(search_)) {
        f->controller()->setText(text); // reports back through onSearchChanged
        return;
    }
    onSearchChanged(text);
}

void SearchSelectDialogView::onSearchChanged(const QString &text) {
    const QString q = text.toLower();
    // The clear control exists only while there is text to clear.
    if (auto *f = qobject_cast<AppTextField *>(search_); f && q.isEmpty() != !searchClear_) {
        if (q.isEmpty()) {
            searchClear_ = nullptr;
            f->setSuffixWidget(nullptr);
        } else {
            auto *clear = new AppIconButton(AppIcon::close, 18, 28, roles::onSurfaceVariant);
            clear->setObjectName(QStringLiteral("search_select_search_clear"));
            clear->setAccessibleName(QStringLiteral("پاک کردن"));
            connect(clear, &QAbstractButton::clicked, this, [f] { f->controller()->clear(); });
            searchClear_ = clear;
            f->setSuffixWidget(clear);
        }
    }
    if (q == query_) return;
    query_ = q;
    scroll_->verticalScrollBar()->setValue(0);
    setScrolled(false);
    rebuildList();
}

void SearchSelectDialogView::setScrolled(bool s) {
    if (s == scrolled_) return;
    scrolled_ = s;
    auto *d = static_cast<FadingDivider *>(divider_);
    dividerAnim_->stop();
    dividerAnim_->setStartValue(d->opacity());
    dividerAnim_->setEndValue(s ? 1.0 : 0.0);
    dividerAnim_->start();
}

void SearchSelectDialogView::rebuildList() {
    // Rows are rebuilt, never the search box: it keeps its text and focus.
    rows_.clear();
    empty_ = nullptr;
    emptyAdd_ = nullptr;
    clearLayout(listLayout_);

    const auto shown = filterSearchSelectItems(items_, query_);
    if (shown.isEmpty()) {
        empty_ = new QWidget(listHost_);
        empty_->setObjectName(QStringLiteral("search_select_empty"));
        auto *el = new QVBoxLayout(empty_);
        el->setContentsMargins(AppSpacing::insets(AppSpacing::lg, AppSpacing::xxl));
        el->setSpacing(AppSpacing::md);
        auto *text = new ThemedLabel(kSearchSelectEmptyText, AppTypography::font(14), roles::onSurfaceVariant, empty_);
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        el->addWidget(text);
        if (options_.onQuickCreate) {
            emptyAdd_ = new AppButton(options_.quickCreateTooltip.value_or(kSearchSelectQuickCreateText),
                                      AppButtonType::text, AppIcon::add, empty_);
            emptyAdd_->setObjectName(QStringLiteral("search_select_empty_quick_create"));
            emptyAdd_->setHeight(40);
            connect(emptyAdd_, &QAbstractButton::clicked, this, [this] {
                common::spawn(handleQuickCreate(), QStringLiteral("[SearchSelectDialog] quick create"));
            });
            el->addWidget(emptyAdd_, 0, Qt::AlignHCenter);
        }
        listLayout_->addWidget(empty_);
        // Offscreen-created children need the window's theme once.
        empty_->show();
    } else {
        for (int i = 0; i < shown.size(); ++i) {
            const auto &item = shown[i];
            auto *row =
                new SearchSelectRow(item, multi_, selected_.contains(item.value), i == shown.size() - 1, listHost_);
            const QString value = item.value;
            row->onTap = [this, value] { toggleSelection(value); };
            listLayout_->addWidget(row);
            row->show();
            rows_.append(row);
        }
    }
    listLayout_->addStretch(1);
    listHost_->adjustSize();
    emit contentHeightChanged();
}

void SearchSelectDialogView::toggleSelection(const QString &value) {
    if (closed_) return;
    if (multi_) {
        if (selected_.contains(value))
            selected_.removeAll(value);
        else
            selected_.append(value);
        // Only this row changes; keep the scroll position.
        for (int i = 0; i < rows_.size(); ++i) {
            if (rows_[i]->item().value != value) continue;
            const int index = listLayout_->indexOf(rows_[i]);
            auto *fresh = new SearchSelectRow(rows_[i]->item(), true, selected_.contains(value), i == rows_.size() - 1,
                                              listHost_);
            fresh->onTap = [this, value] { toggleSelection(value); };
            listLayout_->insertWidget(index, fresh);
            fresh->show();
            rows_[i]->hide();
            rows_[i]->deleteLater();
            rows_[i] = fresh;
        }
        return;
    }
    selected_ = QStringList{value};
    closeWith(selected_);
}

void SearchSelectDialogView::confirm() { closeWith(selected_); }

void SearchSelectDialogView::dismiss() { closeWith(std::nullopt); }

void SearchSelectDialogView::closeWith(std::optional<QStringList> result) {
    if (closed_) return;
    closed_ = true;
    auto *modal = qobject_cast<SearchSelectBlurModal *>(parentWidget());
    if (modal) modal->fadeOut();
    if (auto *route = QiroModalRoute::of(this)) {
        if (result)
            route->pop(QVariant(*result));
        else
            route->pop();
        // The route lingers (invisible) until its own close animation ends;
        // clicks meanwhile belong to the page.
        route->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    }
}

QCoro::Task<void> SearchSelectDialogView::handleQuickCreate() {
    if (closed_) co_return;
    if (options_.onQuickCreateRequested) {
        options_.onQuickCreateRequested(selected_, query_);
        closeWith(std::nullopt);
        co_return;
    }
    if (!options_.onQuickCreate || quickCreating_) co_return; // one creation at a time
    QPointer<SearchSelectDialogView> self(this);
    const SearchSelectQuickCreate create = options_.onQuickCreate; // the view may go away while it runs
    const QString query = query_;
    quickCreating_ = true;
    std::optional<SearchSelectItem> item;
    try {
        item = co_await create(this, query);
    } catch (...) {
        if (self) self->quickCreating_ = false;
        throw;
    }
    if (self) self->quickCreating_ = false;
    if (!self || self->closed_ || !item) co_return;
    auto &items = self->items_;
    items.erase(
        std::remove_if(items.begin(), items.end(), [&](const SearchSelectItem &i) { return i.value == item->value; }),
        items.end());
    items.prepend(*item);
    if (self->multi_) {
        if (!self->selected_.contains(item->value)) self->selected_.append(item->value);
    } else {
        self->selected_ = QStringList{item->value};
    }
    if (auto *f = qobject_cast<AppTextField *>(self->search_)) f->controller()->clear();
    self->query_.clear();
    self->rebuildList();
    if (!self->multi_) self->closeWith(self->selected_);
}

int SearchSelectDialogView::preferredHeight(int width) const {
    const QMargins m = layout_->contentsMargins();
    int h = m.top() + m.bottom() + header_->sizeHint().height() + divider_->height();
    if (searchHost_) h += searchHost_->sizeHint().height();
    if (footer_) h += footer_->sizeHint().height();
    int list = 8;
    if (empty_)
        list += empty_->layout()->hasHeightForWidth() ? empty_->layout()->heightForWidth(width)
                                                      : empty_->sizeHint().height();
    for (auto *r : rows_)
        list += r->heightForWidth(width);
    return h + list;
}

void SearchSelectDialogView::paintEvent(QPaintEvent *) {
    const ThemeData &t = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = AppRadius::lgBorder.path(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    p.fillPath(path, dialogBackgroundOf(t));
    p.setPen(QPen(dividerOf(t), 1));
    p.drawPath(path);
}

void SearchSelectDialogView::resizeEvent(QResizeEvent *e) { QWidget::resizeEvent(e); }

// ---------------------------------------------------------------------------

SearchSelectBlurModal::SearchSelectBlurModal(SearchSelectDialogView *view, QWidget *parent)
    : QWidget(parent),
      view_(view),
      dialogController_(new QVariantAnimation(this)),
      sizeAnim_(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("search_select_modal"));
    view_->setParent(this);
    fade_ = new QGraphicsOpacityEffect(view_);
    fade_->setOpacity(0);
    view_->setGraphicsEffect(fade_);
    dialogController_->setDuration(150);
    dialogController_->setStartValue(0.0);
    dialogController_->setEndValue(1.0);
    connect(dialogController_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { syncAnimation(v.toDouble()); });
    sizeAnim_->setDuration(250);
    sizeAnim_->setEasingCurve(QEasingCurve::OutCubic);
    connect(sizeAnim_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        shownHeight_ = v.toInt();
        layoutPanel();
    });
    connect(view_, &SearchSelectDialogView::contentHeightChanged, this, [this] { onContentHeightChanged(); });
    dialogController_->start();
}

void SearchSelectBlurModal::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    layoutPanel();
    // After the first frame, size changes animate.
    QMetaObject::invokeMethod(
        this,
        [self = QPointer<SearchSelectBlurModal>(this)] {
            if (self) self->firstLayout_ = false;
        },
        Qt::QueuedConnection);
}

void SearchSelectBlurModal::syncAnimation(qreal v) {
    value_ = v;
    if (v >= 1.0 && fade_) {
        // Fully shown: draw the panel directly (crisp text, live children).
        view_->setGraphicsEffect(nullptr);
        fade_ = nullptr;
    } else if (v < 1.0) {
        if (!fade_) {
            fade_ = new QGraphicsOpacityEffect(view_);
            view_->setGraphicsEffect(fade_);
        }
        fade_->setOpacity(v);
    }
    layoutPanel();
    update();
}

void SearchSelectBlurModal::fadeOut() {
    dialogController_->stop();
    dialogController_->setStartValue(value_);
    dialogController_->setEndValue(0.0);
    dialogController_->setDuration(std::max(1, int(150 * value_)));
    dialogController_->start();
}

QRect SearchSelectBlurModal::targetRect() const {
    const int w = width() > 600 ? 480 : std::max(0, width() - 32);
    const int want = view_->preferredHeight(w);
    const int h = std::max(0, std::min(want, int(height() * 0.75)));
    return QRect((width() - w) / 2, (height() - h) / 2, w, h);
}

QRect SearchSelectBlurModal::panelGeometry() const {
    QRect r = targetRect();
    if (shownHeight_ >= 0) {
        r.setHeight(shownHeight_);
        r.moveTop((height() - shownHeight_) / 2);
    }
    return r;
}

void SearchSelectBlurModal::onContentHeightChanged() {
    const int target = targetRect().height();
    if (firstLayout_ || !isVisible() || shownHeight_ < 0) {
        sizeAnim_->stop();
        shownHeight_ = target;
        layoutPanel();
        return;
    }
    if (target == shownHeight_) return;
    sizeAnim_->stop();
    sizeAnim_->setStartValue(shownHeight_);
    sizeAnim_->setEndValue(target);
    sizeAnim_->start();
}

void SearchSelectBlurModal::layoutPanel() {
    if (sizeAnim_->state() != QAbstractAnimation::Running) shownHeight_ = targetRect().height();
    const QRect r = panelGeometry();
    const qreal scale = 0.95 + 0.05 * easeOutCubic(std::clamp(value_, 0.0, 1.0));
    const int w = int(r.width() * scale), h = int(r.height() * scale);
    view_->setGeometry(r.center().x() - w / 2 + 1, r.center().y() - h / 2 + 1, w, h);
    update();
}

void SearchSelectBlurModal::resizeEvent(QResizeEvent *) {
    sizeAnim_->stop();
    shownHeight_ = -1;
    layoutPanel();
}

void SearchSelectBlurModal::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal v = std::clamp(value_, 0.0, 1.0);
    const ThemeData &t = AppTheme::of(this);
    p.fillRect(rect(), withOpacity(t.colors.scrim, 0.5 * v));
    // Panel shadow: black 15 %, 8 down, soft 16.
    const QRectF panel = QRectF(view_->geometry()).translated(0, 8);
    p.setPen(Qt::NoPen);
    constexpr int steps = 8;
    for (int i = steps; i >= 1; --i) {
        const qreal grow = 16.0 * i / steps - 8;
        QPainterPath s;
        s.addRoundedRect(panel.adjusted(-grow, -grow, grow, grow), 16 + std::max(0.0, grow), 16 + std::max(0.0, grow));
        p.fillPath(s, withOpacity(t.colors.shadow, 0.15 * v / steps));
    }
}

void SearchSelectBlurModal::mousePressEvent(QMouseEvent *e) {
    pressOutside_ = !view_->geometry().contains(e->position().toPoint());
}

void SearchSelectBlurModal::mouseReleaseEvent(QMouseEvent *e) {
    if (pressOutside_ && !view_->geometry().contains(e->position().toPoint())) handleTapOutside();
    pressOutside_ = false;
}

void SearchSelectBlurModal::handleTapOutside() { view_->dismiss(); }

void SearchSelectBlurModal::handlePop(std::optional<QVariant>) { view_->dismiss(); }

// ---------------------------------------------------------------------------

QiroModalRoute *SearchSelectDialog::open(QWidget *context, QStringList initialValues, bool isMultiSelect,
                                         QList<SearchSelectItem> items, QString searchHint, QString title,
                                         SearchSelectOptions options) {
    QWidget *window = context ? context->window() : nullptr;
    if (!window) return nullptr;
    if (QWidget *f = QApplication::focusWidget()) f->clearFocus();
    auto *view = new SearchSelectDialogView(std::move(initialValues), isMultiSelect, std::move(items),
                                            std::move(searchHint), std::move(title), std::move(options));
    auto *modal = new SearchSelectBlurModal(view);
    QiroModalOptions o;
    o.presentation = QiroModalPresentation::overlay;
    o.isDismissible = false; // the dimming frame handles outside taps itself
    o.enableDrag = false;
    o.barrier = Qt::transparent;
    return new QiroModalRoute(window, modal, o);
}

SearchSelectDialogView *SearchSelectDialog::viewOf(QiroModalRoute *route) {
    if (!route) return nullptr;
    auto *modal = qobject_cast<SearchSelectBlurModal *>(route->content());
    return modal ? modal->view() : nullptr;
}

SearchSelectDialogView *SearchSelectDialog::topView(QWidget *window) {
    return viewOf(QiroModalRoute::top(window ? window->window() : nullptr));
}

std::optional<QStringList> SearchSelectDialog::selectionFrom(const std::optional<QVariant> &result) {
    if (!result || !result->isValid()) return std::nullopt;
    return result->toStringList();
}

QCoro::Task<std::optional<QStringList>> SearchSelectDialog::showSelection(QWidget *context, QStringList initialValues,
                                                                          bool isMultiSelect,
                                                                          QList<SearchSelectItem> items,
                                                                          QString searchHint, QString title,
                                                                          SearchSelectOptions options) {
    QiroModalRoute *route = open(context, std::move(initialValues), isMultiSelect, std::move(items),
                                 std::move(searchHint), std::move(title), std::move(options));
    if (!route) co_return std::nullopt;
    const std::optional<QVariant> result = co_await route->result();
    co_return selectionFrom(result);
}

QCoro::Task<std::optional<QString>> SearchSelectDialog::show(QWidget *context, std::optional<QString> initialValue,
                                                             QList<SearchSelectItem> items, QString searchHint,
                                                             QString title, SearchSelectOptions options) {
    QStringList initial;
    if (initialValue) initial.append(*initialValue);
    const std::optional<QStringList> r = co_await showSelection(
        context, initial, false, std::move(items), std::move(searchHint), std::move(title), std::move(options));
    if (!r || r->isEmpty()) co_return std::nullopt;
    co_return r->first();
}

QCoro::Task<std::optional<QStringList>> SearchSelectDialog::showMulti(QWidget *context, QStringList initialValues,
                                                                      QList<SearchSelectItem> items, QString searchHint,
                                                                      QString title, SearchSelectOptions options) {
    return showSelection(context, std::move(initialValues), true, std::move(items), std::move(searchHint),
                         std::move(title), std::move(options));
}

// ---------------------------------------------------------------------------

// The field's box: display text, the clear control and the arrow.
class SelectInputBox : public QWidget {
public:
    explicit SelectInputBox(AppSelectInputField *field) : QWidget(field), field_(field) {
        setObjectName(QStringLiteral("search_select_field_box"));
        setMouseTracking(true);
        setFocusPolicy(Qt::TabFocus);
        KeyboardFocus::watch();
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(boxHeight());
    }

    QRect clearRect() const {
        // Line end, before the arrow (4 + 22 from the edge).
        const QRect logical(width() - 12 - 22 - 4 - 18, (height() - 18) / 2, 18, 18);
        return QStyle::visualRect(layoutDirection(), rect(), logical);
    }
    QSize sizeHint() const override { return {240, boxHeight()}; }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        const bool enabled = field_->isEnabled();
        const bool hasValue = field_->value_.has_value();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal bw = field_->showsError() ? 1.5 : 1.0;
        const QRectF r = QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
        QPainterPath path;
        path.addRoundedRect(r, 12, 12);
        const QColor highest =
            t.colors.surfaceContainerHighest.isValid() ? t.colors.surfaceContainerHighest : t.colors.surface;
        p.fillPath(path, enabled ? t.colors.surface : withOpacity(highest, 0.4));
        QColor border = field_->showsError() ? t.colors.error : dividerOf(t);
        if (hasFocus() && keyboardFocus_ && !field_->showsError()) border = t.colors.primary;
        p.setPen(QPen(border, bw));
        p.drawPath(path);

        // Logical (left to right) layout, mirrored for right to left.
        int end = width() - 12;
        const QRect arrow(end - 22, (height() - 22) / 2, 22, 22);
        AppIcons::paint(p, AppIcon::expandMore, QStyle::visualRect(layoutDirection(), rect(), arrow),
                        withOpacity(t.colors.onSurfaceVariant, enabled ? 1.0 : 0.4));
        end -= 22 + 4;
        if (field_->showsClearControl()) {
            AppIcons::paint(p, AppIcon::close, clearRect(), t.colors.onSurfaceVariant);
            end -= 18 + 4;
        }
        const QFont f = withSize(t.text.bodyMedium.font,
                                 t.text.bodyMedium.font.pixelSize() > 0 ? t.text.bodyMedium.font.pixelSize() : 14,
                                 hasValue ? 500 : 400);
        QColor c = !enabled ? withOpacity(t.colors.onSurfaceVariant, 0.5)
                            : (hasValue ? t.colors.onSurface : t.colors.onSurfaceVariant);
        p.setFont(f);
        p.setPen(c);
        const QRect textRect(12, 0, std::max(0, end - 12), height());
        p.drawText(QStyle::visualRect(layoutDirection(), rect(), textRect), leadingAlign(this),
                   QFontMetrics(f).elidedText(field_->displayText(), Qt::ElideRight, textRect.width()));
    }

    void mouseMoveEvent(QMouseEvent *) override { updateCursor(); }
    void enterEvent(QEnterEvent *) override { updateCursor(); }
    void mousePressEvent(QMouseEvent *e) override { pressed_ = e->button() == Qt::LeftButton; }
    void mouseReleaseEvent(QMouseEvent *e) override {
        const bool tap = pressed_ && rect().contains(e->position().toPoint());
        pressed_ = false;
        if (!tap || !field_->isEnabled()) return;
        if (field_->showsClearControl() && clearRect().adjusted(-4, -4, 4, 4).contains(e->position().toPoint())) {
            field_->choose(std::nullopt);
            return;
        }
        common::spawn(field_->openModal(), QStringLiteral("[AppSelectInputField] open"));
    }
    void keyPressEvent(QKeyEvent *e) override {
        if (field_->isEnabled() &&
            (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
            common::spawn(field_->openModal(), QStringLiteral("[AppSelectInputField] open"));
            return;
        }
        QWidget::keyPressEvent(e);
    }
    void focusInEvent(QFocusEvent *e) override {
        QWidget::focusInEvent(e);
        keyboardFocus_ = KeyboardFocus::isFromKeyboard(e);
        update();
    }
    void focusOutEvent(QFocusEvent *e) override {
        QWidget::focusOutEvent(e);
        update();
    }

private:
    static int boxHeight() { return 12 + 24 + 12; }
    void updateCursor() { setCursor(field_->isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor); }
    AppSelectInputField *field_;
    bool pressed_ = false;
    bool keyboardFocus_ = false;
};

AppSelectInputField::AppSelectInputField(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("app_select_input_field"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    labelView_ = new ThemedLabel(
        QString(), AppTypography::inputLabel(AppTheme::of(this), true).font,
        [this](const ThemeData &t) { return AppTypography::inputLabel(t, isEnabled()).color; }, this);
    labelView_->setObjectName(QStringLiteral("search_select_field_label"));
    labelView_->setContentsMargins(0, 0, AppSpacing::xxs, AppSpacing::xs);
    labelView_->setVisible(false);
    l->addWidget(labelView_);
    box_ = new SelectInputBox(this);
    l->addWidget(box_);
    errorView_ = new ThemedLabel(QString(), AppTypography::font(12), roles::error, this);
    errorView_->setObjectName(QStringLiteral("search_select_field_error"));
    errorView_->setContentsMargins(0, AppSpacing::xs, AppSpacing::xs, 0);
    errorView_->setWordWrap(true);
    errorView_->setVisible(false);
    l->addWidget(errorView_);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

void AppSelectInputField::setLabel(const QString &l) {
    label_ = l;
    refresh();
}
void AppSelectInputField::setPlaceholder(const QString &p) {
    placeholder_ = p;
    refresh();
}
void AppSelectInputField::setTitle(const QString &t) { title_ = t; }
void AppSelectInputField::setSearchHint(const QString &h) { searchHint_ = h; }
void AppSelectInputField::setShowSearch(bool s) { showSearch_ = s; }
void AppSelectInputField::setShowClear(bool s) {
    showClear_ = s;
    refresh();
}
void AppSelectInputField::setItems(const QList<SearchSelectItem> &i) {
    items_ = i;
    refresh();
}
void AppSelectInputField::setValue(const std::optional<QString> &v) {
    value_ = v;
    refresh();
}
void AppSelectInputField::setErrorText(const std::optional<QString> &e) {
    error_ = e;
    refresh();
}
void AppSelectInputField::setOnChanged(std::function<void(const std::optional<QString> &)> f) {
    onChanged_ = std::move(f);
}

QWidget *AppSelectInputField::box() const { return box_; }

bool AppSelectInputField::showsClearControl() const { return showClear_ && value_.has_value() && isEnabled(); }

QString AppSelectInputField::displayText() const {
    if (!value_) return placeholder_.isEmpty() ? kSearchSelectPlaceholder : placeholder_;
    for (const auto &i : items_)
        if (i.value == *value_) return i.label;
    return *value_;
}

void AppSelectInputField::choose(const std::optional<QString> &v) {
    if (!onChanged_) return;
    value_ = v;
    refresh();
    // Copy: the callback may replace itself or delete the field.
    const auto cb = onChanged_;
    cb(v);
}

QCoro::Task<void> AppSelectInputField::openModal(std::optional<QStringList> initialValues) {
    if (!isEnabled()) co_return;
    QPointer<AppSelectInputField> self(this);
    QStringList initial;
    if (initialValues)
        initial = *initialValues;
    else if (value_)
        initial.append(*value_);
    SearchSelectOptions options;
    options.showSearch = showSearch_;
    emit opened();
    const std::optional<QStringList> r =
        co_await SearchSelectDialog::showSelection(this, initial, false, items_, searchHint_, dialogTitle(), options);
    if (!self || !r) co_return;
    std::optional<QString> chosen;
    if (!r->isEmpty()) chosen = r->first();
    self->choose(chosen);
}

void AppSelectInputField::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::EnabledChange) {
        refresh();
        labelView_->setColorRole(
            [this](const ThemeData &t) { return AppTypography::inputLabel(t, isEnabled()).color; });
    }
}

void AppSelectInputField::refresh() {
    labelView_->setText(label_);
    labelView_->setVisible(!label_.isEmpty());
    errorView_->setText(error_.value_or(QString()));
    errorView_->setVisible(showsError());
    box_->setToolTip(displayText());
    box_->update();
}

// ---------------------------------------------------------------------------

SearchSelect::SearchSelect(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("search_select"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
}

void SearchSelect::setBuilder(Builder builder) {
    builder_ = std::move(builder);
    if (trigger_) {
        trigger_->hide();
        trigger_->deleteLater();
        trigger_ = nullptr;
    }
    if (!builder_) return;
    QPointer<SearchSelect> self(this);
    trigger_ = builder_(this, [self] {
        if (self) self->open();
    });
    if (trigger_) layout()->addWidget(trigger_);
}

void SearchSelect::open() { common::spawn(openPicker(), QStringLiteral("[SearchSelect] open")); }

QCoro::Task<void> SearchSelect::openPicker(std::optional<QStringList> initialValues) {
    using namespace std::chrono_literals;
    QPointer<SearchSelect> self(this);
    const QStringList selection = initialValues.value_or(selected_);
    struct Request {
        bool requested = false;
        QStringList selection;
        QString text;
    };
    auto request = std::make_shared<Request>();
    SearchSelectOptions options;
    options.showSearch = true;
    options.onQuickCreate = onQuickCreate_;
    options.quickCreateTooltip = quickCreateTooltip_;
    if (onQuickCreate_) {
        options.onQuickCreateRequested = [request](const QStringList &sel, const QString &text) {
            request->requested = true;
            request->selection = sel;
            request->text = text;
        };
    }
    const std::optional<QStringList> r =
        co_await SearchSelectDialog::showSelection(this, selection, multi_, items_, searchHint_, title_, options);
    if (!self) co_return;
    if (!request->requested) {
        if (r && self->onChanged_) {
            self->selected_ = *r;
            const auto cb = self->onChanged_;
            cb(*r);
        }
        co_return;
    }
    common::Clock &clock = self->clock_ ? *self->clock_ : common::systemClock();
    // The creation screen opens once the dialog has gone.
    co_await clock.sleep(150ms);
    if (!self || !self->onQuickCreate_) co_return;
    const SearchSelectQuickCreate create = self->onQuickCreate_;
    const QString text = request->text;
    std::optional<SearchSelectItem> item = co_await create(self.data(), text);
    if (!self) co_return;
    if (item) {
        QStringList out = request->selection;
        if (self->multi_) {
            if (!out.contains(item->value)) out.append(item->value);
        } else {
            out = QStringList{item->value};
        }
        auto &items = self->items_;
        items.erase(std::remove_if(items.begin(), items.end(),
                                   [&](const SearchSelectItem &i) { return i.value == item->value; }),
                    items.end());
        items.prepend(*item);
        if (self->onChanged_) {
            self->selected_ = out;
            const auto cb = self->onChanged_;
            cb(out);
        }
        co_return;
    }
    // Cancelled: bring the picker back as the user left it.
    co_await clock.sleep(150ms);
    if (!self) co_return;
    co_await self->openPicker(request->selection);
}

} // namespace qiro::app
