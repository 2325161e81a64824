#include "core/theme/app_spacing.h"
#include "features/bundles/presentation/bundles_pages.h"

#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/analytics/interaction_tracker.h"
#include "core/errors/app_error.h"
#include "core/errors/network_exception_mapper.h"
#include "core/networking/network_online_notifier.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/catalog/state/catalog_lists.h"
#include "shared/components/app_confirm_dialog.h"
#include "shared/components/app_images.h"
#include "shared/components/app_radio.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_switch.h"
#include "shared/components/app_text_field.h"
#include "shared/components/dietary_tag_views.h"
#include "shared/components/entity_metric_views.h"
#include "shared/components/forms/app_sequential_form.h"
#include "shared/components/forms/form_save_bar.h"
#include "shared/components/media/app_image_picker_sheet.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/scaffold/page_sections.h"
#include "shared/components/search_select.h"
#include "shared/components/unauthorized_page_view.h"
#include "shared/utils/clear_layout.h"
#include "shared/utils/flow_layout.h"
#include "shared/utils/money_formatter.h"
#include "shared/utils/percent_input_formatter.h"
#include "shared/utils/self_referring.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_skeleton.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/chip_row.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/paint_utils.h"
#include "shared/widgets/section_cards.h"
#include "shared/widgets/themed_label.h"

#include <QEasingCurve>
#include <QFile>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>
#include <map>
#include <optional>
#include <tuple>

namespace qiro::app {

namespace {

using catalog::Food;

ThemedLabel *formLabel(const QString &text, int size, int weight, ThemedLabel::ColorRole color = roles::onSurface) {
    auto *l = new ThemedLabel(text, AppTypography::font(size, weight), color);
    l->setWordWrap(true);
    return l;
}

QString bundleStrategyChipLabel(const QString &strategy) {
    if (strategy == QLatin1String("relative_amount")) return QStringLiteral("مبلغ تخفیف (تومان)");
    if (strategy == QLatin1String("fixed_price")) return QStringLiteral("قیمت مقطوع (تومان)");
    return QStringLiteral("درصد (٪)");
}

QString itemModeChipLabel(const QString &type) {
    if (type == QLatin1String("relative_percentage")) return QStringLiteral("درصد (٪)");
    if (type == QLatin1String("relative_amount")) return QStringLiteral("تخفیف (تومان)");
    if (type == QLatin1String("fixed_price")) return QStringLiteral("مقطوع (تومان)");
    if (type == QLatin1String("free")) return QStringLiteral("رایگان");
    return QStringLiteral("استاندارد");
}

// A bordered box of the form, in the card colours.
class FormSection : public QWidget {
public:
    explicit FormSection(QWidget *parent = nullptr) : QWidget(parent) {
        layout_ = new QVBoxLayout(this);
        layout_->setContentsMargins(AppSpacing::all(AppSpacing::md));
        layout_->setSpacing(AppSpacing::m);
    }
    QVBoxLayout *column() const { return layout_; }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        p.fillPath(path, t.colors.surfaceContainerLowest);
        p.setPen(QPen(withOpacity(t.colors.outlineVariant, 0.6), 1));
        p.drawPath(path);
    }

private:
    QVBoxLayout *layout_;
};

} // namespace

// ---------------------------------------------------------------- preview card

QString BundlePricePreviewCard::savingsPercentText(double percentage) {
    // The percentage and the line count are written in ASCII digits on this card.
    return QStringLiteral(" (") + QString::number(qint64(std::floor(percentage + 0.5))) + QStringLiteral("٪)");
}

namespace {

// A box of the preview drawn in the theme of the moment: its fill and border
// follow a switch of light and dark.
class PreviewBox : public QWidget {
public:
    enum class Look { card, plain, highlight, savings, row, chosen, added };
    PreviewBox(Look look, QMargins padding, QWidget *parent = nullptr) : QWidget(parent), look_(look) {
        layout_ = new QVBoxLayout(this);
        layout_->setContentsMargins(padding);
        layout_->setSpacing(AppSpacing::s);
    }
    QVBoxLayout *column() const { return layout_; }
    // A tappable box (the food selector's rows).
    void setOnTap(std::function<void()> onTap) {
        onTap_ = std::move(onTap);
        setCursor(onTap_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }

protected:
    // On the press: the list re-renders when the foods reload, and a row gone
    // before the release would lose the tap.
    void mousePressEvent(QMouseEvent *e) override {
        if (onTap_ && e->button() == Qt::LeftButton) {
            e->accept();
            const auto tap = onTap_;
            tap();
            return;
        }
        QWidget::mousePressEvent(e);
    }
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        Paint to = paintFor(look_, t);
        if (from_ && progress_ < 1.0) {
            const Paint from = paintFor(*from_, t);
            to.fill = blend(from.fill, to.fill, progress_);
            to.border = blend(from.border, to.border, progress_);
            to.width = from.width + (to.width - from.width) * progress_;
        }
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), to.radius, to.radius);
        p.fillPath(path, to.fill);
        if (to.border.alpha() > 0) {
            p.setPen(QPen(to.border, to.width));
            p.drawPath(path);
        }
    }

public:
    // A row whose look changed since the last render eases into the new one.
    void animateFrom(Look from, int ms) {
        if (from == look_) return;
        from_ = from;
        auto *anim = new QVariantAnimation(this);
        anim->setDuration(ms);
        anim->setStartValue(0.0);
        anim->setEndValue(1.0);
        anim->setEasingCurve(QEasingCurve::OutCubic);
        progress_ = 0.0;
        connect(anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            progress_ = v.toReal();
            update();
        });
        anim->start(QAbstractAnimation::DeleteWhenStopped);
    }
    Look look() const { return look_; }

private:
    struct Paint {
        QColor fill, border;
        qreal radius = 10;
        qreal width = 1;
    };
    static QColor blend(const QColor &a, const QColor &b, qreal t) {
        return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                                a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
    }
    static Paint paintFor(Look look, const ThemeData &t) {
        Paint out;
        switch (look) {
        case Look::card:
            out.fill = t.colors.surfaceContainerLow;
            out.border = withOpacity(t.colors.outlineVariant, 0.6);
            out.radius = 14;
            break;
        case Look::plain:
            out.fill = t.colors.surface;
            out.border = withOpacity(t.colors.outline, 0.5);
            break;
        case Look::highlight:
            out.fill = withOpacity(t.colors.primaryContainer, 0.3);
            out.border = withOpacity(t.colors.primary, 0.5);
            break;
        case Look::savings:
            out.fill = t.status.successSoft;
            out.border = Qt::transparent;
            break;
        case Look::row:
            out.fill = t.colors.surfaceContainerLowest;
            out.border = t.colors.outlineVariant;
            break;
        case Look::chosen:
            out.fill = withOpacity(t.colors.primary, 0.12);
            out.border = t.colors.primary;
            out.width = 1.5;
            break;
        case Look::added:
            out.fill = withOpacity(t.colors.surfaceContainerLowest, 0.5);
            out.border = withOpacity(t.colors.outlineVariant, 0.5);
            break;
        }
        return out;
    }

    Look look_;
    std::optional<Look> from_;
    qreal progress_ = 1.0;
    QVBoxLayout *layout_;
    std::function<void()> onTap_;
};

ThemedLabel::ColorRole savingsText() {
    return [](const ThemeData &t) { return t.status.onSuccessSoft; };
}

} // namespace

BundlePricePreviewCard::BundlePricePreviewCard(const BundleFigures &f, int itemCount, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("bundle_price_preview"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new PreviewBox(PreviewBox::Look::card, QMargins(12, 12, 12, 12));
    outer->addWidget(card);
    auto *col = card->column();
    col->setSpacing(AppSpacing::m);
    auto *head = new QHBoxLayout;
    head->setSpacing(AppSpacing::sm);
    head->addWidget(new AppIconView(AppIcon::receiptLong, 20, roles::primary));
    head->addWidget(formLabel(QStringLiteral("پیش‌نمایش قیمت و تخفیف"), 14, 700), 1);
    if (itemCount > 0) {
        auto *chip = AppStatusChip::success(QString::number(itemCount) + QStringLiteral(" قلم غذا"));
        chip->setObjectName(QStringLiteral("bundle_price_preview_count"));
        head->addWidget(chip);
    }
    col->addLayout(head);
    auto *blocks = new QHBoxLayout;
    blocks->setSpacing(AppSpacing::sm);
    const auto block = [](const QString &label, double amount, bool highlight, bool strike, const QString &name) {
        auto *box =
            new PreviewBox(highlight ? PreviewBox::Look::highlight : PreviewBox::Look::plain, QMargins(10, 8, 10, 8));
        box->setObjectName(name);
        box->column()->addWidget(formLabel(label, 11, 500, roles::onSurfaceVariant));
        auto *value = new ThemedLabel(
            MoneyFormatter::formatPriceWithCurrency(QVariant(amount)), AppTypography::figures(15, 800),
            highlight ? ThemedLabel::ColorRole(roles::primary) : ThemedLabel::ColorRole(roles::onSurfaceVariant));
        value->setObjectName(name + QStringLiteral("_value"));
        if (strike) {
            QFont font = value->font();
            font.setStrikeOut(true);
            value->setFont(font);
        }
        box->column()->addWidget(value);
        return box;
    };
    blocks->addWidget(block(QStringLiteral("مجموع قیمت پایه"), f.baselineSum, false,
                            f.savingsAmount > 0 && f.baselineSum > 0, QStringLiteral("bundle_price_baseline")),
                      1);
    // From the menu prices to the bundle's own, in reading order.
    blocks->addWidget(new AppIconView(AppIcon::chevronEnd, 18, roles::onSurfaceVariant), 0, Qt::AlignVCenter);
    blocks->addWidget(
        block(QStringLiteral("قیمت نهایی پکیج"), f.finalPrice, true, false, QStringLiteral("bundle_price_final")), 1);
    col->addLayout(blocks);
    if (f.savingsAmount > 0) {
        auto *strip = new PreviewBox(PreviewBox::Look::savings, QMargins(10, 6, 10, 6));
        strip->setObjectName(QStringLiteral("bundle_price_savings"));
        auto *row = new QHBoxLayout;
        row->setSpacing(AppSpacing::s);
        row->addWidget(new AppIconView(AppIcon::tag, 16, savingsText()));
        row->addWidget(formLabel(QStringLiteral("سود مشتری از خرید پکیج:"), 12, 600, savingsText()), 1);
        auto *amount = formLabel(MoneyFormatter::formatPriceWithCurrency(QVariant(f.savingsAmount)) +
                                     savingsPercentText(f.savingsPercentage),
                                 12, 700, savingsText());
        amount->setObjectName(QStringLiteral("bundle_price_savings_value"));
        row->addWidget(amount);
        strip->column()->addLayout(row);
        col->addWidget(strip);
    }
}

// ---------------------------------------------------------------- food selector

namespace {

// A chosen menu: its name and, while the step takes input, a mark that removes it.
class MenuChip : public QWidget {
public:
    MenuChip(const QString &name, std::function<void()> onRemove, QWidget *parent = nullptr) : QWidget(parent) {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(AppSpacing::md, AppSpacing::xs, AppSpacing::s, AppSpacing::xs);
        row->setSpacing(AppSpacing::xs);
        row->addWidget(new ThemedLabel(name, AppTypography::font(13, 600), roles::primary));
        remove_ = new AppIconButton(AppIcon::close, 14, 22, roles::primary);
        remove_->setObjectName(QStringLiteral("bundle_menu_chip_remove"));
        remove_->setTooltip(QStringLiteral("حذف"));
        remove_->setOnPressed(std::move(onRemove));
        row->addWidget(remove_);
        setFixedHeight(34);
    }
    void setRemovable(bool on) { remove_->setEnabled(on); }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        path.addRoundedRect(r, r.height() / 2, r.height() / 2);
        p.fillPath(path, withOpacity(t.colors.primary, 0.1));
        p.setPen(QPen(withOpacity(t.colors.primary, 0.5), 1));
        p.drawPath(path);
    }

private:
    AppIconButton *remove_;
};

struct FoodSelection {
    QString category = QStringLiteral("all");
    QString search;
    std::vector<Food> chosen;     // in the order chosen
    std::map<QString, int> looks; // each row's look at the last render, to ease a change
    bool has(const QString &id) const {
        return std::any_of(chosen.begin(), chosen.end(), [&](const Food &f) { return f.id == id; });
    }
};

// The small rounded chip with a down arrow that names a pricing mode and opens its choices.
class ModeChip : public QFrame {
public:
    ModeChip(const QString &label, bool enabled, std::function<void()> onTap) : onTap_(std::move(onTap)) {
        setObjectName(QStringLiteral("bundle_mode_chip"));
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(QStringLiteral("QFrame#bundle_mode_chip{background:rgba(94,187,157,0.12);"
                                     "border:1px solid rgba(94,187,157,0.55);border-radius:11px;}"));
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(AppSpacing::sm, AppSpacing::xxs, AppSpacing::s, AppSpacing::xxs);
        row->setSpacing(AppSpacing::xxs);
        auto *text = new ThemedLabel(label, AppTypography::font(11, 700), roles::primary);
        text->setWordWrap(false);
        row->addWidget(text);
        row->addWidget(new AppIconView(AppIcon::expandMore, 14, roles::primary));
        setEnabled(enabled);
        setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
        setAccessibleName(label);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton && isEnabled() && rect().contains(e->position().toPoint()) && onTap_) {
            const auto tap = onTap_;
            tap();
            return;
        }
        QFrame::mouseReleaseEvent(e);
    }
    void mousePressEvent(QMouseEvent *e) override { e->accept(); }

private:
    std::function<void()> onTap_;
};

