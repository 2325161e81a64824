/*
 * Builds a sheet of tappable cards from the vendors' JSON and turns the tapped card into the
 * result of a coroutine. Each entry is first reduced to a name, an id and an owner flag; build()
 * makes one card from each and adds a last card for starting a new vendor. A tap pops the modal
 * route with the card's value, and show(), which is waiting for that route, passes it on as a
 * string.
 */
#include "features/auth/presentation/vendor_selection_sheet.h"

#include "common/json/lenient.h"
#include "core/theme/app_spacing.h"

#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "features/auth/domain/auth_session.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_modal_route.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/themed_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace lenient = qiro::common::json::lenient;

namespace qiro::app {

namespace {

// A 40 px square with a 24 px icon centred by the 8 px margins. Colours are read from the theme
// while painting, so a repaint picks up a changed theme.
class IconBox : public QWidget {
public:
    IconBox(AppIcon icon, bool primary, QWidget *parent) : QWidget(parent), icon_(icon), primary_(primary) {
        setFixedSize(40, 40);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto &t = AppTheme::of(this);
        QColor bg = t.colors.primary;
        bg.setAlphaF(primary_ ? 0.18 : 0.10);
        p.setPen(Qt::NoPen);
        p.setBrush(bg);
        p.drawRoundedRect(rect(), 12, 12);
        AppIcons::paint(p, icon_, QRectF(8, 8, 24, 24), t.colors.primary);
    }

private:
    AppIcon icon_;
    bool primary_;
};

// A pill whose text is fixed at construction, since its width is measured just once; the radius of
// 10 is half the height of 20.
class Badge : public QWidget {
public:
    Badge(const QString &text, QWidget *parent) : QWidget(parent), text_(text) {
        // The font must be set before the next line, which measures the text with it; the 16 extra
        // pixels leave 8 on each side.
        setFont(AppTypography::font(11, 600));
        setFixedSize(fontMetrics().horizontalAdvance(text_) + 16, 20);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto &t = AppTheme::of(this);
        QColor bg = t.colors.primary;
        bg.setAlphaF(0.14);
        p.setPen(Qt::NoPen);
        p.setBrush(bg);
        p.drawRoundedRect(rect(), 10, 10);
        p.setPen(t.colors.primary);
        p.drawText(rect(), Qt::AlignCenter, text_);
    }

private:
    QString text_;
};

// Makes one choice of the sheet. The result is copied into the tap handler, so the card does not
// depend on the vendor list after it is built.
AppCard *optionCard(const QString &title, const QString &badge, const QString &subtitle, AppIcon icon, bool primary,
                    std::optional<QString> result) {
    auto *card = new AppCard(nullptr, QMargins(14, 12, 14, 12));
    card->setTappable(true);
    card->setObjectName(primary ? QStringLiteral("createNewVendorCard") : QStringLiteral("vendorOptionCard"));
    if (primary) card->setBorderRole([](const ThemeData &t) { return withOpacity(t.colors.primary, 0.45); });
    auto *row = new QWidget(card);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(AppSpacing::md);
    h->addWidget(new IconBox(icon, primary, row));
    auto *texts = new QWidget(row);
    auto *v = new QVBoxLayout(texts);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(AppSpacing::xxs);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(AppSpacing::sm);
    auto *name = new ThemedLabel(
        title, AppTypography::font(15, 700),
        [primary](const ThemeData &t) { return primary ? t.colors.primary : t.colors.onSurface; }, texts);
    // The title takes the spare width and is shortened when it is too long, which leaves room for
    // the badge.
    name->setElide(true);
    titleRow->addWidget(name, 1);
    if (!badge.isEmpty()) titleRow->addWidget(new Badge(badge, texts));
    v->addLayout(titleRow);
    v->addWidget(new ThemedLabel(
        subtitle, AppTypography::font(12), [](const ThemeData &t) { return t.colors.onSurfaceVariant; }, texts));
    h->addWidget(texts, 1);
    card->setChild(row);
    QObject::connect(card, &AppCard::tapped, card, [card, result] {
        // The route is looked up at the tap because the card is not yet in one when it is made.
        // Outside a route, as when build() is used on its own, a tap does nothing.
        if (auto *route = QiroModalRoute::of(card))
            route->pop(result ? std::optional<QVariant>(*result) : std::nullopt);
    });
    return card;
}

} // namespace

// An empty name counts as missing and moves on to the next choice, so {"company_name": "", "name":
// "Cafe"} gives "Cafe". The id falls back only when "vendor_id" yields no text at all.
VendorEntry VendorEntry::fromJson(const common::json::Json &json) {
    VendorEntry e;
    auto name = lenient::textForm(json, "company_name");
    if (!name || name->isEmpty()) name = lenient::textForm(json, "name");
    e.name = name && !name->isEmpty() ? *name : QStringLiteral("مجموعه بدون نام");
    e.id = lenient::textForm(json, "vendor_id");
    if (!e.id) e.id = lenient::textForm(json, "id");
    const auto &owner = lenient::at(json, "is_owner");
    // The type is tested before the value is read, so a number or a string in this field counts as
    // not an owner.
    e.isOwner = owner.is_boolean() && owner.get<bool>();
    return e;
}

// Cards keep the order of the list and duplicates are not merged. An empty list still gives a
// usable sheet, with the new-vendor card alone.
QWidget *VendorSelectionBottomSheet::build(const std::vector<common::json::Json> &vendors) {
    QiroBottomSheet::Params params;
    params.title = QStringLiteral("انتخاب یا ایجاد مجموعه");
    params.subtitle = QStringLiteral("لطفاً مجموعه مورد نظر را برای ورود انتخاب کنید یا مجموعه جدید خود را بسازید.");
    for (const auto &json : vendors) {
        const VendorEntry e = VendorEntry::fromJson(json);
        params.children << optionCard(e.name, e.isOwner ? QStringLiteral("مالک") : QString(),
                                      e.isOwner ? QStringLiteral("ورود به عنوان مدیر و مالک مجموعه")
                                                : QStringLiteral("ورود به عنوان همکار در این مجموعه"),
                                      AppIcon::storefront, false, e.id);
    }
    params.children << optionCard(
        QStringLiteral("راه‌اندازی مجموعه جدید"), QStringLiteral("ثبتنام"),
        QStringLiteral("ثبت کسب‌وکار خودتان و ورود به مراحل شروع به کار"),
        AppIcon::business, true, kCreateNew);
    auto *sheet = new QiroBottomSheet(params);
    sheet->setObjectName(QStringLiteral("vendorSelectionSheet"));
    return sheet;
}

QCoro::Task<std::optional<QString>> VendorSelectionBottomSheet::show(QWidget *context,
                                                                     std::vector<common::json::Json> vendors) {
    // The builder holds its own copy of the list, so it can run at whatever moment the sheet asks
    // for its content.
    const auto builder = [vendors]() { return build(vendors); };
    const auto result = co_await QiroBottomSheet::show(context, builder);
    // A missing result and an invalid QVariant are treated alike, as no choice made.
    if (!result || !result->isValid()) co_return std::nullopt;
    // A vendor id and kCreateNew arrive as the same type, so the caller has to compare with
    // kCreateNew to tell them apart.
    co_return result->toString();
}

} // namespace qiro::app
