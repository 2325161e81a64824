#include "features/orders/presentation/order_detail_sheet.h"
#include "core/errors/network_exception_mapper.h"
#include "core/theme/app_spacing.h"
#include "features/orders/presentation/order_detail_common.h"
#include "features/orders/presentation/order_prep_time_sheet.h"

#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/analytics/interaction_tracker.h"
#include "core/errors/app_error.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/orders/presentation/order_badges.h"
#include "features/orders/presentation/order_cancel_sheet.h"
#include "features/orders/presentation/order_payment_actions.h"
#include "features/orders/presentation/order_status_timeline.h"
#include "features/orders/state/orders_providers.h"
#include "features/printers/domain/order_printing.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_text_field.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_toast.h"
#include "shared/utils/app_date_formatter.h"
#include "shared/utils/clear_layout.h"
#include "shared/utils/flow_layout.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/page_layer.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/themed_label.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QUuid>
#include <QVBoxLayout>

#include <QClipboard>
#include <algorithm>

namespace qiro::app::orders {

// ---------------------------------------------------------------- shared bits

bool OrdersPageDeps::canManage() const { return context.state().canManage(QStringLiteral("orders")); }
bool OrdersPageDeps::canView() const { return context.state().canView(QStringLiteral("orders")); }

namespace {

QString price(double amount) { return MoneyFormatter::formatPrice(amount) + QStringLiteral(" تومان"); }

QColor successTone(const ThemeData &t) { return t.status.success; }
QColor errorTone(const ThemeData &t) { return t.colors.error; }
QColor infoTone(const ThemeData &t) { return t.status.info; }

QWidget *sectionHeader(const QString &title, AppIcon icon) {
    auto *w = new QWidget;
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, AppSpacing::sm, 0, 0);
    row->setSpacing(AppSpacing::s);
    auto *glyph = new QLabel;
    followThemeOf(glyph, [glyph, icon](const ThemeData &t) {
        glyph->setPixmap(AppIcons::icon(icon, 18, t.colors.onSurfaceVariant).pixmap(18, 18));
    });
    row->addWidget(glyph);
    row->addWidget(text(title, AppTypography::font(14, 700)), 1);
    return w;
}

// A thin rule between the parts of a card, across or upright.
class RuleLine : public QWidget {
public:
    explicit RuleLine(bool upright = false) : upright_(upright) {
        if (upright_)
            setFixedWidth(1);
        else
            setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), AppTheme::of(this).dividerColor);
    }

private:
    bool upright_;
};

// An icon before a text, the text taking the rest of the row.
QWidget *iconLine(AppIcon icon, QWidget *label, ThemedLabel::ColorRole iconColor = roles::onSurfaceVariant) {
    auto *w = new QWidget;
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(AppSpacing::sm);
    row->addWidget(new AppIconView(icon, 16, std::move(iconColor)), 0, Qt::AlignTop);
    row->addWidget(label, 1);
    return w;
}

// A small caption over its value, in the text face: the minutes it holds show in Latin digits.
QWidget *captioned(const QString &caption, const QString &value) {
    auto *w = new QWidget;
    auto *col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(AppSpacing::xxs);
    col->addWidget(text(caption, AppTypography::font(11.5), roles::onSurfaceVariant));
    auto *v = text(value, AppTypography::font(14, 700));
    v->setObjectName(QStringLiteral("summary_value"));
    v->setAccessibleName(caption);
    col->addWidget(v);
    return w;
}

AppCard *card() {
    auto *c = new AppCard(nullptr, QMargins(12, 12, 12, 12));
    c->contentLayout()->setSpacing(AppSpacing::sm);
    return c;
}

QWidget *summaryRow(const QString &label, const QString &value, ThemedLabel::ColorRole color = {}, bool bold = false) {
    auto *w = new QWidget;
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(
        text(label, AppTypography::font(bold ? 14 : 13, bold ? 700 : 400),
             bold ? ThemedLabel::ColorRole(roles::onSurface) : ThemedLabel::ColorRole(roles::onSurfaceVariant)),
        1);
    auto *v = text(value, AppTypography::figures(bold ? 16 : 13.5, bold ? 700 : 500),
                   color ? color : ThemedLabel::ColorRole(roles::onSurface));
    v->setWordWrap(false);
    v->setObjectName(QStringLiteral("summary_value"));
    v->setAccessibleName(label);
    row->addWidget(v);
    return w;
}

// A chip that copies its value.
class CopyChip : public QWidget {
public:
    CopyChip(QString label, QString value) : label_(std::move(label)), value_(std::move(value)) {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(AppSpacing::insets(AppSpacing::sm, AppSpacing::xxs));
        auto *v = text(value_, QFont(QStringLiteral("monospace"), 11, QFont::Bold), roles::primary);
        v->setWordWrap(false);
        row->addWidget(v);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *) override {
        QApplication::clipboard()->setText(value_);
        QiroToast::showMinimal(label_ + QStringLiteral(" در حافظه کپی شد."), this);
    }

private:
    QString label_, value_;
};

QWidget *copyableRow(const QString &label, const QString &value) {
    auto *w = new QWidget;
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(text(label, AppTypography::font(13), roles::onSurfaceVariant), 1);
    row->addWidget(new CopyChip(label, value));
    return w;
}

