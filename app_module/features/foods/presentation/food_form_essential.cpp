// The food form's first screen: the pictures, the venue, the name, price and status, the description, the categories and the way on.

#include "features/foods/presentation/food_form_builder.h"

namespace qiro::app {

namespace {

struct StatusOption {
    const char *value, *label, *description;
    AppIcon icon;
    // Written as 0xRRGGBB with no alpha byte. QColor's constructor from QRgb ignores alpha and
    // makes the colour solid, so the missing byte does no harm.
    QRgb colour;
};
const StatusOption kStatuses[] = {
    {"active", "موجود", "آیتم موجود و قابل سفارش است", AppIcon::checkCircleFilled, 0x2E9C8C},
    {"out_of_stock", "ناموجود", "آیتم موقتاً تمام شده است", AppIcon::minusCircle, 0xF59E0B},
    {"unavailable", "غیرفعال", "آیتم در منو نمایش داده نمی‌شود", AppIcon::close, 0xEF4444}};

} // namespace

// Builds the first screen top to bottom in one column, fills the fields from the state and then
// hands the widgets over through the builder's members. Apart from the venue and status callbacks
// nothing here writes to the state: build() connects the text fields later, so filling them here
// does not count as an edit. Widgets that depend on a right or on a source stay null, and build()
// tests for that.
void FoodFormBuilder::buildEssential() {
    // Locals stand in for the members so that the lambdas below capture copies of the pointers and
    // not `this`. The builder is a local object in build() and is gone while the form is still
    // open.
    auto &deps = this->deps;
    auto *state = this->state;
    auto &venues = this->venues;
    const bool manage = this->manage;
    const bool editing = this->editing;

    // ---- essential screen
    auto *essential = new QWidget;
    auto *col = new QVBoxLayout(essential);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(AppSpacing::md);

    auto *gallery = new FoodImageGalleryPicker;
    col->addWidget(gallery);
    // The food's venue, offered when the vendor has more than one.
    VenueSelectorField *venueField = nullptr;
    // The field is made whenever the venue lists could be read. Without them venueField stays null
    // and the food keeps the venue it has.
    if (venues) {
        VenueSelectorField::Params vp;
        for (const FoodVenueChoice &v : venues->selectable)
            vp.venues << VenueChoice{v.id, v.name, int(v.branches.size())};
        vp.selectedVenueId = state->venueId;
        vp.enabled = manage;
        vp.onChanged = [state](const QString &id) {
            // Choosing the venue already set is no edit, and a choice during a save is dropped so
            // that the state does not change under the request.
            if (state->isSaving || state->venueId == id) return;
            state->venueId = id;
            state->fieldErrors.remove(QStringLiteral("venue_id"));
            state->touch();
        };
        venueField = new VenueSelectorField(vp);
        venueField->setObjectName(QStringLiteral("food_form_venue"));
        col->addWidget(venueField);
    }

    auto *name = new AppTextField;
    name->setObjectName(QStringLiteral("food_form_name"));
    name->setLabel(QStringLiteral("نام آیتم *"));
    name->controller()->setText(state->name);
    col->addWidget(name);

    // The row has no parent until addLayout() below puts it into the column; at that point Qt
    // gives its two fields to the screen. The stretch of 3 to 2 shares 500 free pixels as about
    // 300 for the price and 200 for the status.
    auto *priceRow = new QHBoxLayout;
    auto *price = new AppTextField;
    price->setObjectName(QStringLiteral("food_form_price"));
    price->setLabel(QStringLiteral("قیمت پایه (تومان) *"));
    price->setKeyboardType(AppKeyboardType::number);
    price->setTextDirection(Qt::LeftToRight);
    price->setInputFont(AppTypography::figures(15));
    price->controller()->setText(state->price);
    priceRow->addWidget(price, 3);
    // The status is a select beside the price, its dialog telling what each status means.
    auto *status = new AppSelectInputField;
    status->setObjectName(QStringLiteral("food_form_status"));
    status->setLabel(QStringLiteral("وضعیت"));
    status->setTitle(QStringLiteral("انتخاب وضعیت دسترسی آیتم"));
    status->setShowSearch(false);
    status->setShowClear(false);
    QList<SearchSelectItem> statusItems;
    for (const auto &st : kStatuses) {
        SearchSelectItem item;
        // The value is plain ASCII, but the label and the description are Persian and have to be
        // read as UTF-8; as Latin-1 they would turn into wrong letters.
        item.value = QString::fromLatin1(st.value);
        item.label = QString::fromUtf8(st.label);
        item.subtitle = QString::fromUtf8(st.description);
        const AppIcon icon = st.icon;
        const QColor colour(st.colour);
        // A factory, not a widget: each call makes a fresh icon. The theme argument is ignored on
        // purpose, so a status keeps its colour in every theme.
        item.leading = [icon, colour]() -> QWidget * {
            return new AppIconView(icon, 20, [colour](const ThemeData &) { return colour; });
        };
        statusItems << item;
    }
    status->setItems(statusItems);
    status->setValue(state->availabilityStatus);
    status->setEnabled(manage);
    if (manage)
        status->setOnChanged([state](const std::optional<QString> &value) {
            // The select hands over an optional, so a missing or empty value is refused here and
            // the state keeps a real status. During a save the choice is dropped as well, and the
            // next sync in build() puts the state's value back into the field.
            if (state->isSaving || !value || value->isEmpty()) return;
            state->availabilityStatus = *value;
            state->touch();
        });
    priceRow->addWidget(status, 2);
    col->addLayout(priceRow);

    auto *prep = new AppTextField;
    prep->setObjectName(QStringLiteral("food_form_prep_time"));
    prep->setLabel(QStringLiteral("مدت زمان تقریبی آماده‌سازی (دقیقه)"));
    prep->setHint(QStringLiteral("مثال: ۱۵"));
    prep->setKeyboardType(AppKeyboardType::number);
    prep->setPrefixIcon(AppIcon::timer);
    prep->setTextDirection(Qt::LeftToRight);
    // The state keeps Latin digits and the field shows Persian ones: "15" is shown as "۱۵". The
    // text handler in build() turns them back.
    prep->controller()->setText(MoneyFormatter::convertEnglishToPersianNumbers(state->prepTime));
    col->addWidget(prep);

    auto *descriptionHead = new QHBoxLayout;
    descriptionHead->addWidget(label(QStringLiteral("توضیحات"), 14, 600), 1);
    // The AI writes a description (and suggests dietary tags) from the name.
    QPushButton *aiWrite = nullptr;
    if (manage) {
        aiWrite = new QPushButton(QStringLiteral("✦ نگارش با هوش مصنوعی"));
        aiWrite->setObjectName(QStringLiteral("food_form_ai_description"));
        aiWrite->setCursor(Qt::PointingHandCursor);
        aiWrite->setFont(AppTypography::font(12, 600));
        // The soft and faded colours are written as #AARRGGBB to keep their alpha; the plain
        // name() of the ink gives #RRGGBB without it.
        styleSheetFromTheme(aiWrite, [](const ThemeData &t) {
            return QStringLiteral("QPushButton { color: %1; background: %2; border: none; "
                                  "border-radius: 12px; padding: 4px 12px; }"
                                  "QPushButton:disabled { color: %3; }")
                .arg(t.accent.ink.name(), t.accent.soft.name(QColor::HexArgb),
                     withOpacity(t.accent.solid, 0.55).name(QColor::HexArgb));
        });
        // Measured once the font, the style and the longer of its two texts are in place. While a
        // draft is being written build() swaps in a shorter text, and this minimum keeps the
        // button from shrinking.
        aiWrite->setMinimumWidth(aiWrite->sizeHint().width());
        descriptionHead->addWidget(aiWrite);
    }
    col->addLayout(descriptionHead);
    auto *description = new AppTextField;
    description->setObjectName(QStringLiteral("food_form_description"));
    description->setHint(QStringLiteral("توضیحات جذاب و جزئیات آیتم..."));
    description->setMaxLines(4);
    description->setMinLines(4);
    description->controller()->setText(state->description);
    col->addWidget(description);
    // A newer copy of the food reached a form still untouched: its fields show it.
    QObject::connect(state, &FoodFormState::repopulated, description, [=] {
        // Each setText() comes back through the text handlers of build(), which store the same
        // text again, so state and fields agree afterwards. The fields have to be set here because
        // sync leaves the texts of the inputs alone. The description is the receiver, so the
        // connection ends with it.
        name->controller()->setText(state->name);
        price->controller()->setText(state->price);
        prep->controller()->setText(MoneyFormatter::convertEnglishToPersianNumbers(state->prepTime));
        description->controller()->setText(state->description);
        status->setValue(state->availabilityStatus);
    });
    auto *counter = label(QString(), 11, 400, roles::onSurfaceVariant);
    counter->setAlignment(Qt::AlignLeft);
    col->addWidget(counter);

    // Called at this point because it adds to the column: the categories land between the counter
    // and the button to the advanced screen.
    buildCategories(col);

    auto *advanced = new AppButton(QStringLiteral("تنظیمات پیشرفته"), AppButtonType::outline, AppIcon::settings);
    advanced->setObjectName(QStringLiteral("food_form_advanced"));
    col->addWidget(advanced);
    AppButton *statistics = nullptr;
    // build() makes the statistics screen when this button exists, and so relies on this test when
    // it dereferences deps.metrics.
    if (editing && deps.metrics) {
        statistics =
            new AppButton(QStringLiteral("مشاهده آمار و کارایی عملکرد"), AppButtonType::outline, AppIcon::analytics);
        statistics->setObjectName(QStringLiteral("food_form_statistics"));
        col->addWidget(statistics);
    }

    AppButton *deleteButton = nullptr;
    AppDangerZoneSection *dangerZone = nullptr;
    // A new food has nothing to delete and a reader may not delete, so in both cases the two
    // pointers stay null.
    if (editing && manage) {
        dangerZone = new AppDangerZoneSection(
            QStringLiteral("حذف غذا"),
            QStringLiteral(
                "با حذف این آیتم غذایی، تمام اطلاعات، فرمولاسیون و تنظیمات مرتبط با آن حذف خواهند شد. این عملیات غیرقابل بازگشت است."),
            QStringLiteral("حذف غذا"), nullptr);
        dangerZone->setObjectName(QStringLiteral("food_form_danger_zone"));
        deleteButton = dangerZone->button();
        deleteButton->setObjectName(QStringLiteral("food_form_delete"));
        col->addWidget(dangerZone);
    }
    col->addStretch(1);

    // The screen has no parent yet; it goes into the sheet as the body of screen 0. The other
    // widgets already belong to it through the layouts.
    this->essential = essential;
    this->gallery = gallery;
    this->venueField = venueField;
    this->name = name;
    this->price = price;
    this->prep = prep;
    this->status = status;
    this->aiWrite = aiWrite;
    this->description = description;
    this->counter = counter;
    this->advanced = advanced;
    this->statistics = statistics;
    this->deleteButton = deleteButton;
    this->dangerZone = dangerZone;
}

} // namespace qiro::app
