// The food form's advanced screen: one tile for each further screen.

#include "features/foods/presentation/food_form_builder.h"

namespace qiro::app {

// Builds the column of tappable tiles that lead to the form's further screens and keeps it on the
// builder. deps.sections and editing decide which tiles exist, so they must be set before this
// runs. No tap handler is attached and no chip is made here: each tile's card and chip slot are
// stored so that later code can do both.
void FoodFormBuilder::buildAdvanced() {
    auto &deps = this->deps;
    const bool editing = this->editing;

    // ---- advanced screen: one tile per further screen
    auto *advancedBody = new QWidget;
    auto *advancedCol = new QVBoxLayout(advancedBody);
    advancedCol->setContentsMargins(0, 0, 0, 0);
    advancedCol->setSpacing(AppSpacing::sm);
    // Each call also appends the card to the column, so the order of the calls is the order on
    // screen. The column is captured as a pointer copy, and the cards get their parent through the
    // layout.
    auto makeTile = [advancedCol](const char *key, AppIcon icon, ThemedLabel::ColorRole accent, const QString &title,
                                  const QString &subtitle) {
        NavTile tile;
        tile.card = new AppCard(nullptr, QMargins(12, 10, 12, 10));
        tile.card->setObjectName(QStringLiteral("food_form_advanced_tile_") + QLatin1String(key));
        tile.card->setTappable(true);
        auto *row = new QHBoxLayout;
        row->setSpacing(AppSpacing::m);
        // The tint is computed from the theme passed in, not fixed here: the accent at 0.18
        // opacity when dark and 0.10 when light.
        auto *box = new foodsections::TintBox(
            [accent](const ThemeData &t) { return withOpacity(accent(t), t.isDark ? 0.18 : 0.10); },
            [](const ThemeData &) -> QColor { return Qt::transparent; });
        box->setFixedSize(40, 40);
        box->content()->setContentsMargins(0, 0, 0, 0);
        box->content()->addWidget(new AppIconView(icon, 20, accent), 0, Qt::AlignCenter);
        row->addWidget(box);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(AppSpacing::xxs);
        texts->addWidget(label(title, 14, 600));
        auto *sub = label(subtitle, 12, 400, roles::onSurfaceVariant);
        sub->setElide(true);
        texts->addWidget(sub);
        // Stretch 1 gives the texts the spare width, which pushes the chip slot and the chevron to
        // the row's end.
        row->addLayout(texts, 1);
        tile.chipSlot = new QHBoxLayout;
        row->addLayout(tile.chipSlot);
        row->addWidget(new AppIconView(AppIcon::chevronEnd, 18, roles::onSurfaceVariant));
        tile.card->contentLayout()->addLayout(row);
        advancedCol->addWidget(tile.card);
        return tile;
    };
    // These two may stay unbuilt, leaving card and chipSlot null, so check them before use. With
    // sections, an edited food gets five tiles and a new one four; without sections there are
    // three.
    NavTile unavailabilityTile, inventoryTile;
    if (deps.sections) {
        if (editing)
            unavailabilityTile = makeTile(
                "unavailability", AppIcon::timer, [](const ThemeData &t) { return t.status.warning; },
                QStringLiteral("عدم موجودی و زمان‌بندی"),
                QStringLiteral("توقف موقت فروش و زمان‌بندی بازه‌ها"));
        inventoryTile = makeTile(
            "inventory", AppIcon::inventory, [](const ThemeData &t) { return t.status.active; },
            QStringLiteral("انبار و فرمول مواد اولیه"), QStringLiteral("کسر خودکار و فرمول مصرف مواد"));
    }
    const NavTile dietaryTile = makeTile(
        "dietary", AppIcon::eco, [](const ThemeData &t) { return t.hues.green; },
        QStringLiteral("برچسب‌های غذایی"),
        QStringLiteral("ویژگی‌ها مثل تند، گیاهی و رژیمی"));
    const NavTile modifiersTile = makeTile(
        "modifiers", AppIcon::settingsTune, [](const ThemeData &t) { return t.accent.solid; },
        QStringLiteral("گزینه‌های انتخابی و افزودنی‌ها"),
        QStringLiteral("گزینه‌ها و انتخاب‌های مشتری"));
    const NavTile branchesTile = makeTile(
        "branches", AppIcon::storefront, [](const ThemeData &t) { return t.status.info; },
        QStringLiteral("تنظیمات شعب"), QStringLiteral("قیمت و وضعیت مجزا برای هر شعبه"));
    // A fixed gap of 48 follows the last tile, then the stretch takes the remaining height so the
    // tiles stay packed at the top.
    advancedCol->addSpacing(48);
    advancedCol->addStretch(1);

    this->advancedBody = advancedBody;
    this->unavailabilityTile = unavailabilityTile;
    this->inventoryTile = inventoryTile;
    this->dietaryTile = dietaryTile;
    this->modifiersTile = modifiersTile;
    this->branchesTile = branchesTile;
}

} // namespace qiro::app