QWidget *modifierRow(const OrderItemModifier &m) {
    auto *w = new QWidget;
    auto *col = new QVBoxLayout(w);
    // The end side (left in right to left) is inset by the depth.
    col->setContentsMargins(AppSpacing::sm + AppSpacing::lg * m.selectionDepth, AppSpacing::xs, 0, 0);
    col->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setSpacing(AppSpacing::xs);
    row->addWidget(text(QStringLiteral("↳"), AppTypography::font(11), roles::onSurfaceVariant));
    row->addWidget(
        text(m.modifierGroupName + QStringLiteral(": "), AppTypography::font(11.5), roles::onSurfaceVariant));
    row->addWidget(text(m.quantity >= 2 ? QString::number(m.quantity) + QStringLiteral("× ") + m.name : m.name,
                        AppTypography::font(11.5, 700)),
                   1);
    if (m.priceAdjustment > 0)
        row->addWidget(text(QStringLiteral("+ ") + price(m.priceAdjustment * m.quantity), AppTypography::figures(11.5),
                            roles::primary));
    col->addLayout(row);
    for (const OrderItemModifier &child : m.children)
        col->addWidget(modifierRow(child));
    return w;
}

int statusRank(const QString &s) {
    if (s == u"waiting_payment") return -1;
    if (s == u"confirmed") return 1;
    if (s == u"preparing") return 2;
    if (s == u"ready") return 3;
    if (s == u"delivered" || s == u"cancelled") return 4;
    return 0;
}

// A sheet with a message, an optional one-line field and two buttons; closes
// with the field's text, "__manage" for the extra link, or nothing.
QCoro::Task<std::optional<QString>> showQuestion(QWidget *context, QString title, QString message, QString fieldLabel,
                                                 QString fieldHint, QString confirmLabel, bool danger,
                                                 QString extraLink = {}) {
    const auto builder = [=]() -> QWidget * {
        auto *body = new QWidget;
        auto *col = new QVBoxLayout(body);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(AppSpacing::md);
        col->addWidget(text(message, AppTypography::font(13.5)));
        auto *field = new AppTextField;
        field->setObjectName(QStringLiteral("question_field"));
        field->setLabel(fieldLabel);
        field->setHint(fieldHint);
        col->addWidget(field);
        AppButton *extra = nullptr;
        if (!extraLink.isEmpty()) {
            extra = new AppButton(extraLink, AppButtonType::text, AppIcon::settingsTune);
            extra->setObjectName(QStringLiteral("question_extra"));
            // At the left edge, also right to left.
            col->addWidget(extra, 0, Qt::AlignLeft | Qt::AlignAbsolute);
        }
        auto *footer = new QWidget;
        auto *fl = new QHBoxLayout(footer);
        fl->setContentsMargins(0, 0, 0, 0);
        auto *no = new AppButton(QStringLiteral("انصراف"), AppButtonType::text);
        no->setObjectName(QStringLiteral("question_cancel"));
        auto *yes = new AppButton(confirmLabel, danger ? AppButtonType::danger : AppButtonType::primary);
        yes->setObjectName(QStringLiteral("question_confirm"));
        no->setFullWidth(true);
        yes->setFullWidth(true);
        fl->addWidget(no, 1);
        fl->addWidget(yes, 1);
        QiroBottomSheet::Params p;
        p.title = title;
        p.body = body;
        p.footer = footer;
        auto *sheet = new QiroBottomSheet(std::move(p));
        sheet->setObjectName(QStringLiteral("order_question_sheet"));
        no->setOnPressed([sheet] { sheet->closeWith(std::nullopt); });
        yes->setOnPressed([sheet, field] { sheet->closeWith(QVariant(field->controller()->text())); });
        if (extra) extra->setOnPressed([sheet] { sheet->closeWith(QVariant(QStringLiteral("__manage"))); });
        return sheet;
    };
    const std::optional<QVariant> r = co_await QiroBottomSheet::show(context, builder);
    if (!r) co_return std::nullopt;
    co_return r->toString();
}

} // namespace

OptText nextOrderStatus(const QString &s) {
    if (s == u"waiting_payment" || s == u"pending") return QStringLiteral("confirmed");
    if (s == u"confirmed") return QStringLiteral("preparing");
    if (s == u"preparing") return QStringLiteral("ready");
    if (s == u"ready") return QStringLiteral("delivered");
    return std::nullopt;
}

QString nextStatusLabel(const QString &next) {
    if (next == u"confirmed") return QStringLiteral("تایید سفارش");
    if (next == u"preparing") return QStringLiteral("آماده‌سازی");
    if (next == u"ready") return QStringLiteral("اعلام آمادگی");
    if (next == u"delivered") return QStringLiteral("تحویل سفارش");
    return {};
}

Order resolveEffectiveOrder(const std::vector<Order> &candidates) {
    if (candidates.empty()) throw std::logic_error("No order instance available");
    if (candidates.size() == 1) return candidates.front();
    std::vector<Order> sorted = candidates;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Order &a, const Order &b) { return statusRank(a.status) > statusRank(b.status); });
    const Order *longest = &sorted.front();
    for (const Order &o : sorted)
        if (o.statusHistories.size() > longest->statusHistories.size()) longest = &o;
    if (longest->statusHistories.size() > sorted.front().statusHistories.size()) {
        OrderChanges c;
        c.statusHistories = longest->statusHistories;
        return sorted.front().copyWith(c);
    }
    return sorted.front();
}

// ---------------------------------------------------------------- the sheet