// An item's passive pricing line: an icon and one line of text cut with an ellipsis.
QWidget *passiveLine(AppIcon icon, ThemedLabel::ColorRole color, const QString &text, int weight) {
    auto *line = new QWidget;
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(AppSpacing::s);
    row->addWidget(new AppIconView(icon, 16, color), 0, Qt::AlignVCenter);
    auto *label = new ThemedLabel(text, AppTypography::font(12, weight), color);
    label->setElide(true);
    row->addWidget(label, 1);
    return line;
}

// A food's picture from its own addresses, its venue's picture standing in without one.
AppFoodImage *foodPicture(const Food &food, int size, AppIcon placeholder) {
    FoodImageSource picture;
    picture.foodThumbnailUrl = food.thumbnailUrl;
    picture.foodImageUrl = food.imageUrl;
    picture.foodFallbackThumbnailUrl = food.fallbackThumbnailUrl;
    picture.foodFallbackImageUrl = food.fallbackImageUrl;
    picture.venueId = food.venueId.value_or(QString());
    auto *image = new AppFoodImage(picture, size, size, CornerRadii::all(10), placeholder);
    image->setObjectName(QStringLiteral("bundle_food_picture"));
    return image;
}

// The row's end mark: a filled accent circle with a white check when chosen, else an outlined grey one with a plus.
QWidget *pickMark(bool chosen) {
    auto *mark = new QFrame;
    mark->setObjectName(chosen ? QStringLiteral("bundle_food_mark_chosen") : QStringLiteral("bundle_food_mark_add"));
    mark->setFixedSize(30, 30);
    styleSheetFromTheme(mark, [chosen](const ThemeData &t) {
        return chosen ? QStringLiteral("QFrame{background:%1;border-radius:15px;}").arg(t.colors.primary.name())
                      : QStringLiteral("QFrame{background:transparent;border:1.5px solid %1;border-radius:15px;}")
                            .arg(withOpacity(t.colors.outline, 0.7).name(QColor::HexArgb));
    });
    auto *l = new QVBoxLayout(mark);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(new AppIconView(chosen ? AppIcon::check : AppIcon::add, 16,
                                 chosen ? AppIconView::ColorRole([](const ThemeData &t) { return t.colors.onPrimary; })
                                        : AppIconView::ColorRole(roles::onSurfaceVariant)),
                 0, Qt::AlignCenter);
    return mark;
}

