/*
 * Builds the bottom sheet that cancels an order and collects what happens to the stock of each
 * line. A shared map from line id to action is the single source for the choices: it starts from
 * defaultDispositions, taps write to it, and a list of refresh functions then redraws the toggles
 * from it. The reason field plays the same part for the reason chips, which follow its text.
 * Submitting takes a snapshot of both, sends it through deps.list.cancelWith, and closes the sheet
 * on success or unlocks it after an error. showOrderCancelSheet waits for that close and turns its
 * value into the result.
 */
#include "features/orders/presentation/order_cancel_sheet.h"

#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/errors/network_exception_mapper.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "features/orders/presentation/order_badges.h"
#include "features/orders/state/orders_providers.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_text_field.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_toast.h"
#include "shared/utils/flow_layout.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/themed_label.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace qiro::app::orders {

namespace {

// Compared with a lower-cased name, so Latin entries have to be written in lower case or they
// would never match.
const char *const kRetailWords[] = {"نوشابه", "آب معدنی", "آبمیوه", "دوغ",  "دلستر", "ردبول", "انرژی زا", "قوطی",
                                    "بطری",   "چیپس",     "شکلات",  "سودا", "coke",  "soda",  "water",    "pepsi"};
const char *const kReasons[] = {"انصراف مشتری", "خطا در ثبت سفارش", "تاخیر در آماده‌سازی",
                                "عدم حضور مشتری"};
// These two strings are both the values kept in the dispositions map and the "action" values put
// in the request, so changing one changes what is sent.
const QString kReturn = QStringLiteral("return_to_inventory");
const QString kWaste = QStringLiteral("mark_as_waste");

// Wrapping is on by default here; a label that must stay on one line has to turn it off, as the
// dot between the two links does.
ThemedLabel *text(const QString &s, const QFont &f, ThemedLabel::ColorRole role = roles::onSurface) {
    auto *l = new ThemedLabel(s, f, std::move(role));
    l->setWordWrap(true);
    return l;
}

QColor green(const ThemeData &t) { return t.status.success; }

} // namespace

DispositionToggle::DispositionToggle(Kind kind, QWidget *parent)
    : AppSelectableChip(kind == Kind::returnToInventory ? QStringLiteral("بازگشت به انبار")
                                                        : QStringLiteral("ثبت ضایعات"),
                        false, parent),
      kind_(kind) {
    setIcon(kind == Kind::returnToInventory ? AppIcon::undo : AppIcon::deleteOutline);
    setFontSize(12.5);
    // The tone is a function of the theme and takes its colours from the same tints as the notice
    // box, with kind copied in so it does not depend on this object.
    setTone([kind](const ThemeData &t) {
        const ChipColors c = kind == Kind::returnToInventory ? successTint(t) : dangerTint(t);
        return ChipTone{c.background, c.border, c.foreground};
    });
    // Puts the wrapper in place from the start; until a real callback is set, its empty check
    // makes a tap do nothing.
    setOnPressed({});
}

void DispositionToggle::setOnPressed(std::function<void()> onPressed) {
    // The bool from the chip is dropped on purpose: whether a toggle looks chosen is set from the
    // dispositions map, not from the tap itself.
    setOnSelected([onPressed = std::move(onPressed)](bool) {
        if (onPressed) onPressed();
    });
}

// A word counts anywhere in the name, so "Pepsi Max" becomes "pepsi max" and matches "pepsi". An
// empty name matches nothing.
bool isLikelyRetailItem(const QString &name) {
    const QString lower = name.toLower();
    for (const char *w : kRetailWords)
        if (lower.contains(QString::fromUtf8(w))) return true;
    return false;
}

std::map<QString, QString> defaultDispositions(const Order &order) {
    std::map<QString, QString> out;
    // The || binds tighter than the ?:, so either test alone is enough for a return. In a
    // confirmed order every line starts as a return; in a preparing one "Pepsi" starts as a return
    // and "Kebab" as waste. Lines sharing an id share one entry, and the last one sets it.
    for (const OrderItem &item : order.items)
        out[item.id] = order.status == u"confirmed" || isLikelyRetailItem(item.name) ? kReturn : kWaste;
    return out;
}

Json dispositionEntries(const Order &order, const std::map<QString, QString> &d) {
    Json list = Json::array();
    for (const OrderItem &item : order.items) {
        // A line absent from the map is sent as a return, the same fallback the toggles use when
        // they redraw. Ids in the map that match no line are left out.
        const auto it = d.find(item.id);
        Json e = Json::object();
        e["order_item_id"] = item.id.toStdString();
        e["action"] = (it == d.end() ? kReturn : it->second).toStdString();
        list.push_back(e);
    }
    return list;
}