OrderDetailSheet::OrderDetailSheet(OrdersPageDeps deps, QString orderId, std::optional<Order> initialOrder,
                                   bool embedded, std::function<void()> onClose, QWidget *parent)
    : QWidget(parent),
      deps_(std::move(deps)),
      orderId_(std::move(orderId)),
      initial_(std::move(initialOrder)),
      embedded_(embedded),
      onClose_(std::move(onClose)) {
    setObjectName(QStringLiteral("order_detail_sheet"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(AppSpacing::m);
    footer_ = new QWidget;
    footer_->setObjectName(QStringLiteral("order_detail_footer"));
    markPageLayer(footer_);
    auto *fl = new QHBoxLayout(footer_);
    fl->setContentsMargins(0, 0, 0, 0);
    // The sheet and its footer follow the list: a change made here or a realtime update shows at once.
    connect(&deps_.list, &OrdersListNotifier::changed, this, [this] { rebuild(); });
    connect(&deps_.context, &StateBase::changed, this, [this] { rebuild(); });
    // ... and so does what became of its last print.
    if (printers::OrderPrinting *printing = deps_.orderPrinting())
        if (printers::PrintOutcomeBook *book = printing->printOutcomes())
            connect(book, &printers::PrintOutcomeBook::orderChanged, this, [this](const QString &changed) {
                if (const auto shown = shownOrder();
                    shown && (changed == shown->id || changed == orderId_ || changed == shown->clientOrderId))
                    rebuild();
            });
    // A change made through the list is kept as its answer: the list holds no
    // copy of an order beyond its loaded pages, and the loaded copy is older.
    connect(&deps_.list, &OrdersListNotifier::orderAnswered, this, [this](const Order &answer) {
        if (answer.id != orderId_ && answer.clientOrderId != orderId_) return;
        detail_ = answer;
        detailState_ = DetailState::loaded;
        // The copy the sheet opened with is older than the answer, and stays the
        // fallback once the list's next load no longer holds the order.
        if (initial_) initial_ = answer;
        rebuild();
    });
    // A change made here replaces the loaded copy: the list holds the answer.
    connect(&deps_.list, &OrdersListNotifier::orderChanged, this, [this](const QString &id) {
        if (id != orderId_ || !detail_ || !deps_.list.find(id)) return;
        detail_.reset();
        rebuild();
    });
    rebuild();
    reloadDetail();
}

OrderDetailSheet::~OrderDetailSheet() {
    if (footer_ && !footer_->parent()) delete footer_.data();
}

void OrderDetailSheet::reloadDetail() { common::spawn(loadDetail(), QStringLiteral("order detail")); }

QCoro::Task<void> OrderDetailSheet::loadDetail() {
    QPointer<OrderDetailSheet> self(this);
    const bool wasLoading = detailState_ == DetailState::loading;
    detailState_ = DetailState::loading;
    if (!wasLoading && !shownOrder()) rebuild();
    try {
        const QString id = orderId_;
        ApiResponse<Order> answer = co_await deps_.list.loadOrder(id);
        if (!self) co_return;
        const std::optional<Order> before = shownOrder();
        detail_ = std::move(answer.data);
        detailState_ = DetailState::loaded;
        const std::optional<Order> after = shownOrder();
        // The same order as shown already: the sheet stays as it is.
        if (before && after && *before == *after && before->payments.size() == after->payments.size() &&
            before->items.size() == after->items.size())
            co_return;
    } catch (const std::exception &) {
        if (!self) co_return;
        detailError_ = userMessage(std::current_exception());
        detailState_ = DetailState::failed;
        // With an order at hand the failure is not shown.
        if (shownOrder()) co_return;
    }
    rebuild();
}

std::optional<Order> OrderDetailSheet::shownOrder() const {
    std::vector<Order> candidates;
    if (detail_) candidates.push_back(*detail_);
    if (const Order *listed = deps_.list.find(orderId_)) candidates.push_back(*listed);
    if (initial_) candidates.push_back(*initial_);
    if (candidates.empty()) return std::nullopt;
    return resolveEffectiveOrder(candidates);
}

void OrderDetailSheet::setUpdating(bool updating) {
    updating_ = updating;
    for (const auto &b : footerButtons_)
        if (b) b->setLoading(updating);
}

void OrderDetailSheet::rebuildFooter(const Order &o) {
    QLayout *fl = footer_->layout();
    clearLayout(fl);
    footerButtons_.clear();
    const OptText next = nextOrderStatus(o.status);
    const bool cancellable = o.status != u"delivered" && o.status != u"cancelled";
    const bool show = deps_.canManage() && (next || cancellable);
    footer_->setVisible(show);
    if (!show) return;
    auto *row = static_cast<QHBoxLayout *>(fl);
    const bool wide = embedded_ || window()->width() >= 600;
    if (wide) row->addStretch();
    if (cancellable) {
        auto *cancel = new AppButton(QStringLiteral("لغو سفارش"), AppButtonType::dangerText, AppIcon::cancelCircle);
        cancel->setObjectName(QStringLiteral("order_cancel_button"));
        cancel->setOnPressed([this] { common::spawn(cancelOrder(), QStringLiteral("order cancel")); });
        row->addWidget(cancel, wide ? 0 : 1);
        footerButtons_ << cancel;
    }
    if (next) {
        auto *advance = new AppButton(nextStatusLabel(*next), AppButtonType::primary, AppIcon::arrowBack);
        advance->setObjectName(QStringLiteral("order_advance_button"));
        advance->setOnPressed([this] { common::spawn(advanceStatus(), QStringLiteral("order advance")); });
        row->addWidget(advance, wide ? 0 : (cancellable ? 2 : 1));
        footerButtons_ << advance;
    }
    setUpdating(updating_);
}

QWidget *OrderDetailSheet::paymentCard(const Order &o) {
    auto *c = card();
    c->setObjectName(QStringLiteral("order_payment_card"));
    auto *l = c->contentLayout();
    auto *statusRow = new QHBoxLayout;
    statusRow->addWidget(text(QStringLiteral("وضعیت تسویه:"), AppTypography::font(13), roles::onSurfaceVariant), 1);
    const bool paid = o.isPaid;
    auto *chip = new OrderTintChip(
        o.paymentStatusLabel(), paid ? AppIcon::checkCircleFilled : AppIcon::clock,
        [paid](const ThemeData &t) {
            const auto &s = t.status;
            if (paid) return ChipColors{s.successSoft, withOpacity(s.active, 0.4), s.onSuccessSoft};
            return ChipColors{s.warningSoft, withOpacity(s.warning, 0.4), s.onWarningSoft};
        },
        true);
    chip->setObjectName(QStringLiteral("payment_status_chip"));
    statusRow->addWidget(chip);
    l->addLayout(statusRow);
    l->addWidget(summaryRow(QStringLiteral("مبلغ پرداخت‌شده"), price(o.paidAmount),
                            paid ? ThemedLabel::ColorRole(successTone) : ThemedLabel::ColorRole()));
    if (!paid && o.total > o.paidAmount)
        l->addWidget(summaryRow(QStringLiteral("مانده قابل پرداخت"), price(o.total - o.paidAmount), errorTone));
    if (o.paymentMethod && !o.paymentMethod->isEmpty())
        l->addWidget(summaryRow(QStringLiteral("روش پرداخت"), o.paymentMethodLabel()));
    if (o.paidAt) l->addWidget(summaryRow(QStringLiteral("زمان پرداخت"), AppDateFormatter::formatDateTime(*o.paidAt)));
    if (o.trackId && !o.trackId->isEmpty())
        l->addWidget(copyableRow(QStringLiteral("کد رهگیری / Track ID"), *o.trackId));
    if (o.referenceNumber && !o.referenceNumber->isEmpty())
        l->addWidget(copyableRow(QStringLiteral("شماره مرجع / ارجاع"), *o.referenceNumber));
    if (o.cardPan && !o.cardPan->isEmpty()) {
        auto *row = summaryRow(QStringLiteral("شماره کارت"), cardPanDisplay(*o.cardPan));
        row->setObjectName(QStringLiteral("payment_card_row"));
        l->addWidget(row);
    }
    const bool offer = deps_.canManage() && (!paid || o.status == u"waiting_payment" || o.status == u"pending");
    if (offer) {
        auto *actions = new QWidget;
        auto *flow = new FlowLayout(actions, AppSpacing::sm);
        auto *record = new AppButton(QStringLiteral("ثبت پرداخت و تسویه"), AppButtonType::primary, AppIcon::payments);
        record->setObjectName(QStringLiteral("order_record_payment"));
        record->setOnPressed([this] { common::spawn(recordPayment(), QStringLiteral("order payment")); });
        flow->addWidget(record);
        if (o.status == u"pending" && !paid) {
            auto *wait =
                new AppButton(QStringLiteral("انتقال به در انتظار پرداخت"), AppButtonType::secondary, AppIcon::timer);
            wait->setObjectName(QStringLiteral("order_mark_waiting_payment"));
            wait->setOnPressed(
                [this] { common::spawn(markWaitingPayment(), QStringLiteral("order waiting payment")); });
            flow->addWidget(wait);
        }
        l->addWidget(actions);
    }
    return c;
}

void OrderDetailSheet::rebuild() {
    clearLayout(layout_);
    const std::optional<Order> shown = shownOrder();
    if (!shown) {
        // No order at hand yet: the order's own load shows its state.
        footer_->setVisible(false);
        if (detailState_ == DetailState::loading) {
            auto *loading = new AppLoadingState;
            loading->setObjectName(QStringLiteral("order_detail_loading"));
            layout_->addWidget(loading);
        } else {
            auto *failed = new AppErrorState(QStringLiteral("خطا در بارگذاری سفارش"),
                                             detailState_ == DetailState::failed ? detailError_
                                                                                 : QStringLiteral("سفارش پیدا نشد."),
                                             [this] { reloadDetail(); });
            failed->setObjectName(QStringLiteral("order_detail_failed"));
            failed->retryButton()->setObjectName(QStringLiteral("order_detail_retry"));
            layout_->addWidget(failed, 0, Qt::AlignVCenter);
        }
        emit rebuilt();
        return;
    }
    const Order &o = *shown;

    // 1. Badges and the print button.
    auto *head = new QWidget;
    auto *hl = new QHBoxLayout(head);
    hl->setContentsMargins(0, 0, 0, 0);
    // The service and the source at the start, the status and the print button at the end.
    auto *badges = new QWidget;
    auto *flow = new FlowLayout(badges);
    flow->addWidget(makeFulfillmentTypeBadge(o.fulfillmentType));
    flow->addWidget(makeOrderSourceBadge(o.orderSource, o.tableName, o.fulfillmentType));
    hl->addWidget(badges, 1);
    hl->addWidget(makeOrderStatusBadge(o.status), 0, Qt::AlignTop);
    const QString branch = o.branchId;
    QPointer<OrderDetailSheet> self(this);
    auto *print = new OrderPrintButton(
        deps_, o,
        [self] {
            if (self) common::spawn(self->printByHand(), QStringLiteral("order print"));
        },
        [self, o] {
            if (self && self->deps_.setupPrintRoutes) self->deps_.setupPrintRoutes(self, o.branchId, o);
        });
    hl->addWidget(print, 0, Qt::AlignTop);
    layout_->addWidget(head);

    // What became of its last print: sent, printed, or the printer's trouble.
    if (printers::OrderPrinting *printing = deps_.orderPrinting())
        if (printers::PrintOutcomeBook *book = printing->printOutcomes())
            // An order the cloud renamed after it printed: its note stays under the id it was placed with.
            if (const auto note = book->forOrder(o.id) ? book->forOrder(o.id)
                                  : o.clientOrderId    ? book->forOrder(*o.clientOrderId)
                                                       : std::nullopt;
                note && !note->text.isEmpty()) {
                const bool problem = note->isProblem();
                // A ticket that may have printed: look at the printer, then print again if it is not there.
                const bool uncertain = note->kind == printers::OrderPrintNote::Kind::uncertain;
                const auto tint = [problem, uncertain](const ThemeData &t) {
                    return uncertain ? sourceFamilyColors(SourceFamily::amber, t)
                           : problem ? dangerTint(t)
                                     : successTint(t);
                };
                auto *box = new OrderTintBox(tint);
                box->setObjectName(QStringLiteral("order_print_note"));
                auto *bl = new QHBoxLayout(box);
                bl->setContentsMargins(AppSpacing::insets(AppSpacing::md, AppSpacing::sm));
                auto *line = text(note->text, AppTypography::font(13, problem || uncertain ? 600 : 400),
                                  [tint](const ThemeData &t) { return tint(t).foreground; });
                line->setWordWrap(true);
                bl->addWidget(line, 1);
                if (uncertain) {
                    auto *again = new AppButton(QStringLiteral("چاپ دوباره"), AppButtonType::outline, AppIcon::refresh);
                    again->setObjectName(QStringLiteral("order_print_again"));
                    again->setOnPressed([self] {
                        if (self) common::spawn(self->printByHand(), QStringLiteral("order print again"));
                    });
                    bl->addWidget(again, 0, Qt::AlignVCenter);
                }
                layout_->addWidget(box);
            }

    // 2. Cancellation reason.
    if (o.status == u"cancelled" && o.cancellationReason && !o.cancellationReason->isEmpty()) {
        auto *box = new OrderTintBox(dangerTint);
        box->setObjectName(QStringLiteral("order_cancel_reason"));
        auto *bl = new QHBoxLayout(box);
        bl->setContentsMargins(AppSpacing::card());
        bl->setSpacing(AppSpacing::sm);
        const ThemedLabel::ColorRole danger = [](const ThemeData &t) { return dangerTint(t).foreground; };
        auto *info = new AppIconView(AppIcon::infoOutline, 18, danger);
        info->setObjectName(QStringLiteral("order_cancel_reason_icon"));
        bl->addWidget(info, 0, Qt::AlignTop);
        bl->addWidget(text(QStringLiteral("دلیل لغو: ") + *o.cancellationReason, AppTypography::font(13, 600), danger),
                      1);
        layout_->addWidget(box);
    }

    // 3. Customer and delivery.
    const auto has = [](const OptText &t) { return t && !t->trimmed().isEmpty(); };
    if (has(o.customerName) || has(o.customerPhone) || has(o.deliveryAddress)) {
        layout_->addWidget(sectionHeader(QStringLiteral("اطلاعات مشتری و تحویل"), AppIcon::person));
        auto *c = card();
        c->setObjectName(QStringLiteral("order_detail_customer"));
        if (has(o.customerName))
            c->contentLayout()->addWidget(
                iconLine(AppIcon::badge, text(*o.customerName, AppTypography::font(14, 700))));
        if (has(o.customerPhone))
            c->contentLayout()->addWidget(
                iconLine(AppIcon::phone, text(*o.customerPhone, QFont(QStringLiteral("monospace"), 12))));
        if (has(o.deliveryAddress))
            c->contentLayout()->addWidget(
                iconLine(AppIcon::locationOn, text(*o.deliveryAddress, AppTypography::font(13))));
        if (has(o.deliveryInstructions))
            c->contentLayout()->addWidget(text(QStringLiteral("توضیحات ارسال: ") + *o.deliveryInstructions,
                                               AppTypography::font(12), roles::onSurfaceVariant));
        layout_->addWidget(c);
    }

    // 4. Timing and courier.
    if (o.estimatedPrepMinutes || o.estimatedDeliveryMinutes || o.courier) {
        layout_->addWidget(
            sectionHeader(QStringLiteral("زمان‌بندی و وضعیت تحویل"), AppIcon::clock));
        auto *c = card();
        c->setObjectName(QStringLiteral("order_detail_timing"));
        const qint64 prep = o.vendorAdjustedPrepMinutes.value_or(o.estimatedPrepMinutes.value_or(20));
        // The sheet's counts, quantities and minutes are plain Latin digits; money and dates stay Persian.
        QString prepText = QString::number(prep) + QStringLiteral(" دقیقه");
        if (o.vendorAdjustedPrepMinutes) prepText += QStringLiteral(" (تنظیم دستی)");
        const bool delivery = o.fulfillmentType == u"delivery";
        auto *minutes = new QHBoxLayout;
        minutes->setSpacing(AppSpacing::md);
        minutes->addWidget(captioned(QStringLiteral("مدت آماده‌سازی تخمینی"), prepText), 1);
        if (delivery) {
            minutes->addWidget(new RuleLine(true));
            minutes->addWidget(
                captioned(QStringLiteral("مدت ارسال و پیک"),
                          QString::number(o.estimatedDeliveryMinutes.value_or(0)) + QStringLiteral(" دقیقه")),
                1);
        }
        c->contentLayout()->addLayout(minutes);
        std::optional<QString> estimate;
        if (delivery && (o.estimatedDeliveredAt || o.estimatedReadyAt))
            estimate = QStringLiteral("تحویل تقریبی: ") +
                       AppDateFormatter::formatDateTime(o.estimatedDeliveredAt.value_or(*o.estimatedReadyAt));
        else if (!delivery && o.estimatedReadyAt)
            estimate = QStringLiteral("آماده‌سازی تقریبی: ") +
                       AppDateFormatter::formatDateTime(*o.estimatedReadyAt);
        if (estimate) {
            c->contentLayout()->addWidget(new RuleLine);
            c->contentLayout()->addWidget(iconLine(
                AppIcon::clock, text(*estimate, AppTypography::figures(12.5), roles::primary), roles::primary));
        }
        if (o.courier) {
            c->contentLayout()->addWidget(new RuleLine);
            const QString vehicle = o.courier->vehicleType;
            const AppIcon ride = vehicle == u"car"       ? AppIcon::car
                                 : vehicle == u"bicycle" ? AppIcon::bicycle
                                                         : AppIcon::deliveryScooter;
            auto *who = new QWidget;
            auto *wl = new QVBoxLayout(who);
            wl->setContentsMargins(0, 0, 0, 0);
            wl->setSpacing(AppSpacing::xxs);
            QString line = QStringLiteral("سفیر: ") + o.courier->name;
            if (o.departedAt) line += QStringLiteral(" (در مسیر تحویل)");
            wl->addWidget(text(line, AppTypography::font(13, 700)));
            if (o.courier->phone)
                wl->addWidget(text(*o.courier->phone, QFont(QStringLiteral("monospace"), 11), roles::onSurfaceVariant));
            auto *courier = iconLine(ride, who, infoTone);
            courier->setObjectName(QStringLiteral("order_detail_courier"));
            courier->setProperty("vehicleIcon", int(ride));
            c->contentLayout()->addWidget(courier);
        }
        layout_->addWidget(c);
    }

    // 5. Notes.
    if (has(o.customerNotes)) {
        layout_->addWidget(sectionHeader(QStringLiteral("یادداشت سفارش"), AppIcon::note));
        auto *c = card();
        c->contentLayout()->addWidget(text(*o.customerNotes, AppTypography::font(13)));
        layout_->addWidget(c);
    }

    // 6. Lines.
    layout_->addWidget(sectionHeader(QStringLiteral("اقلام سفارش (") + QString::number(qint64(o.items.size())) + u')',
                                     AppIcon::receiptLong));
    auto *lines = card();
    lines->setObjectName(QStringLiteral("order_detail_items"));
    if (o.items.empty()) {
        auto *none = text(QStringLiteral("هیچ آیتم غذایی در این سفارش ثبت نشده است."), AppTypography::font(13),
                          roles::onSurfaceVariant);
        none->setAlignment(Qt::AlignCenter);
        lines->contentLayout()->addWidget(none);
    }
    bool firstLine = true;
    for (const OrderItem &item : o.items) {
        if (!firstLine) lines->contentLayout()->addWidget(new RuleLine);
        firstLine = false;
        auto *row = new QHBoxLayout;
        // The quantity on a faint chip of the primary colour.
        auto *quantity = new OrderTintBox([](const ThemeData &t) {
            return ChipColors{withOpacity(t.colors.primary, 0.10), Qt::transparent, t.colors.primary};
        });
        quantity->setObjectName(QStringLiteral("order_detail_quantity"));
        auto *ql = new QHBoxLayout(quantity);
        ql->setContentsMargins(AppSpacing::insets(AppSpacing::sm, AppSpacing::xxs));
        auto *qty =
            text(QString::number(item.quantity) + QStringLiteral("×"), AppTypography::font(12.5, 700), roles::primary);
        qty->setWordWrap(false);
        ql->addWidget(qty);
        row->addWidget(quantity, 0, Qt::AlignTop);
        auto *names = new QVBoxLayout;
        names->addWidget(text(item.name, AppTypography::font(13.5, 700)));
        if (item.quantity > 1)
            names->addWidget(text(QStringLiteral("قیمت واحد: ") + price(item.unitPrice), AppTypography::figures(11.5),
                                  roles::onSurfaceVariant));
        // The customer's own words for this line ("بدون پیاز") are what the kitchen acts on.
        if (item.notes && !item.notes->trimmed().isEmpty()) {
            auto *note = text(QStringLiteral("یادداشت: ") + item.notes->trimmed(), AppTypography::font(11.5),
                              roles::onSurfaceVariant);
            note->setObjectName(QStringLiteral("order_detail_item_note"));
            names->addWidget(note);
        }
        row->addLayout(names, 1);
        auto *amount = text(price(item.total), AppTypography::figures(13, 700));
        amount->setWordWrap(false);
        row->addWidget(amount, 0, Qt::AlignTop);
        lines->contentLayout()->addLayout(row);
        for (const OrderItemModifier &m : item.modifiers)
            lines->contentLayout()->addWidget(modifierRow(m));
    }
    layout_->addWidget(lines);

    // 7. Bill.
    layout_->addWidget(sectionHeader(QStringLiteral("صورتحساب"), AppIcon::analytics));
    auto *bill = card();
    bill->contentLayout()->addWidget(summaryRow(QStringLiteral("جمع اقلام"), price(o.subtotal)));
    if (o.deliveryFee > 0)
        bill->contentLayout()->addWidget(summaryRow(QStringLiteral("هزینه ارسال"), price(o.deliveryFee)));
    if (o.discountAmount > 0)
        bill->contentLayout()->addWidget(
            summaryRow(QStringLiteral("تخفیف"), QStringLiteral("- ") + price(o.discountAmount), errorTone));
    if (o.taxAmount > 0) bill->contentLayout()->addWidget(summaryRow(QStringLiteral("مالیات"), price(o.taxAmount)));
    if (o.tip > 0) bill->contentLayout()->addWidget(summaryRow(QStringLiteral("انعام"), price(o.tip)));
    auto *total = summaryRow(QStringLiteral("مبلغ نهایی"), price(o.total), roles::primary, true);
    total->setObjectName(QStringLiteral("order_detail_total"));
    bill->contentLayout()->addWidget(total);
    layout_->addWidget(bill);

    // 8. Payment.
    layout_->addWidget(sectionHeader(QStringLiteral("اطلاعات و وضعیت پرداخت"), AppIcon::payments));
    layout_->addWidget(paymentCard(o));

    // 9. History.
    layout_->addWidget(sectionHeader(QStringLiteral("تاریخچه وضعیت"), AppIcon::history));
    auto *history = card();
    history->contentLayout()->addWidget(new OrderStatusTimeline(o, deps_.currentTime()));
    layout_->addWidget(history);
    layout_->addSpacing(48);

    rebuildFooter(o);
    emit rebuilt();
}

// ---------------------------------------------------------------- actions

QCoro::Task<void> OrderDetailSheet::advanceStatus() {
    QPointer<OrderDetailSheet> self(this);
    const std::optional<Order> order = shownOrder();
    if (!order) co_return;
    const OptText next = nextOrderStatus(order->status);
    if (!next) co_return;
    // The list outlives this view: a change confirmed in a sheet is sent even
    // when the view went away meanwhile; only its own display steps are skipped.
    OrdersListNotifier *list = &deps_.list;
    std::optional<int> minutes;
    if (*next == u"confirmed" && order->status == u"pending") {
        minutes = co_await showPrepTimeSheet(this, *order);
        if (!minutes) co_return;
    }
    if (self) setUpdating(true);
    try {
        const std::optional<int> prepMinutes = minutes && *minutes > 0 ? minutes : std::nullopt;
        co_await list->changeStatus(order->id, *next, prepMinutes);
        // The change is kept (or queued when offline): say so.
        if (self)
            QiroToast::showMinimal(QStringLiteral("وضعیت سفارش به «") + statusBadgeInfo(*next).label +
                                       QStringLiteral("» تغییر کرد."),
                                   self);
    } catch (...) {
        if (self)
            QiroToast::showError(QStringLiteral("خطا در تغییر وضعیت"), self, userMessage(std::current_exception()));
    }
    if (self) setUpdating(false);
}

QCoro::Task<void> OrderDetailSheet::markWaitingPayment() {
    QPointer<OrderDetailSheet> self(this);
    const std::optional<Order> order = shownOrder();
    if (!order) co_return;
    OrdersListNotifier *list = &deps_.list;
    const std::optional<QString> reason = co_await showQuestion(
        this, QStringLiteral("انتقال به در انتظار پرداخت"),
        QStringLiteral(
            "آیا می‌خواهید این سفارش را به عنوان «در انتظار پرداخت» علامت‌گذاری کنید؟"),
        QStringLiteral("توضیحات (اختیاری)"), QStringLiteral("مثال: منتظر تسویه مشتری سر میز"),
        QStringLiteral("تایید انتقال"), false);
    if (!reason) co_return;
    if (self) setUpdating(true);
    try {
        const QString why = reason->trimmed();
        const OptText sentReason = why.isEmpty() ? OptText() : OptText(why);
        co_await list->markWaitingPayment(order->id, sentReason);
        if (self) QiroToast::showMinimal(QStringLiteral("سفارش به «در انتظار پرداخت» منتقل شد."), self);
    } catch (...) {
        if (self)
            QiroToast::showError(QStringLiteral("خطا در تغییر وضعیت"), self, userMessage(std::current_exception()));
    }
    if (self) setUpdating(false);
}

QCoro::Task<void> OrderDetailSheet::cancelOrder() {
    QPointer<OrderDetailSheet> self(this);
    const std::optional<Order> order = shownOrder();
    if (!order) co_return;
    const QString s = order->status;
    if (s == u"preparing" || s == u"ready" || s == u"delivered") {
        co_await showOrderCancelSheet(this, deps_, *order);
        co_return;
    }
    const bool confirmed = s == u"confirmed";
    OrdersListNotifier *list = &deps_.list;
    const OrdersPageDeps deps = deps_;
    const QString question =
        confirmed
            ? QStringLiteral(
                  "سفارش هنوز در مرحله پخت نیست. تمام مواد اولیه به موجودی انبار بازگردانده می‌شوند.")
            : QStringLiteral("آیا از لغو این سفارش اطمینان دارید؟");
    const QString stockLink =
        confirmed && !order->items.empty() ? QStringLiteral("مدیریت وضعیت اقلام انبار") : QString();
    const std::optional<QString> answer =
        co_await showQuestion(this, QStringLiteral("لغو سفارش"), question, QStringLiteral("دلیل لغو (اختیاری)"),
                              QStringLiteral("مثال: انصراف مشتری"), QStringLiteral("لغو سفارش"), true, stockLink);
    if (!answer) co_return;
    if (*answer == u"__manage") {
        if (self) co_await showOrderCancelSheet(self, deps, *order);
        co_return;
    }
    if (self) setUpdating(true);
    try {
        const QString why = answer->trimmed().isEmpty() ? QStringLiteral("لغو توسط پرسنل") : answer->trimmed();
        co_await list->cancelWith(order->id, why, QStringLiteral("auto"), Json::array());
        if (self) QiroToast::showMinimal(QStringLiteral("سفارش لغو شد."), self);
    } catch (...) {
        if (self) QiroToast::showError(QStringLiteral("خطا در لغو سفارش"), self, userMessage(std::current_exception()));
    }
    if (self) setUpdating(false);
}

QCoro::Task<void> OrderDetailSheet::recordPayment() {
    QPointer<OrderDetailSheet> self(this);
    const std::optional<Order> order = shownOrder();
    if (!order) co_return;
    OrdersListNotifier *list = &deps_.list;
    InteractionTracker *tracker = deps_.tracker;
    const std::optional<PaymentEntry> entry = co_await showRecordPaymentSheet(this, *order);
    if (!entry) co_return;
    if (self) setUpdating(true);
    const Json request = paymentRequest(*entry);
    if (tracker) {
        Json meta = Json::object();
        meta["amount"] = entry->amount;
        meta["method"] = entry->method.toStdString();
        meta["advance_to_status"] = entry->confirm;
        tracker->trackAction(QStringLiteral("record_payment"), order->id, QStringLiteral("order"), meta);
    }
    try {
        co_await list->recordPayment(order->id, request);
    } catch (...) {
        if (self)
            QiroToast::showError(QStringLiteral("خطا در ثبت پرداخت"), self, userMessage(std::current_exception()));
    }
    if (self) setUpdating(false);
}

QCoro::Task<void> OrderDetailSheet::printByHand() {
    QPointer<OrderDetailSheet> self(this);
    const std::optional<Order> order = shownOrder();
    printers::OrderPrinting *printing = deps_.orderPrinting();
    if (!order) co_return;
    if (!printing) {
        QiroToast::showError(QStringLiteral("چاپ در دسترس نیست"), this, kPrintingUnavailable);
        co_return;
    }
    printers::PrintReadinessEvaluation readiness;
    try {
        readiness = co_await printing->evaluateOrder(*order);
    } catch (...) {
        co_return;
    }
    if (!self) co_return;
    if (!readiness.isReady()) {
        if (deps_.setupPrintRoutes) deps_.setupPrintRoutes(this, order->branchId, *order);
        co_return;
    }
    QiroToast::showInfo(QStringLiteral("در حال ارسال دستور چاپ..."), this);
    const QString attempt = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const printers::PrintResult result = co_await printing->printManual(*order, attempt);
    if (!self) co_return;
    if (result.success)
        QiroToast::showMinimal(result.message.value_or(QStringLiteral("دستور چاپ ارسال شد")), this);
    else
        QiroToast::showError(QStringLiteral("خطا در چاپ"), this,
                             result.error.value_or(QStringLiteral("ارسال به سرویس چاپ با خطا مواجه شد.")));
}

// ---------------------------------------------------------------- the two forms

void OrderDetailSheet::open(QWidget *context, OrdersPageDeps deps, Order order) {
    const auto builder = [deps, order]() -> QWidget * {
        auto *detail = new OrderDetailSheet(deps, order.id, order, false);
        QiroBottomSheet::Params p;
        p.title = QStringLiteral("سفارش ") + common::toPersianDigits(order.displayNumber());
        p.subtitle = AppDateFormatter::formatDateTime(order.createdAt);
        p.body = detail;
        p.footer = detail->footer();
        auto *sheet = new QiroBottomSheet(std::move(p));
        sheet->setObjectName(QStringLiteral("order_detail_modal"));
        return sheet;
    };
    common::spawnCallable(
        [context, builder]() -> QCoro::Task<void> {
            QiroBottomSheetShowOptions options;
            options.isFullScreen = true;
            co_await QiroBottomSheet::show(context, builder, options);
        },
        QStringLiteral("order detail"));
}

QWidget *OrderDetailSheet::embeddedPanel(OrdersPageDeps deps, QString orderId, std::optional<Order> initialOrder,
                                         std::function<void()> onClose) {
    auto *panel = new AppCard(nullptr, QMargins(0, 0, 0, 0));
    panel->setObjectName(QStringLiteral("order_detail_pane"));
    auto *col = panel->contentLayout();
    col->setSpacing(0);
    auto *detail = new OrderDetailSheet(deps, orderId, initialOrder, true, onClose);
    const std::optional<Order> shown = detail->shownOrder();
    auto *head = new QWidget;
    auto *hl = new QHBoxLayout(head);
    hl->setContentsMargins(AppSpacing::lg, AppSpacing::md, AppSpacing::md, AppSpacing::md);
    auto *titles = new QVBoxLayout;
    titles->addWidget(text(QStringLiteral("سفارش ") + common::toPersianDigits(shown ? shown->displayNumber() : orderId),
                           AppTypography::figures(16, 700)));
    if (shown)
        titles->addWidget(text(AppDateFormatter::formatDateTime(shown->createdAt), AppTypography::figures(12),
                               roles::onSurfaceVariant));
    hl->addLayout(titles, 1);
    if (onClose) {
        auto *close = new AppButton(QString(), AppButtonType::text, AppIcon::close);
        close->setObjectName(QStringLiteral("order_detail_close"));
        close->setToolTip(QStringLiteral("بستن"));
        close->setOnPressed(onClose);
        hl->addWidget(close);
    }
    col->addWidget(head);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *inner = new QWidget;
    auto *il = new QVBoxLayout(inner);
    il->setContentsMargins(AppSpacing::insets(AppSpacing::lg, AppSpacing::sm));
    il->addWidget(detail);
    il->addStretch();
    scroll->setWidget(inner);
    col->addWidget(scroll, 1);
    auto *footerHost = new QWidget;
    auto *fl = new QVBoxLayout(footerHost);
    fl->setContentsMargins(AppSpacing::lg, AppSpacing::sm, AppSpacing::lg, AppSpacing::md);
    fl->addWidget(detail->footer());
    col->addWidget(footerHost);
    return panel;
}

} // namespace qiro::app::orders