QWidget *buildFoodSelector(std::shared_ptr<FoodSelection> sel, catalog::CatalogState *catalogState,
                           QStringList existingFoodIds) {
    auto *head = new QWidget;
    auto *headCol = new QVBoxLayout(head);
    headCol->setContentsMargins(0, 0, 0, AppSpacing::xs);
    headCol->setSpacing(AppSpacing::sm);
    auto *search = new AppTextField;
    search->setObjectName(QStringLiteral("bundle_food_search"));
    search->setHint(QStringLiteral("جستجوی نام غذا..."));
    search->setPrefixIcon(AppIcon::search);
    // The clear mark stands at the field's end while there is text.
    auto *clearSearch = new AppIconButton(AppIcon::close, 16, 28, roles::onSurfaceVariant);
    clearSearch->setObjectName(QStringLiteral("bundle_food_search_clear"));
    clearSearch->setTooltip(QStringLiteral("پاک کردن"));
    clearSearch->setOnPressed([search] { search->controller()->setText(QString()); });
    search->setSuffixWidget(clearSearch);
    clearSearch->setVisible(false);
    // The sheet lays the header's bottom out edge to edge: the field keeps the
    // title's and the list's side padding.
    auto *searchBox = new QHBoxLayout;
    searchBox->setContentsMargins(kSheetDefaultPadding.left(), 0, kSheetDefaultPadding.right(), 0);
    searchBox->addWidget(search);
    headCol->addLayout(searchBox);
    // Whole category names: the row scrolls sideways, starting in line with the field.
    auto *chipScroll = new ChipRow(QStringLiteral("bundle_food_categories"), kSheetDefaultPadding.left());
    QWidget *chipsBox = chipScroll->content();
    QHBoxLayout *chipRow = chipScroll->row();
    headCol->addWidget(chipScroll);
    auto *body = new QWidget;
    auto *list = new QVBoxLayout(body);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(AppSpacing::sm);
    auto *footer = new QWidget;
    auto *footerCol = new QVBoxLayout(footer);
    footerCol->setContentsMargins(0, 0, 0, 0);
    auto *confirm = new AppButton(QStringLiteral("یک یا چند غذا انتخاب کنید"));
    confirm->setObjectName(QStringLiteral("bundle_food_confirm"));
    confirm->setFullWidth(true);
    confirm->setEnabled(false);
    footerCol->addWidget(confirm);
    QiroBottomSheet::Params p;
    p.title = QStringLiteral("انتخاب غذا برای پکیج");
    p.subtitle = QStringLiteral("غذاهای مورد نظر خود را برای افزودن به پکیج انتخاب کنید.");
    // The number chosen so far, beside the title while there is one.
    auto *picked = new ThemedLabel(QString(), AppTypography::figures(11, 700),
                                   [](const ThemeData &t) { return t.colors.primary; });
    picked->setObjectName(QStringLiteral("bundle_food_selected_pill"));
    picked->setContentsMargins(AppSpacing::insets(AppSpacing::sm, AppSpacing::xxs));
    picked->setStyleSheet(QStringLiteral("QLabel#bundle_food_selected_pill{background:rgba(94,187,157,0.14);"
                                         "border-radius:10px;}"));
    picked->hide();
    p.trailing = picked;
    p.headerBottom = head;
    p.body = body;
    p.footer = footer;
    auto *sheet = new QiroBottomSheet(std::move(p));

    sheet->setLayoutDirection(Qt::RightToLeft);
    sheet->setObjectName(QStringLiteral("bundle_food_selector"));
    QPointer<QiroBottomSheet> guard(sheet);
    auto render = selfReferring(sheet);
    auto scheduled = std::make_shared<bool>(false);
    // Redraws once after the event that asked for it.
    auto later = [guard, render, scheduled] {
        if (!guard || *scheduled) return;
        *scheduled = true;
        QTimer::singleShot(0, guard, [render, scheduled] {
            *scheduled = false;
            (*render)();
        });
    };
    *render = [=] {
        if (!guard) return;
        const int n = int(sel->chosen.size());
        const QString count = common::toPersianDigits(QString::number(n));
        confirm->setText(n > 0 ? QStringLiteral("افزودن ") + count + QStringLiteral(" غذا به پکیج")
                               : QStringLiteral("یک یا چند غذا انتخاب کنید"));
        guard->setSubtitle(n > 0 ? count + QStringLiteral(" غذا برای افزودن انتخاب شده است")
                                 : QStringLiteral("غذاهای مورد نظر خود را برای افزودن به پکیج انتخاب کنید."));
        picked->setText(QStringLiteral("✓ ") + count + QStringLiteral(" انتخاب شده"));
        picked->setVisible(n > 0);
        confirm->setEnabled(n > 0);
        clearLayout(chipRow);
        const auto addChip = [&](const QString &id, const QString &name) {
            auto *chip = new AppSelectableChip(name, sel->category == id);
            chip->setObjectName(QStringLiteral("bundle_food_category_") + id);
            chip->setIcon(id == QLatin1String("all") ? AppIcon::menu : AppIcon::fastfood);
            chip->setOnSelected([=](bool on) {
                if (!on || sel->category == id) return;
                sel->category = id;
                // Another category starts at the top of its list.
                QWidget *w = body;
                while (w && !qobject_cast<QScrollArea *>(w))
                    w = w->parentWidget();
                if (auto *area = qobject_cast<QScrollArea *>(w)) area->verticalScrollBar()->setValue(0);
                QObject::connect(&catalogState->foods(id), &StateBase::changed, guard, later, Qt::UniqueConnection);
                later();
            });
            chipRow->addWidget(chip);
            chip->setMinimumWidth(chip->sizeHint().width());
        };
        addChip(QStringLiteral("all"), QStringLiteral("همه دسته‌ها"));
        if (const auto *cats = catalogState->categories().valueOrNull())
            for (const auto &c : cats->items)
                addChip(c.id, c.name);
        chipRow->addStretch(1);
        chipsBox->setMinimumWidth(chipsBox->sizeHint().width());
        clearLayout(list);
        catalog::FoodsListNotifier &foods = catalogState->foods(sel->category);
        foods.ensureLoaded();
        const auto *state = foods.valueOrNull();
        if (!state && foods.isLoading()) {
            // Six rows' worth of placeholders, shimmering together.
            auto *rows = new AppSkeletonGroup(nullptr, 1500);
            rows->setObjectName(QStringLiteral("bundle_food_skeleton"));
            auto *rowsCol = new QVBoxLayout(rows);
            rowsCol->setContentsMargins(0, 0, 0, 0);
            rowsCol->setSpacing(AppSpacing::sm);
            for (int i = 0; i < 6; ++i) {
                auto *bar = new AppSkeleton(-1, 68, SkeletonShape::roundedRectangle, std::nullopt, 0.08 * i);
                bar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
                rowsCol->addWidget(bar);
            }
            list->addWidget(rows);
            return;
        }
        if (!state) {
            list->addWidget(formLabel(QStringLiteral("خطا در بارگذاری غذاها: ") +
                                          (foods.error() ? userMessage(foods.error()) : QString()),
                                      13, 400, roles::error));
            return;
        }
        int shown = 0;
        for (const Food &f : state->items) {
            if (!sel->search.isEmpty() && !f.name.toLower().contains(sel->search) &&
                !(f.description && f.description->toLower().contains(sel->search)))
                continue;
            ++shown;
            const bool inBundle = existingFoodIds.contains(f.id);
            const bool chosen = sel->has(f.id);
            auto *row = new PreviewBox(inBundle ? PreviewBox::Look::added
                                       : chosen ? PreviewBox::Look::chosen
                                                : PreviewBox::Look::row,
                                       QMargins(10, 8, 10, 8));
            row->setObjectName(QStringLiteral("bundle_food_") + f.id);
            if (const auto before = sel->looks.find(f.id); before != sel->looks.end())
                row->animateFrom(PreviewBox::Look(before->second), 180);
            sel->looks[f.id] = int(row->look());
            auto *line = new QHBoxLayout;
            line->setSpacing(AppSpacing::m);
            AppFoodImage *picture = foodPicture(f, 50, AppIcon::restaurant);
            line->addWidget(picture, 0, Qt::AlignVCenter);
            auto *texts = new QVBoxLayout;
            auto *foodName = formLabel(f.name, 14, 700, inBundle ? roles::onSurfaceVariant : roles::onSurface);
            foodName->setWordWrap(false);
            foodName->setElide(true);
            texts->addWidget(foodName);
            bool ok = false;
            const double price = f.basePrice.toDouble(&ok);
            auto *priceLabel =
                formLabel(MoneyFormatter::formatPriceWithCurrency(QVariant(ok ? price : 0.0)), 12, 500, roles::primary);
            texts->addWidget(priceLabel);
            line->addLayout(texts, 1);
            if (inBundle) {
                // Already in the bundle: its picture and texts fade back.
                for (QWidget *faded : std::initializer_list<QWidget *>{picture, foodName, priceLabel}) {
                    auto *effect = new QGraphicsOpacityEffect(faded);
                    effect->setOpacity(0.6);
                    faded->setGraphicsEffect(effect);
                }
            }
            if (inBundle)
                line->addWidget(AppStatusChip::inactive(QStringLiteral("اضافه شده")));
            else
                line->addWidget(pickMark(chosen));
            row->column()->addLayout(line);
            if (!inBundle) {
                const Food food = f;
                row->setOnTap([=] {
                    if (sel->has(food.id))
                        std::erase_if(sel->chosen, [&](const Food &x) { return x.id == food.id; });
                    else
                        sel->chosen.push_back(food);
                    later();
                });
            }
            list->addWidget(row);
        }
        if (state->hasMore || state->isLoadingMore) {
            // The list's last row: a small spinner that asks for the next page once it is built.
            auto *more = new AppSpinner(20);
            more->setObjectName(QStringLiteral("bundle_food_more"));
            list->addWidget(more, 0, Qt::AlignHCenter);
            if (state->hasMore && !state->isLoadingMore)
                QTimer::singleShot(0, sheet, [=] {
                    if (!guard) return;
                    catalog::FoodsListNotifier &next = catalogState->foods(sel->category);
                    if (next.hasMore() && !next.isLoadingMore())
                        common::spawn(next.loadMore(), QStringLiteral("foods"));
                });
        } else if (shown == 0) {
            list->addWidget(new EmptyStateView(QStringLiteral("غذایی یافت نشد"),
                                               QStringLiteral("موردی با این مشخصات یافت نشد."), AppIcon::searchOff));
        }
        list->addStretch(1);
    };
    QObject::connect(search, &AppTextField::changed, sheet, [=](const QString &t) {
        sel->search = t.trimmed().toLower();
        clearSearch->setVisible(!sel->search.isEmpty());
        later();
    });
    QObject::connect(search->controller(), &AppTextController::textChanged, sheet, [=](const QString &t) {
        sel->search = t.trimmed().toLower();
        clearSearch->setVisible(!sel->search.isEmpty());
        later();
    });
    QObject::connect(&catalogState->categories(), &StateBase::changed, sheet, later);
    QObject::connect(&catalogState->foods(QStringLiteral("all")), &StateBase::changed, sheet, later);
    catalogState->categories().ensureLoaded();
    confirm->setOnPressed([=] {
        if (!sel->chosen.empty()) sheet->closeWith(QVariant(true));
    });
    (*render)();
    return sheet;
}

} // namespace

QCoro::Task<std::optional<std::vector<Food>>> BundleFoodSelectorSheet::show(QWidget *context, BundlesPageDeps deps,
                                                                            QStringList existingFoodIds) {
    auto sel = std::make_shared<FoodSelection>();
    catalog::CatalogState *catalogState = &deps.catalog;
    const std::function<QWidget *()> builder = [sel, catalogState, existingFoodIds] {
        return buildFoodSelector(sel, catalogState, existingFoodIds);
    };
    const std::optional<QVariant> result = co_await QiroBottomSheet::show(context, builder);
    if (!result || sel->chosen.empty()) co_return std::nullopt;
    co_return sel->chosen;
}

// ---------------------------------------------------------------- form

namespace {

// What stands in the form's place while a bundle loads: the five steps, each a
// header over a card in the rough shape of its inputs, pulsing together.
QWidget *bundleFormSkeleton() {
    auto *group = new AppSkeletonGroup;
    group->setObjectName(QStringLiteral("bundle_form_skeleton"));
    auto *col = new QVBoxLayout(group);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(AppSpacing::xxl);
    // Block heights of each step's card: gallery and three fields; a field; a
    // choice and its field; two item rows; the preview.
    const std::vector<std::vector<int>> blocks = {{120, 48, 48, 72}, {48}, {40, 48}, {56, 56}, {120}};
    for (int step = 0; step < int(blocks.size()); ++step) {
        const qreal phase = step * 0.1;
        auto *head = new QHBoxLayout;
        head->setSpacing(AppSpacing::sm);
        head->addWidget(new AppSkeleton(28, 28, SkeletonShape::circle, std::nullopt, phase));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(AppSpacing::s);
        texts->addWidget(new AppSkeleton(180 - step * 12, 14, SkeletonShape::roundedRectangle, std::nullopt, phase), 0,
                         Qt::AlignRight);
        texts->addWidget(new AppSkeleton(240 - step * 16, 10, SkeletonShape::roundedRectangle, std::nullopt, phase), 0,
                         Qt::AlignRight);
        head->addLayout(texts, 1);
        col->addLayout(head);
        auto *card = new AppCard(nullptr, QMargins(12, 12, 12, 12));
        card->contentLayout()->setSpacing(AppSpacing::md);
        for (int height : blocks[std::size_t(step)])
            card->contentLayout()->addWidget(
                new AppSkeleton(-1, height, SkeletonShape::roundedRectangle, std::nullopt, phase));
        col->addWidget(card);
    }
    col->addStretch(1);
    return group;
}

// The content of one step: a column inside the step's own box.
QVBoxLayout *stepColumn(QWidget *&content) {
    content = new QWidget;
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(AppSpacing::lg);
    return col;
}

// The form's widgets over its state. Text fields stay; the pricing, items,
// menus and preview parts are drawn again after a change of their shape.
class BundleFormView : public QObject {
public:
    BundleFormView(BundlesPageDeps deps, BundleFormState *state) : deps_(std::move(deps)), state_(state) {}

    QiroBottomSheet *build();

private:
    bool canEdit() const { return deps_.context.state().canManage(QStringLiteral("menus")); }
    bool inputsOn(int step) const { return canEdit() && !state_->isSaving && state_->isStepUnlocked(step); }
    QList<bool> stepsCompleted() const;
    void refresh();      // marks, locks, preview, save button: after every edit
    void redrawShapes(); // the parts whose widgets depend on the state's shape
    void scheduleRedraw();
    void drawMenus();
    void drawPricing();
    void drawItems();
    void drawPreview();
    void drawAdvanced();
    void drawGallery();
    QCoro::Task<void> pickImage();
    QCoro::Task<void> uploadAndAddImage(QByteArray bytes);
    BundleGalleryItem *galleryItem(quint64 key);
    void openStatistics();
    QCoro::Task<void> save();
    QCoro::Task<void> addFoods();
    QCoro::Task<void> confirmDelete();
    QCoro::Task<void> chooseStrategy();
    QCoro::Task<void> chooseItemMode(int index);
    QCoro::Task<void> chooseMenus();
    AppTextField *amountField(const QString &name, const QString &label, const QString &hint, const QString &text,
                              bool enabled, bool percent, std::function<void(const QString &)> onText);