// deps and order are taken by value because the coroutine suspends while the sheet is open, and
// references to the caller's objects could dangle by then.
QCoro::Task<std::optional<bool>> showOrderCancelSheet(QWidget *context, OrdersPageDeps deps, Order order) {
    // Shared ownership lets the toggles, the two links and the submit handler work on one map
    // after the builder has returned.
    auto dispositions = std::make_shared<std::map<QString, QString>>(defaultDispositions(order));
    const auto builder = [deps, order, dispositions]() -> QWidget * {
        auto *body = new QWidget;
        auto *col = new QVBoxLayout(body);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(AppSpacing::md);
        // The same test that defaultDispositions makes, so the notice describes the choices the
        // lines start with. It does not change when the user picks others.
        const bool confirmed = order.status == u"confirmed";
        // Captures the flag by value, since the box, its icon and its text keep calling this long
        // after the builder has returned.
        const auto tint = [confirmed](const ThemeData &t) { return confirmed ? successTint(t) : dangerTint(t); };
        auto *notice = new OrderTintBox(tint);
        notice->setObjectName(QStringLiteral("cancel_notice"));
        auto *nl = new QHBoxLayout(notice);
        nl->setContentsMargins(AppSpacing::card());
        nl->setSpacing(AppSpacing::m);
        auto *noticeIcon = new AppIconView(confirmed ? AppIcon::inventory : AppIcon::deleteOutline, 20,
                                           [tint](const ThemeData &t) { return tint(t).foreground; });
        noticeIcon->setObjectName(QStringLiteral("cancel_notice_icon"));
        nl->addWidget(noticeIcon, 0, Qt::AlignTop);
        nl->addWidget(
            text(
                confirmed
                    ? QStringLiteral(
                          "تمام مواد اولیه به موجودی انبار بازگردانده می‌شوند.")
                    : QStringLiteral(
                          "غذاهای پخته شده ضایعات و کالاهای بسته‌بندی به انبار بازمی‌گردند."),
                AppTypography::font(12.5, 600), [tint](const ThemeData &t) { return tint(t).foreground; }),
            1);
        col->addWidget(notice);

        // Every toggle re-reads the dispositions when any of them changes.
        auto refreshers = std::make_shared<std::vector<std::function<void()>>>();
        const auto refreshAll = [refreshers] {
            for (auto &f : *refreshers)
                f();
        };
        // An order without lines skips this whole section and shows only the notice, the reason
        // and the buttons; its request then carries an empty array.
        if (!order.items.empty()) {
            // The count at one end, the two links at the other.
            auto *headHost = new QWidget;
            headHost->setObjectName(QStringLiteral("cancel_lines_head"));
            auto *head = new QHBoxLayout(headHost);
            head->setContentsMargins(0, 0, 0, 0);
            head->setSpacing(AppSpacing::xs);
            auto *count =
                text(QStringLiteral("اقلام سفارش (") + common::toPersianDigits(qint64(order.items.size())) + u')',
                     AppTypography::font(13, 700));
            head->addWidget(count, 1);
            auto *allReturn = new AppButton(QStringLiteral("همه بازگشت به انبار"), AppButtonType::text);
            allReturn->setObjectName(QStringLiteral("cancel_all_return"));
            auto *allWaste = new AppButton(QStringLiteral("همه ضایعات"), AppButtonType::dangerText);
            allWaste->setObjectName(QStringLiteral("cancel_all_waste"));
            for (auto *b : {allReturn, allWaste})
                b->setHeight(32);
            // Writes all lines first and redraws once at the end, so the toggles go straight to
            // the final state.
            const auto setAll = [dispositions, order, refreshAll](const QString &value) {
                for (const OrderItem &item : order.items)
                    (*dispositions)[item.id] = value;
                refreshAll();
            };
            allReturn->setOnPressed([setAll] { setAll(kReturn); });
            allWaste->setOnPressed([setAll] { setAll(kWaste); });
            head->addWidget(allReturn);
            // Between two words, not beside digits: the bullet cannot pass for a zero here.
            auto *dot = text(QStringLiteral("•"), AppTypography::font(12), roles::onSurfaceVariant);
            // One unwrapped line with the 32 px height of the two buttons keeps the dot level with
            // their words.
            dot->setWordWrap(false);
            dot->setFixedHeight(32);
            head->addWidget(dot);
            head->addWidget(allWaste);
            col->addWidget(headHost);
            int index = 0;
            for (const OrderItem &item : order.items) {
                auto *card = new AppCard(nullptr, QMargins(12, 10, 12, 10));
                // The names count from zero in line order: cancel_line_0, cancel_line_1 and so on.
                card->setObjectName(QStringLiteral("cancel_line_%1").arg(index++));
                auto *top = new QHBoxLayout;
                top->setSpacing(AppSpacing::sm);
                auto *quantity = new OrderTintChip(
                    common::toPersianDigits(item.quantity) + QStringLiteral("×"), AppIcon::none,
                    [](const ThemeData &t) {
                        return ChipColors{t.colors.primaryContainer, t.colors.primaryContainer, t.colors.primary};
                    },
                    true);
                quantity->setObjectName(QStringLiteral("line_quantity"));
                top->addWidget(quantity, 0, Qt::AlignTop);
                auto *names = new QVBoxLayout;
                names->addWidget(text(item.name, AppTypography::font(13, 700)));
                // Describes the kind of goods, not the chosen action: in a confirmed order a
                // cooked dish still reads as cooked while its toggle starts on return.
                const bool retail = isLikelyRetailItem(item.name);
                const ThemedLabel::ColorRole kindColor = [retail](const ThemeData &t) {
                    return retail ? green(t) : t.colors.onSurfaceVariant;
                };
                auto *kindRow = new QHBoxLayout;
                kindRow->setSpacing(AppSpacing::xs);
                auto *kindIcon = new AppIconView(retail ? AppIcon::localDrink : AppIcon::dinnerDining, 14, kindColor);
                kindIcon->setObjectName(QStringLiteral("line_kind_icon"));
                kindRow->addWidget(kindIcon);
                kindRow->addWidget(
                    text(retail ? QStringLiteral("کالای بسته‌بندی") : QStringLiteral("غذای پخته شده"),
                         AppTypography::font(11.5), kindColor),
                    1);
                names->addLayout(kindRow);
                top->addLayout(names, 1);
                card->contentLayout()->addLayout(top);
                auto *toggles = new QHBoxLayout;
                toggles->setSpacing(AppSpacing::sm);
                auto *back = new DispositionToggle(DispositionToggle::Kind::returnToInventory);
                back->setObjectName(QStringLiteral("line_return"));
                auto *waste = new DispositionToggle(DispositionToggle::Kind::waste);
                waste->setObjectName(QStringLiteral("line_waste"));
                // A copy, because item is a reference into the order that the builder holds, while
                // the handlers below live as long as their buttons.
                const QString id = item.id;
                back->setOnPressed([dispositions, id, refreshAll] {
                    (*dispositions)[id] = kReturn;
                    refreshAll();
                });
                waste->setOnPressed([dispositions, id, refreshAll] {
                    (*dispositions)[id] = kWaste;
                    refreshAll();
                });
                // The refresh list is shared and may outlive the toggles; a QPointer turns null
                // when its widget is destroyed, and the checks below then skip it.
                QPointer<DispositionToggle> b(back), w(waste);
                // Both toggles are set from one value, which is what makes them exclude each
                // other: choosing waste clears return in the same pass. The function must not
                // capture refreshAll, or the list would own itself and never be freed.
                refreshers->push_back([dispositions, id, b, w] {
                    const auto it = dispositions->find(id);
                    const QString v = it == dispositions->end() ? kReturn : it->second;
                    if (b) b->setSelected(v == kReturn);
                    if (w) w->setSelected(v == kWaste);
                });
                toggles->addWidget(back);
                toggles->addWidget(waste);
                toggles->addStretch();
                card->contentLayout()->addLayout(toggles);
                col->addWidget(card);
            }
            // The toggles are created unselected, so this first pass is what shows the defaults.
            refreshAll();
        }

        col->addWidget(text(QStringLiteral("دلیل لغو سفارش"), AppTypography::font(13, 700)));
        auto *reason = new AppTextField;
        reason->setObjectName(QStringLiteral("cancel_reason"));
        reason->setHint(QStringLiteral("دلیل لغو سفارش را وارد کنید (اختیاری)"));
        reason->setMaxLines(2);
        auto *chipHost = new QWidget;
        auto *chips = new FlowLayout(chipHost, AppSpacing::sm);
        // Shared with the text handler below, which needs every chip and runs after this function
        // has returned.
        auto chipList = std::make_shared<QList<AppSelectableChip *>>();
        for (const char *r : kReasons) {
            const QString label = QString::fromUtf8(r);
            auto *chip = new AppSelectableChip(label, false);
            chip->setObjectName(QStringLiteral("cancel_reason_chip"));
            // A tap edits only the field. If the field already holds exactly this label the tap
            // clears it, otherwise the label replaces whatever was typed.
            chip->setOnSelected([reason, label](bool) {
                reason->controller()->setText(reason->controller()->text() == label ? QString() : label);
            });
            chipList->append(chip);
            chips->addWidget(chip);
        }
        // Keeps the chips in step with typing as well as with taps. A chip is selected only while
        // the text equals its label exactly, so adding one letter deselects it. With reason as the
        // context object, the connection ends when the field is destroyed.
        QObject::connect(reason->controller(), &AppTextController::textChanged, reason, [chipList](const QString &t) {
            for (AppSelectableChip *c : *chipList)
                c->setSelected(c->label() == t);
        });
        auto *chipWrap = new QWidget;
        auto *cw = new QVBoxLayout(chipWrap);
        cw->setContentsMargins(0, 0, 0, 0);
        cw->addWidget(chipHost);
        col->addWidget(chipWrap);
        col->addWidget(reason);

        auto *footer = new QWidget;
        auto *fl = new QHBoxLayout(footer);
        fl->setContentsMargins(0, 0, 0, 0);
        auto *close = new AppButton(QStringLiteral("انصراف"), AppButtonType::text);
        close->setObjectName(QStringLiteral("cancel_sheet_close"));
        auto *submit = new AppButton(QStringLiteral("لغو سفارش"), AppButtonType::danger);
        submit->setObjectName(QStringLiteral("cancel_sheet_submit"));
        close->setFullWidth(true);
        submit->setFullWidth(true);
        fl->addWidget(close, 1);
        fl->addWidget(submit, 1);

        QiroBottomSheet::Params p;
        p.title = QStringLiteral("لغو سفارش ") + common::toPersianDigits(order.displayNumber());
        p.subtitle = QStringLiteral("تعیین وضعیت موجودی مواد اولیه و اقلام سفارش");
        p.body = body;
        p.footer = footer;
        auto *sheet = new QiroBottomSheet(std::move(p));
        sheet->setObjectName(QStringLiteral("order_cancel_sheet"));
        // Wired only now because the handlers need the sheet, which in turn needed the finished
        // body and footer.
        close->setOnPressed([sheet] { sheet->closeWith(std::nullopt); });
        submit->setOnPressed([=] {
            const QString typed = reason->controller()->text().trimmed();
            // The reason is optional for the user but not left blank in the request: empty text or
            // spaces alone give this standard wording.
            const QString why = typed.isEmpty() ? QStringLiteral("لغو توسط پرسنل") : typed;
            // Built before the request starts, so a toggle tapped while it runs does not alter
            // what is sent. After a failure the next press reads the map and the field again.
            const Json items = dispositionEntries(order, *dispositions);
            // Loading state and the disabled close button mark the time the request is running;
            // the error path below has to undo both.
            submit->setLoading(true);
            close->setEnabled(false);
            // The sheet may be gone by the time the request ends. The guard also covers submit and
            // close, which sit in its footer and are touched only while it exists.
            QPointer<QiroBottomSheet> self(sheet);
            common::spawnCallable(
                [=]() -> QCoro::Task<void> {
                    try {
                        // An error is thrown out of this await, so the line after it runs only
                        // when the cancellation went through.
                        co_await deps.list.cancelWith(order.id, why, QStringLiteral("custom"), items);
                        // The list and the detail show the order cancelled: no message of its own.
                        if (self) self->closeWith(QVariant(true));
                        co_return;
                    } catch (...) {
                        // The exception has to be read inside this handler, where
                        // current_exception still refers to it. With the sheet gone, no toast is
                        // shown.
                        if (self)
                            QiroToast::showError(QStringLiteral("خطا در لغو سفارش"), self,
                                                 userMessage(std::current_exception()));
                    }
                    if (self) {
                        // Only the failure path gets here, since success has already returned. The
                        // sheet stays open with its choices and reason kept, ready for another
                        // try.
                        submit->setLoading(false);
                        close->setEnabled(true);
                    }
                },
                QStringLiteral("order cancel sheet"));
        });
        return sheet;
    };
    const std::optional<QVariant> result = co_await QiroBottomSheet::show(context, builder);
    // Only a true value counts as cancelled; a close without a value gives none, so a caller never
    // receives false.
    if (!result || !result->toBool()) co_return std::nullopt;
    co_return true;
}

} // namespace qiro::app::orders