    BundlesPageDeps deps_;
    BundleFormState *state_;
    QPointer<QiroBottomSheet> sheet_;
    AppSequentialForm *steps_ = nullptr;
    AppButton *menusPick_ = nullptr;
    QList<MenuChip *> menuChips_;
    AppSelectInputField *status_ = nullptr;
    AppTextField *name_ = nullptr, *badge_ = nullptr, *description_ = nullptr;
    ThemedLabel *counter_ = nullptr;
    QVBoxLayout *menusBox_ = nullptr, *pricingBox_ = nullptr, *itemsBox_ = nullptr, *previewBox_ = nullptr;
    QVBoxLayout *advancedBox_ = nullptr;
    std::optional<std::pair<BundleFigures, int>> shownPreview_;
    AppButton *addFood_ = nullptr;
    QList<AppButton *> saveButtons_;
    bool redrawPending_ = false;
    QWidget *gallery_ = nullptr;
    quint64 lastImageKey_ = 0;
    QWidget *statsBody_ = nullptr;
    EntityMetricView *stats_ = nullptr;
    AppDangerZoneSection *danger_ = nullptr;
    // The first page's header follows the typed name and the chosen status.
    QString shownTitle_, subtitle_, shownStatus_;
    QWidget *statusHolder_ = nullptr;
    QString headerTitle() const;
    void showStatusChip();
};

QString BundleFormView::headerTitle() const {
    if (!state_->name.isEmpty()) return state_->name;
    return state_->isEditing() ? QStringLiteral("ویرایش پکیج") : QStringLiteral("افزودن پکیج جدید");
}

void BundleFormView::showStatusChip() {
    if (!statusHolder_ || state_->availabilityStatus == shownStatus_) return;
    shownStatus_ = state_->availabilityStatus;
    QLayout *l = statusHolder_->layout();
    while (QLayoutItem *item = l->takeAt(0)) {
        if (QWidget *w = item->widget()) w->deleteLater();
        delete item;
    }
    AppStatusChip *chip = nullptr;
    if (shownStatus_ == QLatin1String("active"))
        chip = AppStatusChip::active();
    else if (shownStatus_ == QLatin1String("out_of_stock"))
        chip = AppStatusChip::warning(QStringLiteral("ناموجود"));
    else
        chip = AppStatusChip::inactive(QStringLiteral("غیرفعال"));
    chip->setObjectName(QStringLiteral("bundle_form_status_chip"));
    l->addWidget(chip);
}

AppTextField *BundleFormView::amountField(const QString &name, const QString &label, const QString &hint,
                                          const QString &text, bool enabled, bool percent,
                                          std::function<void(const QString &)> onText) {
    auto *field = new AppTextField;
    field->setObjectName(name);
    field->setLabel(label);
    field->setHint(hint);
    field->setKeyboardType(AppKeyboardType::number);
    field->setTextDirection(Qt::LeftToRight);
    field->setInputFont(AppTypography::figures(15));
    if (percent) {
        // A percentage is no amount: no grouping, and nothing above 100 gets in.
        field->setUseGrouping(false);
        field->setInputFormatters({std::make_shared<PercentInputFormatter>(100.0)});
    }
    field->controller()->setText(text);
    field->setEnabled(enabled);
    QPointer<AppTextField> guard(field);
    QObject::connect(field->controller(), &AppTextController::textChanged, field, [=](const QString &t) {
        onText(t);
        if (!guard) return;
        const std::optional<double> v = readTypedNumber(t);
        guard->setErrorText(percent && v && *v > 100
                                ? std::optional<QString>(QStringLiteral(
                                      "درصد تخفیف نمی‌تواند بیشتر از ۱۰۰ باشد"))
                                : std::nullopt);
    });
    return field;
}

QiroBottomSheet *BundleFormView::build() {
    const bool editing = state_->isEditing();
    // ---- screen 0: the five steps
    auto *essential = new QWidget;
    auto *col = new QVBoxLayout(essential);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    QWidget *content[5] = {};
    QVBoxLayout *s1 = stepColumn(content[0]);
    if (deps_.newGallery && deps_.showGallery) {
        gallery_ = deps_.newGallery();
        gallery_->setObjectName(QStringLiteral("bundle_form_gallery"));
        s1->addWidget(gallery_);
    }
    name_ = new AppTextField;
    name_->setObjectName(QStringLiteral("bundle_form_name"));
    name_->setLabel(QStringLiteral("نام پکیج *"));
    name_->setHint(QStringLiteral(
        "مثال: پکیج افطاری دونفره، پکیج اقتصادی برگر و سیب‌زمینی"));
    name_->controller()->setText(state_->name);
    s1->addWidget(name_);
    badge_ = new AppTextField;
    badge_->setObjectName(QStringLiteral("bundle_form_badge"));
    badge_->setLabel(QStringLiteral("برچسب ویژه (اختیاری)"));
    badge_->setHint(QStringLiteral("مثال: پیشنهاد سرآشپز، تخفیف ۳۰٪"));
    badge_->controller()->setText(state_->badgeText);
    status_ = new AppSelectInputField;
    status_->setObjectName(QStringLiteral("bundle_form_status"));
    status_->setLabel(QStringLiteral("وضعیت عرضه"));
    status_->setPlaceholder(QStringLiteral("انتخاب وضعیت عرضه پکیج"));
    status_->setSearchHint(QStringLiteral("جستجو..."));
    // Each status in its own colour: green, amber, red.
    using Tone = QColor (*)(const ThemeData &);
    const auto statusMark = [](AppIcon icon, Tone tone) -> std::function<QWidget *()> {
        return [icon, tone] { return new AppIconView(icon, 20, tone); };
    };
    status_->setItems(
        {{QStringLiteral("active"), QStringLiteral("موجود"), QStringLiteral("پکیج فعال و قابل سفارش است"),
          AppIcon::checkCircleOutline,
          statusMark(AppIcon::checkCircleOutline, [](const ThemeData &t) { return t.colors.primary; })},
         {QStringLiteral("out_of_stock"), QStringLiteral("ناموجود"), QStringLiteral("پکیج موقتاً تمام شده است"),
          AppIcon::minusCircle, statusMark(AppIcon::minusCircle, [](const ThemeData &t) { return t.status.warning; })},
         {QStringLiteral("unavailable"), QStringLiteral("غیرفعال"),
          QStringLiteral("پکیج در منو نمایش داده نمی‌شود"), AppIcon::close,
          statusMark(AppIcon::close, [](const ThemeData &t) { return t.status.danger; })}});
    status_->setValue(state_->availabilityStatus);
    status_->setOnChanged([this](const std::optional<QString> &v) {
        if (!v || !inputsOn(1)) return;
        state_->availabilityStatus = *v;
        refresh();
    });
    auto *badgeRow = new QHBoxLayout;
    badgeRow->setSpacing(AppSpacing::md);
    badgeRow->addWidget(badge_, 3);
    badgeRow->addWidget(status_, 2);
    s1->addLayout(badgeRow);
    description_ = new AppTextField;
    description_->setObjectName(QStringLiteral("bundle_form_description"));
    description_->setLabel(QStringLiteral("توضیحات پکیج"));
    description_->setHint(QStringLiteral("توضیحاتی درباره محتویات، مزایا و مناسبت این پکیج..."));
    description_->setMaxLines(3);
    description_->setMinLines(3);
    description_->controller()->setText(state_->description);
    s1->addWidget(description_);
    counter_ = formLabel(QString(), 12, 400, roles::onSurfaceVariant);
    counter_->setObjectName(QStringLiteral("bundle_form_description_counter"));
    counter_->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    s1->addWidget(counter_);

    menusBox_ = stepColumn(content[1]);
    menusBox_->setSpacing(AppSpacing::md);
    pricingBox_ = stepColumn(content[2]);
    pricingBox_->setSpacing(AppSpacing::m);
    addFood_ = new AppButton(QStringLiteral("افزودن غذا"), AppButtonType::secondary, AppIcon::add);
    addFood_->setObjectName(QStringLiteral("bundle_form_add_food"));
    addFood_->setOnPressed([this] { common::spawn(addFoods(), QStringLiteral("bundle foods")); });
    itemsBox_ = stepColumn(content[3]);
    itemsBox_->setSpacing(AppSpacing::m);
    QVBoxLayout *s5 = stepColumn(content[4]);
    s5->setSpacing(AppSpacing::md);
    auto *previewHost = new QWidget;
    previewBox_ = new QVBoxLayout(previewHost);
    previewBox_->setContentsMargins(0, 0, 0, 0);
    s5->addWidget(previewHost);
    auto *advancedButton = new AppButton(QStringLiteral("تنظیمات پیشرفته و برچسب‌ها"),
                                         AppButtonType::outline, AppIcon::settings);
    advancedButton->setObjectName(QStringLiteral("bundle_form_advanced"));
    advancedButton->setFullWidth(true);
    s5->addWidget(advancedButton);
    AppButton *statsButton = nullptr, *deleteButton = nullptr;
    if (editing) {
        statsButton =
            new AppButton(QStringLiteral("مشاهده آمار و کارایی عملکرد"), AppButtonType::outline, AppIcon::insights);
        statsButton->setObjectName(QStringLiteral("bundle_form_stats"));
        statsButton->setIconColorOverride([](const ThemeData &t) { return t.colors.primary; });
        statsButton->setFullWidth(true);
        s5->addWidget(statsButton);
        if (canEdit()) {
            danger_ = new AppDangerZoneSection(
                QStringLiteral("حذف پکیج"),
                QStringLiteral(
                    "با حذف این پکیج، تمامی اطلاعات و وابستگی‌های آن از منو حذف خواهد شد."),
                QStringLiteral("حذف پکیج"),
                [this] { common::spawn(confirmDelete(), QStringLiteral("bundle delete")); });
            danger_->setObjectName(QStringLiteral("bundle_form_danger"));
            deleteButton = danger_->button();
            deleteButton->setObjectName(QStringLiteral("bundle_form_delete"));
            s5->addWidget(danger_);
        }
    }
    // Numbered steps, each open once the ones before it are complete (all at once for a stored bundle).
    const QString titles[5][2] = {
        {QStringLiteral("اطلاعات پایه و شناسنامه پکیج"), QStringLiteral("تصویر، نام پکیج و مشخصات اولیه")},
        {QStringLiteral("منوها"),
         QStringLiteral(
             "انتخاب منوهایی که این پکیج در آن‌ها نمایش داده می‌شود")},
        {QStringLiteral("نحوه قیمت‌گذاری و تخفیف"),
         QStringLiteral("استراتژی قیمت کل یا اقلام مجزا")},
        {QStringLiteral("اقلام داخل پکیج"),
         QStringLiteral("انتخاب غذاها و قیمت‌گذاری هر قلم")},
        {QStringLiteral("پیش‌نمایش قیمت و تنظیمات نهایی"),
         QStringLiteral("بررسی مبالغ نهایی و دسترسی به تنظیمات تکمیلی")}};
    const QList<bool> done = stepsCompleted();
    QList<AppSequentialStep> steps;
    for (int i = 0; i < 5; ++i) {
        AppSequentialStep step;
        step.title = titles[i][0];
        step.subtitle = titles[i][1];
        step.stepNumber = i + 1;
        step.isCompleted = done[i];
        step.action = i == 3 ? addFood_ : nullptr;
        QWidget *body = content[i];
        body->setObjectName(QStringLiteral("bundle_form_step_") + QString::number(i + 1));
        step.builder = [body](bool, bool) { return body; };
        steps << step;
    }
    steps_ = new AppSequentialForm(steps, 24, editing);
    steps_->setObjectName(QStringLiteral("bundle_form_steps"));
    col->addWidget(steps_);
    col->addStretch(1);

    // ---- screen 1: advanced settings
    auto *advanced = new QWidget;
    advancedBox_ = new QVBoxLayout(advanced);
    advancedBox_->setContentsMargins(0, 0, 0, 0);
    advancedBox_->setSpacing(AppSpacing::xxl);

    const auto makeFooter = [this](const QString &name) {
        auto *box = new QWidget;
        auto *l = new QVBoxLayout(box);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(AppSpacing::xs);
        const QString label = !canEdit()            ? QStringLiteral("ذخیره پکیج")
                              : state_->isEditing() ? QStringLiteral("ذخیره تغییرات پکیج")
                                                    : QStringLiteral("ایجاد و ثبت پکیج");
        auto *save = new AppButton(label);
        save->setObjectName(name);
        save->setFullWidth(true);
        save->setOnPressed([this] { common::spawn(this->save(), QStringLiteral("bundle save")); });
        l->addWidget(save);
        if (!canEdit()) {
            auto *note = formLabel(QStringLiteral("شما دسترسی ویرایش ندارید"), 12, 400, roles::error);
            note->setAlignment(Qt::AlignCenter);
            l->addWidget(note);
        }
        saveButtons_ << save;
        return box;
    };

    QiroBottomSheet::Params p;
    QiroBottomSheetScreen s0;
    shownTitle_ = headerTitle();
    subtitle_ = editing ? QStringLiteral("ویرایش اطلاعات و اقلام") : QStringLiteral("ایجاد پکیج منو");
    s0.title = shownTitle_;
    s0.subtitle = subtitle_;
    s0.body = essential;
    s0.footer = makeFooter(QStringLiteral("bundle_form_save"));
    statusHolder_ = new QWidget;
    auto *holderLayout = new QHBoxLayout(statusHolder_);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    shownStatus_ = QStringLiteral("\n"); // none shown yet
    showStatusChip();
    s0.trailing = statusHolder_;
    QiroBottomSheetScreen sAdvanced;
    sAdvanced.title = QStringLiteral("تنظیمات پیشرفته");
    sAdvanced.subtitle = QStringLiteral("موجودی و شخصی‌سازی");
    sAdvanced.body = advanced;
    sAdvanced.footer = makeFooter(QStringLiteral("bundle_form_save_advanced"));
    p.screens = {s0, sAdvanced};
    if (editing) {
        QiroBottomSheetScreen stats;
        stats.title = QStringLiteral("آمار و کارایی پکیج");
        stats.subtitle = state_->name;
        auto *statsBody = new QWidget;
        statsBody->setObjectName(QStringLiteral("bundle_form_stats_screen"));
        auto *statsCol = new QVBoxLayout(statsBody);
        statsCol->setContentsMargins(0, 0, 0, 0);
        if (!deps_.metrics)
            statsCol->addWidget(new EmptyStateView(
                QStringLiteral("آماری ثبت نشده است"),
                QStringLiteral(
                    "آمار فروش این پکیج پس از اولین سفارش نمایش داده می‌شود."),
                AppIcon::analytics));
        statsBody_ = statsBody;
        stats.body = statsBody;
        stats.showFooter = false;
        p.screens.push_back(stats);
    }
    p.discardTitle = QStringLiteral("خروج بدون ذخیره");
    p.discardMessage =
        QStringLiteral("تغییرات شما ذخیره نخواهد شد مگر اینکه دکمه ثبت را بزنید. آیا از لغو تغییرات اطمینان دارید؟");
    QPointer<BundleFormState> st(state_);
    QPointer<QWidget> host(essential);
    p.onCloseRequested = [st, host]() -> QCoro::Task<bool> {
        if (!st || !st->isFormDirty()) co_return true;
        QWidget *context = host;
        const bool leave = co_await AppConfirmDialog::show(
            context, QStringLiteral("لغو تغییرات"),
            QStringLiteral(
                "تغییرات شما ذخیره نخواهد شد مگر اینکه دکمه ثبت را بزنید. آیا از لغو تغییرات اطمینان دارید؟"),
            QStringLiteral("خروج بدون ذخیره"), QStringLiteral("ادامه ویرایش"), true);
        co_return leave;
    };
    auto *sheet = new QiroBottomSheet(std::move(p));

    sheet->setLayoutDirection(Qt::RightToLeft);
    sheet->setObjectName(QStringLiteral("bundle_form_sheet"));
    sheet_ = sheet;
    state_->setParent(sheet);
    setParent(sheet);
    advancedButton->setOnPressed([sheet] { sheet->setCurrentScreenIndex(1); });
    if (statsButton) statsButton->setOnPressed([this] { openStatistics(); });

    const auto bindText = [this](AppTextField *field, QString BundleFormState::*member) {
        QObject::connect(field->controller(), &AppTextController::textChanged, field, [this, member](const QString &t) {
            state_->*member = t;
            refresh();
        });
    };
    bindText(name_, &BundleFormState::name);
    bindText(badge_, &BundleFormState::badgeText);
    bindText(description_, &BundleFormState::description);
    QObject::connect(state_, &BundleFormState::changed, this, [this] { scheduleRedraw(); });
    // The menus and tags may still be on their way when the form opens.
    QObject::connect(&deps_.catalog.menus(), &StateBase::changed, this, [this] { scheduleRedraw(); });
    QObject::connect(&deps_.catalog.dietaryTags(), &StateBase::changed, this, [this] { scheduleRedraw(); });
    redrawShapes();
    return sheet;
}

// The figures load the first time the statistics screen opens.
void BundleFormView::openStatistics() {
    if (!sheet_) return;
    if (!stats_ && deps_.metrics && statsBody_ && state_->bundleId()) {
        stats_ = new EntityMetricView(EntityMetricView::Kind::tab, *deps_.metrics, QStringLiteral("bundles"),
                                      *state_->bundleId());
        stats_->setObjectName(QStringLiteral("bundle_form_stats_view"));
        statsBody_->layout()->addWidget(stats_);
    }
    if (sheet_->shownScreen() != 2) sheet_->setCurrentScreenIndex(2);
}

BundleGalleryItem *BundleFormView::galleryItem(quint64 key) {
    for (BundleGalleryItem &g : state_->gallery)
        if (key != 0 && g.localKey == key) return &g;
    return nullptr;
}

void BundleFormView::drawGallery() {
    if (!gallery_) return;
    BundleGalleryParams p;
    p.items = state_->gallery;
    p.currentIndex = state_->currentImageIndex;
    p.mainIndex = state_->mainImageIndex;
    QPointer<BundleFormView> self(this);
    // Looking at another picture is always allowed; the rest only while the step takes input.
    p.onCurrentIndexChanged = [self](int i) {
        if (!self) return;
        self->state_->currentImageIndex = i;
        self->drawGallery();
    };
    if (inputsOn(1)) {
        p.onSetMain = [self](int i) {
            if (!self) return;
            self->state_->mainImageIndex = i;
            self->state_->touch();
        };
        p.onRemove = [self](int i) {
            if (self) self->state_->removeImage(i);
        };
        p.onAdd = [self] {
            if (self) common::spawn(self->pickImage(), QStringLiteral("bundle picture"));
        };
    }
    deps_.showGallery(gallery_, std::move(p));
}

QCoro::Task<void> BundleFormView::pickImage() {
    QPointer<BundleFormView> self(this);
    QWidget *context = sheet_;
    const std::optional<PickedImageFile> file = co_await AppImagePickerSheet::show(context, false);
    if (!self || !sheet_ || !file || file->path.isEmpty()) co_return;
    QFile source(file->path);
    if (!source.open(QIODevice::ReadOnly)) {
        QiroToast::showError(QStringLiteral("خطا در بارگذاری تصویر"), sheet_, QStringLiteral("آپلود تصویر انجام نشد."));
        co_return;
    }
    common::spawn(uploadAndAddImage(source.readAll()), QStringLiteral("bundle picture upload"));
}

// The picture shows at once with its progress; a failed upload takes it out again.
QCoro::Task<void> BundleFormView::uploadAndAddImage(QByteArray bytes) {
    QPointer<BundleFormView> self(this);
    const quint64 key = ++lastImageKey_;
    BundleGalleryItem added;
    added.bytes = bytes;
    added.uploading = true;
    added.progress = 0.1;
    added.localKey = key;
    state_->gallery.push_back(added);
    state_->currentImageIndex = int(state_->gallery.size()) - 1;
    state_->touch();
    const std::function<void(double)> progress = [self, key](double fraction) {
        if (!self) return;
        if (BundleGalleryItem *item = self->galleryItem(key)) {
            item->progress = fraction;
            self->drawGallery();
        }
    };
    const auto upload = deps_.uploadImage;
    std::exception_ptr failure;
    QString uploadId;
    try {
        if (!upload) throw AppError(AppErrorCode::badRequest, QStringLiteral("آپلود تصویر انجام نشد."));
        uploadId = co_await upload(bytes, progress);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !sheet_) co_return;
    if (failure) {
        for (int i = 0; i < int(state_->gallery.size()); ++i)
            if (state_->gallery[std::size_t(i)].localKey == key) {
                state_->removeImage(i);
                break;
            }
        QiroToast::showError(QStringLiteral("خطا در بارگذاری تصویر"), sheet_, QStringLiteral("آپلود تصویر انجام نشد."));
        co_return;
    }
    if (BundleGalleryItem *item = galleryItem(key)) {
        item->stagedUploadId = uploadId;
        item->uploading = false;
        item->progress = 1;
        state_->touch();
    }
}

void BundleFormView::scheduleRedraw() {
    if (redrawPending_) return;
    redrawPending_ = true;
    QPointer<BundleFormView> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        self->redrawPending_ = false;
        self->redrawShapes();
    });
}

void BundleFormView::redrawShapes() {
    drawGallery();
    drawMenus();
    drawPricing();
    drawItems();
    drawAdvanced();
    refresh();
}

QList<bool> BundleFormView::stepsCompleted() const {
    return {state_->isStep1Completed(), state_->isStep2Completed(), state_->isStep3Completed(),
            state_->isStep4Completed(), true};
}

void BundleFormView::refresh() {
    if (!sheet_) return;
    if (const QString title = headerTitle(); title != shownTitle_) {
        shownTitle_ = title;
        sheet_->renameScreen(0, title, subtitle_);
    }
    showStatusChip();
    steps_->setCompleted(stepsCompleted());
    const bool on1 = inputsOn(1);
    for (AppTextField *f : {name_, badge_, description_})
        f->setEnabled(on1);
    status_->setValue(state_->availabilityStatus);
    status_->setEnabled(on1);
    const bool on2 = inputsOn(2);
    if (menusPick_) menusPick_->setEnabled(on2);
    for (MenuChip *chip : menuChips_)
        chip->setRemovable(on2);
    counter_->setText(common::toPersianDigits(QString::number(state_->description.size())) + QStringLiteral("/۲۵۰"));
    addFood_->setVisible(canEdit() && !state_->isSaving);
    if (danger_) danger_->setBusy(state_->isSaving);
    drawPreview();
    const bool dirty = state_->isFormDirty();
    sheet_->setHasUnsavedChanges(dirty);
    for (AppButton *save : saveButtons_) {
        save->setEnabled(canEdit() && !state_->isSaving && dirty);
        save->setLoading(state_->isSaving);
    }
}

void BundleFormView::drawMenus() {
    clearLayout(menusBox_);
    menusPick_ = nullptr;
    menuChips_.clear();
    catalog::MenusListNotifier &menus = deps_.catalog.menus();
    menus.ensureLoaded();
    const auto *list = menus.valueOrNull();
    if (!list && menus.isLoading()) {
        auto *spinner = new AppSpinner(24);
        spinner->setObjectName(QStringLiteral("bundle_form_menus_loading"));
        menusBox_->addWidget(spinner, 0, Qt::AlignCenter);
    } else if (!list) {
        menusBox_->addWidget(formLabel(QStringLiteral("خطا در بارگذاری منوها"), 12, 400, roles::error));
    } else if (list->items.isEmpty()) {
        menusBox_->addWidget(formLabel(QStringLiteral("هیچ منویی یافت نشد"), 12, 400, roles::onSurfaceVariant));
    } else {
        auto *pick = new AppButton(QStringLiteral("انتخاب منو..."), AppButtonType::outline, AppIcon::addCircle);
        pick->setObjectName(QStringLiteral("bundle_form_menus"));
        pick->setEnabled(inputsOn(2));
        pick->setOnPressed([this] { common::spawn(chooseMenus(), QStringLiteral("bundle menus")); });
        menusBox_->addWidget(pick, 0, Qt::AlignLeft);
        menusPick_ = pick;
    }
    if (state_->menuIds.isEmpty()) return;
    auto *row = new FlowLayout(nullptr, AppSpacing::sm);
    for (const QString &id : state_->menuIds) {
        QString name;
        if (list)
            for (const auto &m : list->items)
                if (m.id == id) name = m.name;
        auto *chip = new MenuChip(name, [this, id] {
            if (!inputsOn(2)) return;
            state_->menuIds.removeAll(id);
            state_->touch();
        });
        chip->setObjectName(QStringLiteral("bundle_form_menu_") + id);
        chip->setRemovable(inputsOn(2));
        row->addWidget(chip);
        menuChips_ << chip;
    }
    menusBox_->addLayout(row);
}

QCoro::Task<void> BundleFormView::chooseMenus() {
    QPointer<BundleFormView> self(this);
    QList<SearchSelectItem> items;
    if (const auto *list = deps_.catalog.menus().valueOrNull())
        for (const auto &m : list->items)
            items.push_back({m.id, m.name});
    QWidget *context = sheet_;
    const QStringList current = state_->menuIds;
    const std::optional<QStringList> chosen = co_await SearchSelectDialog::showMulti(
        context, current, items, QStringLiteral("جستجوی منو..."), QStringLiteral("انتخاب منو"));
    if (!self || !chosen) co_return;
    state_->menuIds = *chosen;
    state_->touch();
}

void BundleFormView::drawPricing() {
    clearLayout(pricingBox_);
    const bool on = inputsOn(3);
    const QList<std::tuple<QString, QString, QString>> targets{
        {QStringLiteral("bundle_level"), QStringLiteral("تخفیف روی کل پکیج"),
         QStringLiteral("تخفیف درصدی، مبلغی یا قیمت مقطوع کل")},
        {QStringLiteral("item_level"), QStringLiteral("تخفیف روی اقلام مجزا"),
         QStringLiteral("تخفیف یا قیمت اختصاصی برای هر قلم")}};
    // Two rows, each with its radio: a tap on the row or the radio picks that target.
    for (const auto &[value, title, subtitle] : targets) {
        const QString v = value;
        const auto pick = [this, v] {
            if (!inputsOn(3)) return;
            state_->discountTarget = v;
            state_->touch();
        };
        auto *row = new PreviewBox(PreviewBox::Look::plain, QMargins(10, 6, 10, 6));
        row->setObjectName(QStringLiteral("bundle_form_target_") + value);
        row->setEnabled(on);
        if (on) row->setOnTap(pick);
        auto *line = new QHBoxLayout;
        line->setSpacing(AppSpacing::sm);
        auto *radio = new AppRadio(value, state_->discountTarget);
        radio->setObjectName(QStringLiteral("bundle_form_target_radio_") + value);
        radio->setEnabled(on);
        radio->setOnChanged([pick](const QString &) { pick(); });
        line->addWidget(radio, 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        texts->addWidget(formLabel(title, 13, 700));
        auto *sub = formLabel(subtitle, 11, 400, roles::onSurfaceVariant);
        sub->setWordWrap(false);
        sub->setElide(true);
        texts->addWidget(sub);
        line->addLayout(texts, 1);
        row->column()->addLayout(line);
        pricingBox_->addWidget(row);
    }
    auto *rule = new QFrame;
    rule->setFrameShape(QFrame::HLine);
    rule->setStyleSheet(QStringLiteral("color:rgba(128,128,128,0.25);"));
    pricingBox_->addWidget(rule);
    if (state_->discountTarget != QLatin1String("bundle_level")) {
        auto *note = new QHBoxLayout;
        note->setSpacing(AppSpacing::s);
        note->addWidget(new AppIconView(AppIcon::infoOutline, 18, roles::primary), 0, Qt::AlignTop);
        note->addWidget(
            formLabel(QStringLiteral("در این حالت، تخفیف یا قیمت هر غذا را در بخش اقلام زیر به صورت مجزا تعیین کنید."),
                      12, 400, roles::onSurfaceVariant),
            1);
        pricingBox_->addLayout(note);
        return;
    }
    auto *row = new QHBoxLayout;
    auto *mode = new ModeChip(bundleStrategyChipLabel(state_->pricingStrategy), on,
                              [this] { common::spawn(chooseStrategy(), QStringLiteral("bundle strategy")); });
    mode->setObjectName(QStringLiteral("bundle_form_strategy"));
    AppTextField *field = nullptr;
    const QString strategy = state_->pricingStrategy;
    if (strategy == QLatin1String("relative_percentage"))
        field = amountField(QStringLiteral("bundle_form_discount_percentage"), QStringLiteral("درصد تخفیف کل پکیج"),
                            QStringLiteral("۲۰"), state_->percentText, on, true, [this](const QString &t) {
                                state_->percentText = t;
                                refresh();
                            });
    else if (strategy == QLatin1String("relative_amount"))
        field = amountField(QStringLiteral("bundle_form_discount_amount"), QStringLiteral("مبلغ تخفیف کل پکیج (تومان)"),
                            QStringLiteral("۵۰٬۰۰۰"), state_->amountText, on, false, [this](const QString &t) {
                                state_->amountText = t;
                                refresh();
                            });
    else if (strategy == QLatin1String("fixed_price"))
        field = amountField(QStringLiteral("bundle_form_price"), QStringLiteral("قیمت نهایی مقطوع پکیج (تومان)"),
                            QStringLiteral("۱۹۰٬۰۰۰"), state_->priceText, on, false, [this](const QString &t) {
                                state_->priceText = t;
                                refresh();
                            });
    // The chip sits inside the field at its right-hand edge.
    if (field) {
        field->setPrefixWidget(mode);
        row->addWidget(field, 1);
    } else {
        row->addWidget(mode);
        row->addStretch(1);
    }
    pricingBox_->addLayout(row);
}

QCoro::Task<void> BundleFormView::chooseStrategy() {
    QPointer<BundleFormView> self(this);
    const QList<SearchSelectItem> items{{QStringLiteral("relative_percentage"), QStringLiteral("درصد تخفیف (%)"),
                                         QStringLiteral("کسر درصد مشخص از جمع قیمت غذاها")},
                                        {QStringLiteral("relative_amount"), QStringLiteral("مبلغ تخفیف (تومان)"),
                                         QStringLiteral("کسر مبلغ ثابت از جمع کل پکیج")},
                                        {QStringLiteral("fixed_price"), QStringLiteral("قیمت مقطوع کل (تومان)"),
                                         QStringLiteral("تعیین قیمت کل ثابت و مشخص برای پکیج")}};
    QWidget *context = sheet_;
    const std::optional<QString> current = state_->pricingStrategy;
    const std::optional<QString> chosen =
        co_await SearchSelectDialog::show(context, current, items, QStringLiteral("جستجوی نوع تخفیف..."),
                                          QStringLiteral("انتخاب نوع قیمت‌گذاری پکیج"));
    if (!self || !chosen || chosen->isEmpty()) co_return;
    state_->pricingStrategy = *chosen;
    state_->touch();
}

void BundleFormView::drawItems() {
    clearLayout(itemsBox_);
    const bool on = canEdit() && state_->isStepUnlocked(4) && !state_->isSaving;
    if (state_->items.empty()) {
        auto *frame = new PreviewBox(PreviewBox::Look::row, QMargins(16, 16, 16, 16));
        frame->setObjectName(QStringLiteral("bundle_form_no_items"));
        frame->column()->addWidget(new AppIconView(AppIcon::fastfood, 32, roles::onSurfaceVariant), 0,
                                   Qt::AlignHCenter);
        auto *text =
            formLabel(QStringLiteral("هنوز غذایی به این پکیج اضافه نشده است."), 13, 400, roles::onSurfaceVariant);
        text->setAlignment(Qt::AlignCenter);
        frame->column()->addWidget(text);
        if (on) {
            auto *first = new AppButton(QStringLiteral("انتخاب و افزودن اولین غذا"), AppButtonType::text);
            first->setObjectName(QStringLiteral("bundle_form_add_first_food"));
            first->setOnPressed([this] { common::spawn(addFoods(), QStringLiteral("bundle foods")); });
            frame->column()->addWidget(first, 0, Qt::AlignHCenter);
        }
        itemsBox_->addWidget(frame);
        return;
    }
    const bool itemLevel = state_->discountTarget == QLatin1String("item_level");
    for (int i = 0; i < int(state_->items.size()); ++i) {
        const BundleItemDraft &item = state_->items[i];
        auto *tile = new QWidget;
        tile->setObjectName(QStringLiteral("bundle_form_item_") + item.food.id);
        auto *tileCol = new QVBoxLayout(tile);
        tileCol->setContentsMargins(0, 0, 0, 0);
        auto *row = new QHBoxLayout;
        row->setSpacing(AppSpacing::m);
        row->addWidget(foodPicture(item.food, 52, AppIcon::fastfood), 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto *name = formLabel(item.food.name, 14, 700);
        name->setWordWrap(false);
        name->setElide(true);
        texts->addWidget(name);
        texts->addWidget(formLabel(QStringLiteral("قیمت پایه: ") +
                                       MoneyFormatter::formatPriceWithCurrency(QVariant(item.unitPrice())),
                                   12, 400, roles::onSurfaceVariant));
        row->addLayout(texts, 1);
        auto *minus = new AppIconButton(AppIcon::remove, 18, 32, roles::onSurface);
        minus->setObjectName(QStringLiteral("bundle_form_item_minus_") + item.food.id);
        minus->setEnabled(on && item.quantity >= 2);
        auto *quantity = new ThemedLabel(common::toPersianDigits(QString::number(item.quantity)),
                                         AppTypography::figures(14, 800), roles::onSurface);
        quantity->setObjectName(QStringLiteral("bundle_form_item_quantity_") + item.food.id);
        auto *plus = new AppIconButton(AppIcon::add, 18, 32, roles::onSurface);
        plus->setObjectName(QStringLiteral("bundle_form_item_plus_") + item.food.id);
        plus->setEnabled(on);
        auto *remove = new AppIconButton(AppIcon::deleteOutline, 18, 32, roles::error);
        remove->setObjectName(QStringLiteral("bundle_form_item_remove_") + item.food.id);
        remove->setEnabled(on);
        minus->setOnPressed([this, i] {
            if (i < int(state_->items.size()) && state_->items[i].quantity >= 2) --state_->items[i].quantity;
            state_->touch();
        });
        plus->setOnPressed([this, i] {
            if (i < int(state_->items.size())) ++state_->items[i].quantity;
            state_->touch();
        });
        remove->setOnPressed([this, i] {
            if (i < int(state_->items.size())) state_->items.erase(state_->items.begin() + i);
            state_->touch();
        });
        row->addWidget(minus);
        row->addWidget(quantity);
        row->addWidget(plus);
        row->addWidget(remove);
        tileCol->addLayout(row);
        if (itemLevel) {
            auto *pricing = new QHBoxLayout;
            auto *mode = new ModeChip(itemModeChipLabel(item.pricingType), on, [this, i] {
                common::spawn(chooseItemMode(i), QStringLiteral("bundle item mode"));
            });
            mode->setObjectName(QStringLiteral("bundle_form_item_mode_") + item.food.id);
            const QString id = item.food.id;
            // The line keeps the number as typed: an emptied field leaves no stored value behind.
            const auto setter = [this, i](QString BundleItemDraft::*text,
                                          std::optional<double> BundleItemDraft::*value) {
                return [this, i, text, value](const QString &t) {
                    if (i >= int(state_->items.size())) return;
                    state_->items[i].*text = t;
                    state_->items[i].*value = readTypedNumber(t);
                    refresh();
                };
            };
            QWidget *control = nullptr;
            if (item.pricingType == QLatin1String("relative_percentage"))
                control =
                    amountField(QStringLiteral("bundle_form_item_percentage_") + id, QStringLiteral("درصد تخفیف"),
                                QStringLiteral("۲۰"), item.discountPercentText, on, true,
                                setter(&BundleItemDraft::discountPercentText, &BundleItemDraft::discountPercentage));
            else if (item.pricingType == QLatin1String("relative_amount"))
                control = amountField(QStringLiteral("bundle_form_item_amount_") + id,
                                      QStringLiteral("مبلغ تخفیف قلم (تومان)"), QStringLiteral("۲۵٬۰۰۰"),
                                      item.discountAmountText, on, false,
                                      setter(&BundleItemDraft::discountAmountText, &BundleItemDraft::discountAmount));
            else if (item.pricingType == QLatin1String("fixed_price"))
                control = amountField(QStringLiteral("bundle_form_item_fixed_") + id,
                                      QStringLiteral("قیمت مقطوع قلم (تومان)"), QStringLiteral("۱۲۰٬۰۰۰"),
                                      item.fixedPriceText, on, false,
                                      setter(&BundleItemDraft::fixedPriceText, &BundleItemDraft::fixedPrice));
            else if (item.pricingType == QLatin1String("free"))
                control = passiveLine(AppIcon::tag, roles::primary,
                                      QStringLiteral("ارائه رایگان این قلم در پکیج (۰ تومان)"), 500);
            else
                control = passiveLine(AppIcon::storefront, roles::onSurfaceVariant,
                                      QStringLiteral("قیمت عادی منو (") +
                                          MoneyFormatter::formatPriceWithCurrency(QVariant(item.unitPrice())) +
                                          QStringLiteral(")"),
                                      400);
            // The mode chip at the right-hand edge: inside a field, else before the passive line.
            if (auto *field = qobject_cast<AppTextField *>(control)) {
                field->setPrefixWidget(mode);
            } else {
                pricing->addWidget(mode, 0, Qt::AlignVCenter);
            }
            pricing->addWidget(control, 1);
            tileCol->addLayout(pricing);
        }
        itemsBox_->addWidget(tile);
    }
}

QCoro::Task<void> BundleFormView::chooseItemMode(int index) {
    QPointer<BundleFormView> self(this);
    if (index >= int(state_->items.size())) co_return;
    const QList<SearchSelectItem> items{{QStringLiteral("standard"), QStringLiteral("قیمت استاندارد منو"),
                                         QStringLiteral("محاسبه بدون تخفیف مستقیم روی این غذا")},
                                        {QStringLiteral("relative_percentage"), QStringLiteral("تخفیف درصدی (%)"),
                                         QStringLiteral("اعمال درصد تخفیف روی این غذا")},
                                        {QStringLiteral("relative_amount"), QStringLiteral("مبلغ تخفیف ثابت (تومان)"),
                                         QStringLiteral("کسر مبلغ ثابت از قیمت غذا")},
                                        {QStringLiteral("fixed_price"), QStringLiteral("قیمت مقطوع قلم (تومان)"),
                                         QStringLiteral("تعیین مبلغ خالص این غذا در پکیج")},
                                        {QStringLiteral("free"), QStringLiteral("هدیه رایگان (۱۰۰٪ تخفیف)"),
                                         QStringLiteral("ارائه رایگان این آیتم در پکیج")}};
    QWidget *context = sheet_;
    const std::optional<QString> current = state_->items[index].pricingType;
    const QString title =
        QStringLiteral("انتخاب نحوه قیمت‌گذاری برای ") + state_->items[index].food.name;
    const std::optional<QString> chosen =
        co_await SearchSelectDialog::show(context, current, items, QStringLiteral("جستجوی نحوه محاسبه..."), title);
    if (!self || !chosen || chosen->isEmpty() || index >= int(state_->items.size())) co_return;
    state_->items[index].pricingType = *chosen;
    state_->touch();
}

void BundleFormView::drawPreview() {
    const BundleFigures figures = state_->previewFigures();
    const std::pair<BundleFigures, int> now{figures, int(state_->items.size())};
    // A new card on every letter typed laid the whole sheet out again per key press.
    if (shownPreview_ == now && previewBox_->count() > 0) return;
    shownPreview_ = now;
    clearLayout(previewBox_);
    previewBox_->addWidget(new BundlePricePreviewCard(figures, int(state_->items.size())));
}

void BundleFormView::drawAdvanced() {
    clearLayout(advancedBox_);
    const bool on = canEdit() && !state_->isSaving;
    const auto section = [this](const QString &title, const QString &caption) {
        advancedBox_->addWidget(formLabel(title, 14, 700));
        advancedBox_->addWidget(formLabel(caption, 11, 400, roles::onSurfaceVariant));
        auto *box = new FormSection;
        advancedBox_->addWidget(box);
        return box->column();
    };
    QVBoxLayout *switches = section(QStringLiteral("رفتار و نحوه عرضه پکیج"), QStringLiteral("تنظیمات موجودی و نمایش"));
    const QList<std::tuple<QString, QString, QString, AppIcon, bool BundleFormState::*>> rows{
        {QStringLiteral("auto_resolve_stock"), QStringLiteral("محاسبه هوشمند موجودی"),
         QStringLiteral("ناموجودی خودکار با اتمام هر قلم"), AppIcon::inventory, &BundleFormState::autoResolveStock},
        {QStringLiteral("featured"), QStringLiteral("پکیج ویژه (Featured)"), QStringLiteral("نمایش ویژه با نشان ستاره"),
         AppIcon::star, &BundleFormState::isFeatured},
        {QStringLiteral("customizable"), QStringLiteral("امکان شخصی‌سازی توسط مشتری"),
         QStringLiteral("امکان تغییر گزینه‌ها توسط مشتری"), AppIcon::settingsTune,
         &BundleFormState::isCustomizable}};
    bool first = true;
    for (const auto &[key, title, line, icon, member] : rows) {
        if (!first) {
            auto *rule = new QFrame;
            rule->setFrameShape(QFrame::HLine);
            rule->setStyleSheet(QStringLiteral("color:rgba(128,128,128,0.25);"));
            switches->addWidget(rule);
        }
        first = false;
        auto *tile = new AppSwitchListTile(title, state_->*member);
        tile->setObjectName(QStringLiteral("bundle_form_switch_row_") + key);
        tile->setSubtitle(line);
        tile->setLeading(icon);
        tile->setContentPadding(QMargins(4, 4, 4, 4));
        tile->setEnabled(on);
        AppSwitch *toggle = tile->switchControl();
        toggle->setObjectName(QStringLiteral("bundle_form_switch_") + key);
        const auto m = member;
        tile->setOnChanged([this, m, tile](bool v) {
            if (!canEdit() || state_->isSaving) return;
            state_->*m = v;
            tile->setValue(v);
            refresh();
        });
        switches->addWidget(tile);
    }
    QVBoxLayout *tags = section(QStringLiteral("برچسب‌های رژیمی و نشان‌ها"),
                                QStringLiteral("برچسب‌های ترکیبات غذایی"));
    catalog::DietaryTagsListNotifier &list = deps_.catalog.dietaryTags();
    list.ensureLoaded();
    const auto *all = list.valueOrNull();
    if (!all || all->items.isEmpty()) {
        tags->addWidget(
            formLabel(QStringLiteral("هیچ برچسب رژیمی در سیستم تعریف نشده است."), 12, 400, roles::onSurfaceVariant));
    } else {
        auto *row = new FlowLayout(nullptr, AppSpacing::sm);
        for (const catalog::DietaryTag &tag : all->items) {
            DietaryTagData data;
            data.name = tag.name;
            data.colorText = tag.color.value_or(QString());
            const bool selected = std::any_of(state_->selectedDietaryTags.begin(), state_->selectedDietaryTags.end(),
                                              [&](const catalog::DietaryTag &t) { return t.id == tag.id; });
            auto *pill = new DietaryTagPill(data, selected, true, on);
            pill->setObjectName(QStringLiteral("bundle_form_tag_") + tag.id);
            QObject::connect(pill, &DietaryTagPill::tapped, pill, [this, tag] {
                if (!canEdit() || state_->isSaving) return;
                auto &chosen = state_->selectedDietaryTags;
                const auto before = chosen.size();
                std::erase_if(chosen, [&](const catalog::DietaryTag &t) { return t.id == tag.id; });
                if (chosen.size() == before) chosen.push_back(tag);
                state_->touch();
            });
            row->addWidget(pill);
        }
        tags->addLayout(row);
    }
    advancedBox_->addStretch(1);
}

QCoro::Task<void> BundleFormView::addFoods() {
    QPointer<BundleFormView> self(this);
    QStringList existing;
    for (const BundleItemDraft &i : state_->items)
        existing << i.food.id;
    QWidget *context = sheet_;
    BundlesPageDeps deps = deps_;
    const std::optional<std::vector<Food>> chosen = co_await BundleFoodSelectorSheet::show(context, deps, existing);
    if (!self || !chosen || chosen->empty()) co_return;
    state_->addFoods(*chosen);
}

QCoro::Task<void> BundleFormView::save() {
    QPointer<BundleFormView> self(this);
    QPointer<QiroBottomSheet> sheet(sheet_);
    const std::optional<double> percent = readTypedNumber(state_->percentText);
    bool invalid = state_->name.trimmed().isEmpty();
    name_->setErrorText(invalid ? std::optional<QString>(QStringLiteral("نام پکیج اجباری است")) : std::nullopt);
    if (state_->discountTarget == QLatin1String("bundle_level") &&
        state_->pricingStrategy == QLatin1String("relative_percentage") && percent && *percent > 100)
        invalid = true;
    if (state_->discountTarget == QLatin1String("item_level"))
        for (const BundleItemDraft &i : state_->items)
            if (i.pricingType == QLatin1String("relative_percentage") && readTypedNumber(i.discountPercentText) &&
                *readTypedNumber(i.discountPercentText) > 100)
                invalid = true;
    if (invalid) {
        sheet_->setCurrentScreenIndex(0);
        QiroToast::showError(QStringLiteral("خطا در اعتبارسنجی"), sheet_,
                             QStringLiteral("لطفاً فیلدهای اجباری را تکمیل فرمایید."));
        co_return;
    }
    if (state_->items.empty()) {
        sheet_->setCurrentScreenIndex(0);
        QiroToast::showError(QStringLiteral("اقلام پکیج خالی است"), sheet_,
                             QStringLiteral("حداقل یک غذا به پکیج اضافه کنید."));
        co_return;
    }
    state_->isSaving = true;
    refresh();
    const Json body = state_->body(deps_.context.state().selectedVenueId);
    BundleMutations &mutations = deps_.mutations;
    const std::optional<QString> id = state_->bundleId();
    std::exception_ptr failure;
    try {
        if (id)
            co_await mutations.updateBundle(*id, body);
        else
            co_await mutations.createBundle(body);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !sheet) co_return;
    state_->isSaving = false;
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const AppError &e) {
            // The cloud's word about the name shows under it.
            if (const auto nameError = e.errors()[QStringLiteral("name")]) name_->setErrorText(nameError);
        } catch (...) {
        }
        QiroToast::showError(QStringLiteral("خطا در ذخیره‌سازی"), sheet_,
                             QStringLiteral("خطا: ") + userMessage(failure));
        refresh();
        co_return;
    }
    if (deps_.tracker)
        deps_.tracker->trackAction(id ? QStringLiteral("update") : QStringLiteral("create"),
                                   id.value_or(QStringLiteral("new")), QStringLiteral("bundle"));
    // The toast stays on the page under the sheet, which outlives it.
    QWidget *page = sheet_->parentWidget() ? sheet_->window() : sheet_.data();
    const QString name = state_->name.trimmed();
    if (id)
        FormSaveBar::saved(page, QStringLiteral("تغییرات پکیج «%1» با موفقیت ذخیره شد.").arg(name));
    else
        FormSaveBar::saved(page, QStringLiteral("پکیج «%1» با موفقیت ایجاد شد.").arg(name),
                           QStringLiteral("پکیج ایجاد شد"));
    sheet_->closeWith(QVariant(true));
}

QCoro::Task<void> BundleFormView::confirmDelete() {
    QPointer<BundleFormView> self(this);
    QWidget *context = sheet_;
    const QString message = QStringLiteral("آیا از حذف پکیج \"") + state_->name +
                            QStringLiteral("\" اطمینان دارید؟ این عملیات غیرقابل بازگشت است.");
    const bool ok = co_await AppConfirmDialog::show(context, QStringLiteral("حذف پکیج"), message,
                                                    QStringLiteral("حذف پکیج"), QStringLiteral("انصراف"), true);
    if (!self || !ok || !state_->bundleId()) co_return;
    const QString name = state_->name.trimmed();
    // The undo toast belongs to the page under the sheet, which outlives it.
    QWidget *page = sheet_->parentWidget() ? sheet_->window() : sheet_.data();
    deps_.mutations.deleteBundleWithUndo(name.isEmpty() ? std::nullopt : std::optional<QString>(name), page,
                                         *state_->bundleId());
    sheet_->closeWith(QVariant(true));
}

} // namespace

QCoro::Task<std::optional<bool>> BundleFormPage::show(QWidget *context, BundlesPageDeps deps,
                                                      std::optional<QString> bundleId) {
    QPointer<QWidget> ctx(context);
    if (!deps.context.state().canView(QStringLiteral("menus"))) {
        const std::function<QWidget *()> denied = [] {
            QiroBottomSheet::Params p;
            p.title = QStringLiteral("پکیج‌ها");
            p.body = new UnauthorizedPageView(QStringLiteral("پکیج‌ها"));
            auto *sheet = new QiroBottomSheet(std::move(p));
            sheet->setLayoutDirection(Qt::RightToLeft);
            return sheet;
        };
        co_await QiroBottomSheet::show(context, denied);
        co_return std::nullopt;
    }
    if (deps.tracker)
        deps.tracker->trackView(bundleId.value_or(QStringLiteral("new")), QStringLiteral("catalog_bundle_form"));
    auto *state = new BundleFormState(bundleId);
    QPointer<BundleFormState> alive(state);
    // A stored bundle is loaded before the form opens: a form without its record cannot be saved.
    // Meanwhile a placeholder sheet stands where the form will be; closing it gives up.
    while (bundleId) {
        BundlesRepository &repository = deps.mutations.repository();
        const BundlesApi::OnFresh onFresh = [alive](const ApiResponse<Bundle> &fresh) {
            // A newer copy replaces the form's only while the user has changed nothing.
            if (alive && !alive->isFormDirty()) alive->populate(fresh.data);
        };
        auto placeholder = std::make_shared<QPointer<QiroBottomSheet>>();
        auto placeholderGone = std::make_shared<bool>(false);
        const std::function<QWidget *()> loadingSheet = [placeholder] {
            QiroBottomSheet::Params p;
            p.title = QStringLiteral("ویرایش پکیج");
            p.subtitle = QStringLiteral("در حال دریافت اطلاعات...");
            p.trailing = new AppSkeleton(64, 28, SkeletonShape::pill);
            p.body = bundleFormSkeleton();
            auto *bar = new AppSkeleton(-1, 48);
            bar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            p.footer = bar;
            auto *sheet = new QiroBottomSheet(std::move(p));
            sheet->setLayoutDirection(Qt::RightToLeft);
            sheet->setObjectName(QStringLiteral("bundle_form_loading"));
            *placeholder = sheet;
            return sheet;
        };
        state->isLoading = true;
        common::spawnCallable(
            [ctx, loadingSheet, placeholderGone]() -> QCoro::Task<void> {
                QWidget *context = ctx;
                if (context) co_await QiroBottomSheet::show(context, loadingSheet);
                *placeholderGone = true;
            },
            QStringLiteral("bundle form placeholder"));
        std::exception_ptr failure;
        try {
            const ApiResponse<Bundle> answer = co_await repository.getBundle(*bundleId, onFresh);
            if (alive) alive->populate(answer.data);
        } catch (...) {
            failure = std::current_exception();
        }
        const bool gaveUp = *placeholderGone;
        if (QiroBottomSheet *sheet = *placeholder) {
            *placeholder = nullptr;
            sheet->closeWith(std::nullopt);
        }
        if (alive) alive->isLoading = false;
        if (!ctx || !alive || gaveUp) {
            delete alive.data();
            co_return std::nullopt;
        }
        if (!failure) break;
        QiroToast::showError(QStringLiteral("خطا در بارگذاری"), ctx,
                             QStringLiteral("امکان دریافت مشخصات پکیج وجود ندارد."));
        const QString text = userMessage(failure);
        alive->loadError = text;
        // Offline, the offline view; it turns into the error view with its retry once the connection returns.
        IsOfflineState *offline = deps.offline;
        std::optional<QVariant> again;
        for (;;) {
            const bool isOffline = offline && offline->value();
            const std::function<QWidget *()> errorSheet = [text, offline, isOffline] {
                auto *body = new QWidget;
                auto *col = new QVBoxLayout(body);
                QiroBottomSheet::Params p;
                p.title = isOffline ? QStringLiteral("آفلاین") : QStringLiteral("خطا");
                p.body = body;
                auto *sheet = new QiroBottomSheet(std::move(p));
                sheet->setLayoutDirection(Qt::RightToLeft);
                if (isOffline) {
                    sheet->setObjectName(QStringLiteral("bundle_form_offline"));
                    col->addWidget(new AppOfflineIndicator(
                        [sheet] { sheet->closeWith(QVariant(true)); }, QStringLiteral("عدم اتصال به اینترنت"),
                        QStringLiteral("لطفاً اتصال اینترنت خود را بررسی کنید و دوباره تلاش کنید.")));
                    QObject::connect(offline, &StateBase::changed, sheet, [sheet, offline] {
                        if (!offline->value()) sheet->closeWith(QVariant(QStringLiteral("online")));
                    });
                    return sheet;
                }
                sheet->setObjectName(QStringLiteral("bundle_form_error"));
                col->addWidget(new ErrorBanner(text));
                col->addSpacing(16);
                auto *retry = new AppButton(QStringLiteral("تلاش مجدد"));
                retry->setObjectName(QStringLiteral("bundle_form_retry"));
                retry->setOnPressed([sheet] { sheet->closeWith(QVariant(true)); });
                col->addWidget(retry);
                return sheet;
            };
            again = co_await QiroBottomSheet::show(context, errorSheet);
            if (!ctx || !again || again->toString() != QLatin1String("online")) break;
        }
        if (!ctx || !again) {
            delete alive.data();
            co_return std::nullopt;
        }
        if (alive) alive->loadError.reset();
    }
    deps.catalog.menus().ensureLoaded();
    deps.catalog.dietaryTags().ensureLoaded();
    const std::function<QWidget *()> builder = [deps, alive]() -> QWidget * {
        auto *view = new BundleFormView(deps, alive.data());
        return view->build();
    };
    QiroBottomSheetShowOptions options;
    options.isFullScreen = true;
    const std::optional<QVariant> result = co_await QiroBottomSheet::show(context, builder, options);
    if (result && result->toBool()) co_return true;
    co_return std::nullopt;
}

} // namespace qiro::app
