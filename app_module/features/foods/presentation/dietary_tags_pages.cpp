/*
 * Draws the paged list of dietary tags and the bottom sheet that adds or edits one. Records come
 * from the backend page by page into tags_, list_ turns them into cards, and the search text and
 * status filter narrow the loaded records on the client. A card tap or the options overlay leads
 * by tag id to the form, the status toggle or the delete, and a form that closes with true makes
 * the list refresh. Inside the form, one shared Form record holds the edits, a second one holds
 * the starting values, and a single sync step redraws the widgets after a change. Work that waits
 * is a coroutine, so it looks again at a QPointer after an await before it touches a widget.
 */
#include "features/foods/presentation/foods_pages.h"

#include "common/async/abandoned.h"
#include "common/async/spawn.h"
#include "common/json/lenient.h"
#include "common/text/persian_digits.h"
#include "core/analytics/interaction_tracker.h"
#include "core/errors/app_error.h"
#include "core/errors/network_exception_mapper.h"
#include "core/state/paged_list.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_typography.h"
#include "core/undo/delete_with_undo.h"
#include "core/undo/undo_delete_manager.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/foods/data/foods_backend.h"
#include "features/foods/presentation/foods_loading_pages.h"
#include "shared/components/app_switch.h"
#include "shared/components/app_text_field.h"
#include "shared/components/dietary_tag_views.h"
#include "shared/components/navigation/speed_dial.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_card_options_overlay.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/components/qiro_refresh_indicator.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/scaffold/app_scrollable_page_scaffold.h"
#include "shared/components/scaffold/paged_list_page.h"
#include "shared/components/sheets/filter/qiro_filter_bottom_sheet.h"
#include "shared/components/unauthorized_page_view.h"
#include "shared/components/venue_branch_fields.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_filter_button.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/section_cards.h"
#include "shared/widgets/themed_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace lenient = qiro::common::json::lenient;

namespace qiro::app {

namespace {

using Json = common::json::Json;

// The field's message, drawn under it and read out by screen readers.
void showFieldError(AppTextField *field, const std::optional<QString> &error) {
    field->setErrorText(error);
    field->setAccessibleDescription(error.value_or(QString()));
}

// Whole sentences, one literal each, so a wording fix is one search away.
const QString kFirstTagHint = QStringLiteral(
    "با افزودن برچسب‌های غذایی (مانند گیاهی، تند، و...) به مشتریان در انتخاب بهتر کمک کنید.");
const QString kDeleteTagNote = QStringLiteral(
    "با حذف این برچسب غذایی، این برچسب از تمام غذاهای متصل حذف خواهد شد. این عملیات غیرقابل بازگشت است.");
const QString kMenus = QStringLiteral("menus");

ThemedLabel *label(const QString &text, int size, int weight, ThemedLabel::ColorRole color = roles::onSurface) {
    auto *l = new ThemedLabel(text, AppTypography::font(size, weight), color);
    l->setWordWrap(true);
    return l;
}

// Turns a tag's JSON into what a card shows. The toggle, the status filter and the form read
// isActive through here too, so they agree on what a missing flag means.
DietaryTagData tagData(const Json &t) {
    DietaryTagData d;
    d.name = lenient::textOr(t, "name");
    d.slug = lenient::textOr(t, "slug");
    d.description = lenient::textOr(t, "description");
    d.colorText = lenient::textOr(t, "color");
    d.venueId = lenient::textOr(t, "venue_id");
    d.venueName = lenient::textOr(t, "venue_name");
    // The flat venue_name wins; the nested venue object is read only when the flat one is empty.
    // For {"venue": {"name": "A"}} the result is "A". The is_object() test keeps a null or plain
    // text venue from being read as an object.
    if (d.venueName.isEmpty() && t.contains("venue") && t["venue"].is_object())
        d.venueName = lenient::textOr(t["venue"], "name");
    // Only a real boolean false makes a tag inactive: a missing key, null or the text "false" all
    // count as active. The order of the tests matters, since get<bool>() is reached only once the
    // value is known to be a boolean.
    d.isActive = !t.contains("is_active") || !t["is_active"].is_boolean() || t["is_active"].get<bool>();
    return d;
}

// One preset colour: a filled circle, ringed when chosen.
class ColorSwatch : public QWidget {
public:
    ColorSwatch(QColor color, QString tip, QWidget *parent = nullptr) : QWidget(parent), color_(color) {
        setFixedSize(40, 40);
        setToolTip(tip);
        setCursor(Qt::PointingHandCursor);
    }
    void setSelected(bool s) {
        selected_ = s;
        update();
    }
    std::function<void()> onTap;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ThemeData &t = AppTheme::of(this);
        // The pen is centred on the circle's edge, so the 2.5 wide ring reaches 1.25 outwards. The
        // circle spans 2 to 38, the ring 0.75 to 39.25, which still fits the fixed 40 pixel
        // widget.
        p.setPen(QPen(selected_ ? t.colors.onSurface : withOpacity(t.colors.outline, 0.3), 2.5));
        p.setBrush(color_);
        p.drawEllipse(QRectF(2, 2, 36, 36));
        if (selected_) {
            // A weighted brightness from 0 to 1 picks a tick that stands out on the fill. #F59E0B
            // gives about 0.65, above 0.6, so its tick is black; #64748B gives about 0.45 and gets
            // a white one.
            const double lum = 0.2126 * color_.redF() + 0.7152 * color_.greenF() + 0.0722 * color_.blueF();
            p.setPen(QPen(lum > 0.6 ? Qt::black : Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPolyline(QPolygonF({QPointF(13, 20), QPointF(18, 25), QPointF(27, 15)}));
        }
    }
    void mouseReleaseEvent(QMouseEvent *) override {
        if (isEnabled() && onTap) onTap();
    }

private:
    QColor color_;
    bool selected_ = false;
};

} // namespace

// Pairs of hex text and title. The hex is both the value saved with the tag and the key the form
// uses to find the chosen swatch. The list is built on the first call and shared by reference
// afterwards.
const QList<QPair<QString, QString>> &DietaryTagFormPage::presetColors() {
    static const QList<QPair<QString, QString>> presets = {
        {"#22C55E", "سبز گیاهی"}, {"#10B981", "زمردی"},  {"#EF4444", "قرمز تند"}, {"#F97316", "نارنجی"},
        {"#F59E0B", "کهربایی"},   {"#3B82F6", "آبی"},    {"#8B5CF6", "بنفش"},     {"#EC4899", "صورتی"},
        {"#14B8A6", "فیروزهای"},  {"#64748B", "خاکستری"}};
    return presets;
}

// ---------------------------------------------------------------- list

namespace {
// The list the page reads, one record per tag: the backend answers every page at once.
PagedList<JsonListRecord>::Fetch dietaryTagsFetch(FoodsBackend &backend) {
    // A page at a time as the cloud pages them; the list asks for the next at its end.
    return [&backend](QString, int page) -> QCoro::Task<PageAnswer<JsonListRecord>> {
        // The lambda's captures live in the closure, not in the coroutine frame. The captured
        // backend is used only before the suspension here, and page is a parameter, so nothing
        // after the await depends on the closure. The backend itself must outlive the list that
        // holds this fetch.
        const FoodsBackend::FoodsPage tags = co_await backend.listDietaryTagsPage(page);
        PageAnswer<JsonListRecord> answer;
        answer.items.reserve(qsizetype(tags.items.size()));
        for (const Json &t : tags.items)
            answer.items << JsonListRecord{lenient::textOr(t, "id"), t};
        // The paging data goes along with the items; tagCount() later reads its total from the
        // list's state, not from the number of records loaded.
        answer.meta = tags.meta;
        co_return answer;
    };
}

// The single breakpoint for the grid: a width of 899 gives one column, 900 gives two. Both the
// list's column callback and fitCards() go through here, so the grid and the card heights change
// at the same width.
int dietaryTagColumns(int width) { return width >= 900 ? 2 : 1; }
} // namespace

// Builds the page from top to bottom, then hooks up the list. The order matters near the end:
// tags_ must exist before list_, which takes a reference to it, and columns_ must be set before
// the first card is created.
DietaryTagsListPage::DietaryTagsListPage(FoodsPageDeps deps, QWidget *parent) : QWidget(parent), deps_(deps) {
    setObjectName(QStringLiteral("dietary_tags_list_page"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(AppSpacing::lg, AppSpacing::lg, AppSpacing::lg, AppSpacing::none);
    outer->setSpacing(AppSpacing::md);
    // Without the view permission the page ends here, and tags_ and list_ are never created. That
    // is why the methods below test them for null before use.
    if (!deps_.context.state().canView(kMenus)) {
        outer->addWidget(new UnauthorizedPageView(QStringLiteral("برچسب‌های غذایی")));
        return;
    }
    // Adding is the speed dial's one action, for a role that manages the menus.
    if (deps_.speedDial && deps_.context.state().hasManagePermission(kMenus)) {
        const SpeedDialOption add{NavGlyph::label, QStringLiteral("افزودن برچسب"),
                                  [this] { common::spawn(openTagForm(std::nullopt), QStringLiteral("tag form")); }};
        auto *dial = SpeedDialRegistrar::options(*deps_.speedDial, {add}, std::nullopt, this);
        dial->setObjectName(QStringLiteral("dietary_tags_speed_dial"));
    }
    outer->addWidget(foodsPageHeader(deps_, QStringLiteral("برچسب‌های غذایی"), nullptr,
                                     QStringLiteral("/dietary-tags")));
    auto *searchRow = new QHBoxLayout;
    searchRow->setSpacing(AppSpacing::sm);
    auto *search = new AppTextField;
    search->setObjectName(QStringLiteral("dietary_tags_search"));
    search->setHint(QStringLiteral("جستجو در برچسب‌ها و توضیحات..."));
    search->setPrefixIcon(AppIcon::search);
    // The handler can run before list_ exists; setSearchQuery() then just keeps the text.
    connect(search->controller(), &AppTextController::textChanged, this,
            [this](const QString &t) { setSearchQuery(t); });
    searchRow->addWidget(search, 1);
    auto *filter = new AppFilterButton([this] { common::spawn(openFilterSheet(), QStringLiteral("tags filter")); });
    filter->setObjectName(QStringLiteral("dietary_tags_filter_button"));
    filterButton_ = filter;
    searchRow->addWidget(filter);
    outer->addLayout(searchRow);

    tags_ = std::make_unique<PagedList<JsonListRecord>>(dietaryTagsFetch(deps_.backend), PageWithoutMeta::NoMore);
    // The count is of every tag, whatever the search shows.
    count_ = new AppListCountHeader(QString(), nullptr, AppSpacing::insets(AppSpacing::none, AppSpacing::xs));
    count_->setObjectName(QStringLiteral("dietary_tags_count"));
    auto *skeleton = new QWidget;
    auto *skeletonColumn = new QVBoxLayout(skeleton);
    skeletonColumn->setContentsMargins(0, 0, 0, 0);
    skeletonColumn->addWidget(AppListCountHeader::sliverSkeleton(AppSpacing::insets(AppSpacing::none, AppSpacing::xs)));
    skeletonColumn->addWidget(new DietaryTagsSkeleton);
    PagedListPage::Params lp;
    lp.name = QStringLiteral("dietary_tags");
    lp.rowsHeader = count_;
    lp.loadingView = skeleton;
    lp.emptyTitle = QStringLiteral("هنوز برچسب غذایی ثبت نشده است");
    lp.emptyDescription = kFirstTagHint;
    lp.emptyIcon = AppIcon::tag;
    lp.emptyActionLabel = QStringLiteral("افزودن اولین برچسب");
    // The action is set whatever the role; showEmptyTexts() hides its button from a user who
    // cannot manage the menus, and while a search or filter is on.
    lp.onEmptyAction = [this] { common::spawn(openTagForm(std::nullopt), QStringLiteral("tag form")); };
    lp.moreLabel = QString(); // the next page comes as the list nears its end
    // The width passed in is ignored in favour of the page's own, because fitCards() measures the
    // page too. With two different widths the grid could show two columns while the cards still
    // had their single column height.
    lp.columnsFor = [this](int) { return dietaryTagColumns(width()); };
    lp.spacing = AppSpacing::sm;
    lp.columnSpacing = AppSpacing::md;
    // Room at the end for the speed dial over the last card.
    lp.margins = QMargins(0, 0, 0, 96);
    lp.reserveBottomNavigation = true;
    // A pull drops the backend's catalog state before reading again. The refresh after a form or a
    // sync notice skips that step and only reloads the list.
    lp.refresh = [this]() -> QCoro::Task<void> {
        deps_.backend.invalidateCatalog();
        co_await refresh();
    };
    PagedListPage::Rows<JsonListRecord> rows;
    rows.create = [this](const JsonListRecord &record) -> QWidget * {
        // The handlers keep the id and not the record, so a tap works on the tag as it is at that
        // moment, even if the list was reloaded since the card was built.
        const QString id = record.id;
        auto *card = new DietaryTagCard(tagData(record.json), true);
        card->setObjectName(QStringLiteral("dietary_tag_card_") + id);
        // The height is fixed only for a card born into the two column grid. When the column count
        // changes later, fitCards() corrects the cards that already exist.
        if (columns_ == 2) card->setFixedHeight(116);
        card->setMaximumWidth(1408);
        connect(card, &DietaryTagCard::tapped, this,
                [this, id] { common::spawn(openTagForm(id), QStringLiteral("tag form")); });
        QPointer<DietaryTagCard> cardPtr(card);
        connect(card, &DietaryTagCard::optionsTapped, this, [this, id, cardPtr] {
            if (cardPtr) common::spawn(openCardOptions(id, cardPtr), QStringLiteral("tag options"));
        });
        return card;
    };
    // The search and the status are not part of the fetch; they pick from the records loaded so
    // far. They are read from the page each time this runs, so a changed filter needs only
    // list_->sync().
    rows.listed = [this](const QList<JsonListRecord> &all) {
        QList<JsonListRecord> out;
        for (const JsonListRecord &r : all)
            if (tagMatches(r.json, query_, status_)) out << r;
        return out;
    };
    // Set before the list is built, since rows.create reads it and may run as soon as the list has
    // records.
    columns_ = dietaryTagColumns(width());
    list_ = new PagedListPage(std::move(lp), *tags_, std::move(rows));
    // The scaffold may have no refresh indicator, so the name is given only if there is one.
    if (auto *pull = list_->scaffold()->refreshIndicator()) pull->setObjectName(QStringLiteral("dietary_tags_refresh"));
    outer->addWidget(list_, 1);
    connect(list_, &PagedListPage::synced, this, [this] {
        count_->label()->setText(QString::number(tagCount()) + QStringLiteral(" برچسب")); // plain digits
        showEmptyTexts();
    });
    // loaded() is emitted for every notification that finds the list not loading, so a listener
    // must expect it more than once, for instance after a refresh.
    tags_->watch(
        this,
        [this] {
            if (!tags_->isLoading()) emit loaded();
        },
        false);
    // Called once by hand so that the texts and the button suit the role before the first synced
    // signal arrives.
    showEmptyTexts();
    if (deps_.tracker) deps_.tracker->trackView(QStringLiteral("dietary_tags_list"), QStringLiteral("catalog"));
    // A sync notice reloads the list only if it names this entity as a whole entry, in any letter
    // case: "Dietary_Tag" counts, "dietary_tags" does not. The valueOrNull() test leaves the page
    // alone until a first answer has come.
    deps_.backend.watchSync(this, [this](const QStringList &entities) {
        if (entities.contains(QStringLiteral("dietary_tag"), Qt::CaseInsensitive) && tags_ && tags_->valueOrNull())
            common::spawn(refresh(), QStringLiteral("tags after sync"));
    });
}

// Left to itself, list_ would be deleted as a child widget by the QWidget base destructor, which
// runs after the members, tags_ among them, are destroyed. Where the page was built without view
// permission there is no list and the delete does nothing.
DietaryTagsListPage::~DietaryTagsListPage() {
    // The rows' page goes first: it reads the list until it is gone.
    delete list_;
}

bool DietaryTagsListPage::canManage() const { return deps_.context.state().canManage(kMenus); }

int DietaryTagsListPage::tagCount() const {
    const PaginatedState<JsonListRecord> *state = tags_ ? tags_->valueOrNull() : nullptr;
    // The list's total, which a delete waiting for its undo leaves as it was.
    return state ? state->total : 0;
}

// Searches the loaded records and returns a copy, so a caller can keep it across an await while
// the list changes underneath. A tag on a page not yet loaded, or one that has gone, gives
// nullopt, and the callers then stop quietly.
std::optional<Json> DietaryTagsListPage::tagOf(const QString &id) const {
    if (const PaginatedState<JsonListRecord> *state = tags_ ? tags_->valueOrNull() : nullptr)
        for (const JsonListRecord &r : state->items)
            if (r.id == id) return r.json;
    return std::nullopt;
}

// One empty view serves two cases: no tags at all, which invites the user to add the first, and
// none that match, which suggests changing the filter. It runs after each sync of the list, so a
// new query or status reaches the texts that way.
void DietaryTagsListPage::showEmptyTexts() {
    if (!list_) return;
    const bool narrowed = !query_.isEmpty() || status_.has_value();
    EmptyStateView *empty = list_->emptyView();
    if (narrowed)
        empty->setTexts(QStringLiteral("برچسبی با این مشخصات یافت نشد"),
                        QStringLiteral("فیلترها یا عبارت جستجو را تغییر دهید."));
    else
        empty->setTexts(QStringLiteral("هنوز برچسب غذایی ثبت نشده است"), kFirstTagHint);
    if (AppButton *add = empty->actionButton()) add->setVisible(!narrowed && canManage());
}

QCoro::Task<void> DietaryTagsListPage::refresh() {
    if (!tags_) co_return;
    // No member of the page is read after the await, so the coroutine can finish even when the
    // page has been closed in the meantime.
    const QPointer<PagedList<JsonListRecord>> list(tags_.get());
    try {
        co_await list->refresh();
    } catch (...) {
        // The list holds the failure; the page shows it with a retry.
    }
}

// The text is kept as typed, blanks included. An unchanged query returns early and spares the list
// a needless sync.
void DietaryTagsListPage::setSearchQuery(const QString &query) {
    if (query == query_) return;
    query_ = query;
    if (list_) list_->sync();
}

void DietaryTagsListPage::setStatusFilter(std::optional<bool> active) {
    status_ = active;
    // Both arguments ask whether a status is set, not which one. Filtering for inactive tags
    // stores false in status_, yet the button still shows as active with a count of 1, since an
    // optional that holds false counts as set.
    if (auto *f = qobject_cast<AppFilterButton *>(filterButton_)) f->setActive(status_.has_value(), status_ ? 1 : 0);
    if (list_) list_->sync();
}

// Status and text must both match; an absent status lets all tags through. A tag without an
// is_active field counts as active, so it passes for true and fails for false. The text may sit in
// the name, the description or the slug: "veg" finds a tag named "Vegan".
bool DietaryTagsListPage::tagMatches(const Json &tag, const QString &query, std::optional<bool> status) {
    if (status && tagData(tag).isActive != *status) return false;
    if (query.isEmpty()) return true;
    // A query of blanks is a query too: it matches what holds a blank.
    const QString q = query.toLower();
    return lenient::textOr(tag, "name").toLower().contains(q) ||
           lenient::textOr(tag, "description").toLower().contains(q) ||
           lenient::textOr(tag, "slug").toLower().contains(q);
}

// Applies the same test as the list's rows to the loaded records, but works on the state directly
// and returns copies.
std::vector<Json> DietaryTagsListPage::visibleTags() const {
    std::vector<Json> out;
    if (const PaginatedState<JsonListRecord> *state = tags_ ? tags_->valueOrNull() : nullptr)
        for (const JsonListRecord &r : state->items)
            if (tagMatches(r.json, query_, status_)) out.push_back(r.json);
    return out;
}

void DietaryTagsListPage::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    fitCards();
}

// Runs on every resize but does work only when the column count changes: from 1000 to 950 wide
// nothing happens, from 950 to 850 the cards are released from their grid height.
void DietaryTagsListPage::fitCards() {
    const int columns = dietaryTagColumns(width());
    if (columns == columns_ || !list_) return;
    columns_ = columns;
    // Cells of one height in the grid; a card of its own height in the single column.
    for (const QString &id : list_->rowIds())
        if (QWidget *card = list_->row(id)) {
            if (columns_ == 2) {
                card->setFixedHeight(116);
            } else {
                // setFixedHeight() had set both the minimum and the maximum, so both have to be
                // lifted before the card can take its own height again.
                card->setMinimumHeight(0);
                card->setMaximumHeight(QWIDGETSIZE_MAX);
            }
        }
}

QCoro::Task<void> DietaryTagsListPage::openFilterSheet() {
    QPointer<DietaryTagsListPage> self(this);
    auto field = std::make_shared<ChoiceFilterField>();
    field->key = QStringLiteral("status");
    field->label = QStringLiteral("وضعیت برچسب");
    // An invalid QVariant stands for "all", the same value as the first option below, so the sheet
    // opens with the current choice marked.
    field->initialValue = status_ ? QVariant(*status_) : QVariant();
    field->layoutMode = FilterFieldLayoutMode::adaptive;
    field->options = {FilterOption{QStringLiteral("همه"), QVariant(), AppIcon::none},
                      FilterOption{QStringLiteral("فعال"), QVariant(true), AppIcon::none},
                      FilterOption{QStringLiteral("غیرفعال"), QVariant(false), AppIcon::none}};
    const FilterFields fields{field};
    const QString title = QStringLiteral("فیلتر برچسب‌های غذایی");
    const auto result = co_await QiroFilterBottomSheet::show(this, fields, title);
    // No result means the sheet was closed without applying, and the current filter stays. That
    // differs from a reset, which clears it.
    if (!self || !result) co_return;
    if (QiroFilterBottomSheet::isReset(*result)) {
        setStatusFilter(std::nullopt);
        co_return;
    }
    const QVariant v = result->value(QStringLiteral("status"));
    // The validity test must come before toBool(): an invalid QVariant also converts to false, and
    // choosing "all" would turn into a filter for inactive tags.
    setStatusFilter(v.isValid() && !v.isNull() ? std::optional<bool>(v.toBool()) : std::nullopt);
}

// The id is taken by value because the coroutine outlives the caller's string. While the overlay
// is open the list may change, so the toggle and the delete look the tag up again by id instead of
// using the copy read here.
QCoro::Task<void> DietaryTagsListPage::openCardOptions(QString tagId, QWidget *card) {
    QPointer<DietaryTagsListPage> self(this);
    const std::optional<Json> tag = tagOf(tagId);
    if (!tag) co_return;
    const DietaryTagData data = tagData(*tag);
    const std::optional<DietaryTagCardOption> chosen = co_await showDietaryTagCardOptionsOverlay(this, card, data);
    if (!self || !chosen) co_return;
    switch (*chosen) {
    case DietaryTagCardOption::edit: co_await openTagForm(tagId); break;
    case DietaryTagCardOption::toggleStatus: co_await toggleTagStatus(tagId); break;
    case DietaryTagCardOption::delete_: co_await confirmDeleteTag(tagId); break;
    }
}

// Flips the state in the list first, then sends it, and puts the old record back on failure.
// statusToggled() and the tracking come only after the backend has accepted the change.
QCoro::Task<void> DietaryTagsListPage::toggleTagStatus(QString tagId) {
    QPointer<DietaryTagsListPage> self(this);
    const std::optional<Json> found = tagOf(tagId);
    if (!found) co_return;
    // The whole record is kept, not just the flag, so a rollback restores it exactly: a tag that
    // had no is_active key has none again afterwards.
    const Json before = *found;
    const bool nowActive = !tagData(before).isActive;
    // The tag's own fields go with the new state; a missing description or colour goes as null.
    Json body = Json::object();
    // The JSON object stores UTF-8 std::string values, hence the conversion from QString.
    body["name"] = lenient::textOr(before, "name").toStdString();
    body["slug"] = lenient::textOr(before, "slug").toStdString();
    body["description"] = before.contains("description") ? before["description"] : Json();
    body["color"] = before.contains("color") ? before["color"] : Json();
    body["is_active"] = nowActive;
    // Shown at once; put back when the cloud refuses.
    tags_->updateOptimistic(tagId, [nowActive](const JsonListRecord &r) {
        // Works on a copy of the record and changes a single key, so the other fields the card
        // shows stay as they are.
        JsonListRecord next = r;
        next.json["is_active"] = nowActive;
        return next;
    });
    FoodsBackend &backend = deps_.backend;
    // The error is stored rather than handled inside the catch, so that success and failure alike
    // pass the check of self first. The rollback and the toast both need a living page.
    std::exception_ptr failure;
    try {
        co_await backend.updateDietaryTag(tagId, body);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure) {
        tags_->updateOptimistic(tagId, [before](const JsonListRecord &r) { return JsonListRecord{r.id, before}; });
        QiroToast::showError(QStringLiteral("خطا"), this, QStringLiteral("خطا در تغییر وضعیت برچسب"));
        co_return;
    }
    if (deps_.tracker)
        deps_.tracker->trackAction(QStringLiteral("toggle_dietary_tag_status"), tagId, QStringLiteral("catalog"));
    emit statusToggled(tagId);
}

QCoro::Task<void> DietaryTagsListPage::confirmDeleteTag(QString tagId) {
    QPointer<DietaryTagsListPage> self(this);
    const std::optional<Json> tag = tagOf(tagId);
    if (!tag) co_return;
    const QString name = lenient::textOr(*tag, "name");
    const QString question = QStringLiteral("آیا از حذف برچسب \"") + name + QStringLiteral("\" اطمینان دارید؟");
    const bool ok = co_await QiroConfirmBottomSheet::show(this, QStringLiteral("حذف برچسب"), question,
                                                          QStringLiteral("حذف برچسب"), QStringLiteral("انصراف"), true);
    // Both a closed page and a declined question end here, before anything is scheduled.
    if (!self || !ok) co_return;
    scheduleDelete(tagId, name);
}

// Shared by the card's menu and the form's delete button, so both get the same undo. Nothing is
// deleted at this point; the request carries the delete as a commit to be run later.
void DietaryTagsListPage::scheduleDelete(const QString &tagId, const QString &name) {
    if (!tags_) return;
    FoodsBackend *backend = &deps_.backend;
    DeleteWithUndo request;
    request.entityId = tagId;
    // The name is there for the user to read, so a tag without one falls back to the general word
    // for a tag.
    request.entityName = name.isEmpty() ? QStringLiteral("برچسب") : name;
    request.entityType = QStringLiteral("dietary_tag");
    // The commit holds the backend pointer and the id, not the page, so it does not rely on the
    // page still being open when it runs. The backend has to live until then.
    request.commit = [backend, tagId]() -> QCoro::Task<void> { co_await backend->deleteDietaryTag(tagId); };
    // The list loads page 1 again after the commit (the default), so its total follows the delete.
    scheduleDeleteWithUndo(deps_.undo, this, *tags_, std::move(request));
}

// Without an id the form adds a tag, with one it edits that tag. The delete callback checks its
// own QPointer, because the form may call it after the page has gone.
QCoro::Task<void> DietaryTagsListPage::openTagForm(std::optional<QString> tagId) {
    QPointer<DietaryTagsListPage> self(this);
    const QPointer<DietaryTagsListPage> page(this);
    const DietaryTagFormPage::ScheduleDelete remove = [page](const QString &id, const QString &name) {
        if (page) page->scheduleDelete(id, name);
    };
    const auto result = co_await DietaryTagFormPage::show(this, deps_, tagId, remove);
    // The form closes with true after a save and after a delete; closing it any other way gives no
    // true value and the list is not reloaded.
    if (!self || !result || !result->toBool()) co_return;
    co_await refresh();
}

// ---------------------------------------------------------------- form

QCoro::Task<std::optional<QVariant>> DietaryTagFormPage::show(QWidget *context, FoodsPageDeps deps,
                                                              std::optional<QString> tagId,
                                                              ScheduleDelete scheduleDelete) {
    // Runs in three steps: read the tag when editing, read the venues, then open the form. The
    // context widget can disappear during any of these waits, so it is checked after each one, and
    // nullopt is returned if it has.
    QPointer<QWidget> ctx(context);
    Json tag = Json::object();
    // A tag that cannot be read shows why in the sheet, with a retry; no form to save.
    while (tagId) {
        // C++ does not allow co_await inside a catch handler, and the failure sheet below is
        // awaited. The exception is therefore carried out of the handler in this variable, which
        // starts empty on every turn of the loop.
        std::exception_ptr failure;
        try {
            tag = co_await deps.backend.getDietaryTag(*tagId);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!ctx) co_return std::nullopt;
        // Success is the only way from this loop to the form. For a new tag the loop never starts
        // and tag stays an empty object.
        if (!failure) break;
        const QString message = userMessage(failure, QStringLiteral("خطای سیستمی در دریافت اطلاعات"));
        const auto failed = [message]() -> QWidget * {
            auto *body = new QWidget;
            auto *col = new QVBoxLayout(body);
            col->setContentsMargins(0, 0, 0, 0);
            col->setSpacing(AppSpacing::lg);
            col->addWidget(new ErrorBanner(message));
            auto *retry = new AppButton(QStringLiteral("تلاش مجدد"), AppButtonType::outline);
            retry->setObjectName(QStringLiteral("dietary_tag_form_retry"));
            col->addWidget(retry, 0, Qt::AlignHCenter);
            QiroBottomSheet::Params p;
            p.title = QStringLiteral("ویرایش برچسب غذایی");
            p.body = body;
            auto *sheet = new QiroBottomSheet(std::move(p));
            sheet->setObjectName(QStringLiteral("dietary_tag_form_failed"));
            // Closing with the word "retry" is the signal the loop waits for; its check below
            // treats any other way of closing the sheet as giving up.
            retry->setOnPressed([sheet] { sheet->closeWith(QVariant(QStringLiteral("retry"))); });
            return sheet;
        };
        const std::optional<QVariant> again = co_await QiroBottomSheet::show(ctx, failed);
        if (!ctx || !again || again->toString() != QLatin1String("retry")) co_return std::nullopt;
    }
    // The venue choices; unread, the venue stays the tag's own and is not offered.
    QList<VenueChoice> venueChoices;
    if (deps.venues) {
        try {
            const FoodVenueLists lists = co_await deps.venues();
            for (const FoodVenueChoice &v : lists.selectable)
                venueChoices << VenueChoice{v.id, v.name, int(v.branches.size())};
        } catch (const common::WaitAbandoned &) {
            // An abandoned wait must end this coroutine, so it is passed on. Any other failure is
            // swallowed by the next handler and leaves venueChoices empty, which lets the form
            // open without a venue field.
            throw;
        } catch (...) {
        }
        if (!ctx) co_return std::nullopt;
    }
    // All captures are copies, so the builder does not depend on the locals of this coroutine. It
    // makes the widgets and their handlers in one go and hands back the finished sheet.
    auto builder = [deps, tagId, tag, scheduleDelete, venueChoices]() -> QWidget * {
        const bool manage = deps.context.state().canManage(kMenus);
        const bool editing = tagId.has_value();
        // What the user is editing. It lives in a shared_ptr because the handlers and the save
        // coroutine hold it beyond the end of the builder.
        struct Form {
            QString name, description, color = QStringLiteral("#22C55E");
            bool active = true;
            std::optional<QString> venue;
            bool saving = false;
        };
        auto snapshot = std::make_shared<Form>();
        snapshot->color.clear(); // a new form counts as changed: its colour differs from the empty snapshot
        auto form = std::make_shared<Form>();
        if (editing) {
            snapshot->name = form->name = lenient::textOr(tag, "name");
            snapshot->description = form->description = lenient::textOr(tag, "description");
            snapshot->color = form->color = lenient::textOr(tag, "color");
            snapshot->active = form->active = tagData(tag).isActive;
            const QString venue = lenient::textOr(tag, "venue_id");
            // An empty venue id stays an unset optional, so "no venue" has one form only when
            // dirty() compares the two records.
            if (!venue.isEmpty()) snapshot->venue = form->venue = venue;
            // A tag kept without a venue, where there is only one, is that venue's: the
            // field's own choice of it is no change of the user's.
            if (venue.isEmpty() && venueChoices.size() == 1) snapshot->venue = form->venue = venueChoices.first().id;
        }
        // A new tag goes to the venue chosen in the context, else the first one.
        if (!editing && !form->venue && !venueChoices.isEmpty()) {
            // The venue selected in the context counts only if it is among the choices. With
            // choices A and B, a selected B gives B, while a selected C or no selection gives A.
            const auto selected = deps.context.state().selectedVenueId;
            bool known = false;
            for (const VenueChoice &v : venueChoices)
                known = known || (selected && v.id == *selected);
            form->venue = known ? *selected : venueChoices.first().id;
        }
        // Tells whether the form differs from its starting values; the save button and the unsaved
        // changes flag both depend on it. Text is trimmed on the form's side, so typing "Vegan "
        // over a stored "Vegan" is not a change.
        auto dirty = [form, snapshot] {
            return form->name.trimmed() != snapshot->name || form->description.trimmed() != snapshot->description ||
                   form->color.trimmed() != snapshot->color || form->active != snapshot->active ||
                   form->venue != snapshot->venue;
        };

        auto *body = new QWidget;
        auto *col = new QVBoxLayout(body);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(AppSpacing::md);
        // Stays null when there are no venues to offer, so each later use tests it. The form still
        // carries the tag's own venue id in that case and sends it back on save.
        VenueSelectorField *venueField = nullptr;
        if (!venueChoices.isEmpty()) {
            VenueSelectorField::Params vp;
            vp.venues = venueChoices;
            vp.selectedVenueId = form->venue;
            venueField = new VenueSelectorField(vp);
            venueField->setObjectName(QStringLiteral("dietary_tag_venue"));
            col->addWidget(venueField);
        }
        auto *name = new AppTextField;
        name->setObjectName(QStringLiteral("dietary_tag_name"));
        name->setLabel(QStringLiteral("نام برچسب *"));
        name->setHint(QStringLiteral("مثال: گیاهخواری، تند، بدون گلوتن"));
        // Filled before textChanged is connected further down, so setting the starting text does
        // not set off a round of updates.
        name->controller()->setText(form->name);
        col->addWidget(name);
        auto *description = new AppTextField;
        description->setObjectName(QStringLiteral("dietary_tag_description"));
        description->setLabel(QStringLiteral("توضیحات (اختیاری)"));
        description->setHint(QStringLiteral("توضیحاتی در مورد این برچسب غذایی برای مشتریان..."));
        description->setMaxLines(3);
        description->setMinLines(3);
        description->controller()->setText(form->description);
        col->addWidget(description);
        auto *colorHead = new QHBoxLayout;
        colorHead->addWidget(label(QStringLiteral("رنگ نشان برچسب"), 14, 600), 1);
        auto *colorName = label(QString(), 13, 700);
        colorHead->addWidget(colorName);
        col->addLayout(colorHead);
        // One row of presets that scrolls sideways where the sheet is narrower than the row.
        auto *swatchHost = new QWidget;
        swatchHost->setAutoFillBackground(false);
        auto *swatchRow = new QHBoxLayout(swatchHost);
        swatchRow->setContentsMargins(0, 0, 0, 0);
        swatchRow->setSpacing(AppSpacing::m);
        QList<QPair<QString, ColorSwatch *>> swatches;
        for (const auto &[hex, title] : presetColors()) {
            auto *sw = new ColorSwatch(QColor(hex), title);
            sw->setObjectName(QStringLiteral("dietary_tag_color_") + hex.mid(1));
            swatchRow->addWidget(sw);
            swatches << qMakePair(hex, sw);
        }
        swatchRow->addStretch(1);
        auto *swatchScroll = new QScrollArea;
        swatchScroll->setObjectName(QStringLiteral("dietary_tag_colors"));
        swatchScroll->setFrameShape(QFrame::NoFrame);
        swatchScroll->setWidgetResizable(true);
        swatchScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The ignored horizontal policy keeps the row of swatches from dictating the width of the
        // sheet; the ten circles alone need 400 pixels, before the gaps between them.
        swatchScroll->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        swatchScroll->setStyleSheet(
            QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
        swatchScroll->setWidget(swatchHost);
        // With a resizable scroll area the content is fitted to the viewport, but not below its
        // minimum width. Setting the minimum to the full width of the row is what makes it scroll.
        swatchHost->setMinimumWidth(swatchHost->sizeHint().width());
        // The height of the horizontal bar is added to that of the row, so the bar does not cover
        // the circles when it appears.
        swatchScroll->setFixedHeight(swatchHost->sizeHint().height() +
                                     swatchScroll->horizontalScrollBar()->sizeHint().height() + 4);
        col->addWidget(swatchScroll);
        auto *active = new AppSwitchCard(QStringLiteral("وضعیت فعال بودن در کاتالوگ"), QString(), form->active);
        active->setObjectName(QStringLiteral("dietary_tag_active"));
        col->addWidget(active);
        // Both pointers stay null for a new tag and for a user who cannot manage the menus. The
        // update step and the wiring below rely on that to skip the delete.
        AppDangerZoneSection *danger = nullptr;
        AppButton *remove = nullptr;
        if (editing && manage) {
            col->addSpacing(16);
            danger = new AppDangerZoneSection(QStringLiteral("حذف برچسب غذایی"), kDeleteTagNote,
                                              QStringLiteral("حذف برچسب غذایی"), nullptr);
            danger->setObjectName(QStringLiteral("dietary_tag_danger_zone"));
            remove = danger->button();
            remove->setObjectName(QStringLiteral("dietary_tag_delete"));
            col->addWidget(danger);
        }
        col->addStretch(1);

        auto *footer = new QWidget;
        auto *fl = new QVBoxLayout(footer);
        fl->setContentsMargins(0, 0, 0, 0);
        fl->setSpacing(AppSpacing::xs);
        auto *save = new AppButton(manage ? (editing ? QStringLiteral("ذخیره تغییرات") : QStringLiteral("افزودن برچسب"))
                                          : QStringLiteral("ذخیره"),
                                   AppButtonType::primary, AppIcon::check);
        save->setObjectName(QStringLiteral("dietary_tag_save"));
        save->setFullWidth(true);
        fl->addWidget(save);
        if (!manage) {
            auto *note = label(QStringLiteral("شما دسترسی ویرایش ندارید"), 12, 400, roles::error);
            note->setAlignment(Qt::AlignCenter);
            fl->addWidget(note);
        }

        QiroBottomSheet::Params p;
        p.title = editing ? QStringLiteral("ویرایش برچسب غذایی") : QStringLiteral("افزودن برچسب غذایی");
        p.body = body;
        p.footer = footer;
        auto *sheet = new QiroBottomSheet(std::move(p));
        sheet->setObjectName(QStringLiteral("dietary_tag_form_sheet"));
        QPointer<QiroBottomSheet> guard(sheet);

        // The one place where the form's state is carried over to the widgets. Handlers change the
        // form and then call this, so no handler has to know which other widgets depend on its
        // field. If the sheet is gone it returns before using the raw widget pointers it captured.
        auto sync = [=] {
            if (!guard) return;
            // Locks the inputs in two cases: for a user who may only look, and while a save is
            // under way.
            const bool enabled = manage && !form->saving;
            for (auto *f : {name, description})
                f->setEnabled(enabled);
            active->setEnabled(enabled);
            QString chosen;
            for (const auto &[hex, sw] : swatches) {
                // Letter case is ignored, so a tag stored with "#22c55e" still marks the first
                // preset. A colour outside the presets rings no circle and leaves the colour's
                // title empty, but the form keeps its value.
                const bool on = hex.compare(form->color.trimmed(), Qt::CaseInsensitive) == 0;
                sw->setSelected(on);
                sw->setEnabled(enabled);
                if (on)
                    for (const auto &[h, t] : presetColors())
                        if (h == hex) chosen = t;
            }
            colorName->setText(chosen);
            active->setDescription(form->active ? QStringLiteral("این برچسب برای مشتریان قابل مشاهده است")
                                                : QStringLiteral("این برچسب در حال حاضر غیرفعال است"));
            if (venueField) {
                // The parameters are read, adjusted and set as a whole, which keeps the change
                // handler and any error text the field already has.
                VenueSelectorField::Params vp = venueField->params();
                vp.selectedVenueId = form->venue;
                vp.enabled = enabled;
                venueField->setParams(vp);
            }
            // A new form can be saved from the start, since its colour already differs from the
            // empty snapshot; an empty name is caught when the button is pressed. An edited tag
            // needs a real change first.
            save->setEnabled(manage && !form->saving && dirty());
            save->setLoading(form->saving);
            if (danger) danger->setBusy(form->saving);
            // While a save runs, nothing is reported as unsaved. After a success saving is still
            // true when the sheet closes, so the flag is still off at that moment.
            sheet->setHasUnsavedChanges(dirty() && !form->saving);
        };
        // The handlers share this one copy of sync through the pointer instead of each holding its
        // own.
        auto refresh = std::make_shared<std::function<void()>>(sync);
        // The sheet is the context object of the connection, so Qt drops the connection when the
        // sheet is destroyed.
        QObject::connect(name->controller(), &AppTextController::textChanged, sheet, [=](const QString &t) {
            form->name = t;
            // The message goes as soon as the name holds something other than blanks; a name of
            // blanks only keeps it, as the save would refuse it again.
            if (!t.trimmed().isEmpty()) showFieldError(name, std::nullopt);
            (*refresh)();
        });
        QObject::connect(description->controller(), &AppTextController::textChanged, sheet, [=](const QString &t) {
            form->description = t;
            (*refresh)();
        });
        for (const auto &[hex, sw] : swatches) {
            // hex is a structured binding; the plain copy gives the lambda below an ordinary
            // variable to capture.
            const QString h = hex;
            sw->onTap = [=] {
                form->color = h;
                (*refresh)();
            };
        }
        if (venueField) {
            VenueSelectorField::Params vp = venueField->params();
            vp.onChanged = [=](const QString &id) {
                // Choosing the same venue again, or any venue during a save, changes nothing and
                // so triggers no update.
                if (form->saving || form->venue == id) return;
                form->venue = id;
                // Read afresh instead of reusing vp from outside: the update step has changed the
                // field's parameters since then, and the older copy would undo that.
                VenueSelectorField::Params cleared = venueField->params();
                cleared.errorText.reset();
                venueField->setParams(cleared);
                (*refresh)();
            };
            venueField->setParams(vp);
        }
        active->setOnChanged([=](bool on) {
            form->active = on;
            active->setValue(on);
            (*refresh)();
        });
        save->setOnPressed([=] {
            // The one check made before anything is sent. A name of blanks only counts as empty,
            // because the name is trimmed on its way out.
            if (form->name.trimmed().isEmpty()) {
                showFieldError(name, QStringLiteral("وارد کردن نام الزامی است"));
                return;
            }
            // A coroutine lambda reads its captures from the closure object, which must therefore
            // live until the coroutine ends. That is why the callable itself is handed over here,
            // and not a task already started from a temporary lambda.
            common::spawnCallable(
                [=]() -> QCoro::Task<void> {
                    QPointer<QiroBottomSheet> self(sheet);
                    // Set before the update step below, which then disables the fields and the
                    // button, so a second press cannot start another save while this one waits.
                    form->saving = true;
                    for (auto *f : {name, description})
                        showFieldError(f, std::nullopt);
                    (*refresh)();
                    Json b = Json::object();
                    b["name"] = form->name.trimmed().toStdString();
                    if (!form->description.trimmed().isEmpty())
                        b["description"] = form->description.trimmed().toStdString();
                    if (!form->color.trimmed().isEmpty()) b["color"] = form->color.trimmed().toStdString();
                    b["is_active"] = form->active;
                    if (form->venue && !form->venue->isEmpty()) b["venue_id"] = form->venue->toStdString();
                    std::exception_ptr failure;
                    Json saved;
                    try {
                        if (editing)
                            saved = co_await deps.backend.updateDietaryTag(*tagId, b);
                        else
                            saved = co_await deps.backend.createDietaryTag(b);
                    } catch (...) {
                        failure = std::current_exception();
                    }
                    // If the sheet was closed during the wait, the outcome is dropped here, before
                    // any widget is touched or the action tracked.
                    if (!self) co_return;
                    if (failure) {
                        // Lifted first, so that the update step at the end of this branch unlocks
                        // the fields and the user can correct the entry and try again.
                        form->saving = false;
                        try {
                            // The stored exception is thrown again only to sort it by type: an
                            // AppError brings a message of its own, anything else gets the general
                            // one.
                            std::rethrow_exception(failure);
                        } catch (const AppError &e) {
                            if (e.code() == AppErrorCode::validation) {
                                // Validation errors are keyed by the names used in the request
                                // body, so each message lands at the field that caused it. The
                                // venue's message goes through its parameters, since that field is
                                // not an AppTextField.
                                showFieldError(name, e.errors()[QStringLiteral("name")]);
                                showFieldError(description, e.errors()[QStringLiteral("description")]);
                                if (venueField) {
                                    VenueSelectorField::Params vp = venueField->params();
                                    vp.errorText = e.errors()[QStringLiteral("venue_id")];
                                    venueField->setParams(vp);
                                }
                            }
                            QiroToast::showError(QStringLiteral("خطای اعتبارسنجی"), self, e.message());
                        } catch (...) {
                            QiroToast::showError(
                                QStringLiteral("خطا"), self,
                                QStringLiteral("خطا در ذخیره‌سازی اطلاعات برچسب"));
                        }
                        (*refresh)();
                        co_return;
                    }
                    if (deps.tracker) {
                        // An existing tag is tracked under the id the form was opened with; a new
                        // one has no id until the backend answers, so it is taken from the saved
                        // record.
                        deps.tracker->trackAction(
                            editing ? QStringLiteral("update_dietary_tag") : QStringLiteral("create_dietary_tag"),
                            editing ? *tagId : lenient::textOr(saved, "id"), QStringLiteral("catalog"),
                            Json::object({{"name", form->name.trimmed().toStdString()}}));
                    }
                    *snapshot = *form;
                    // The snapshot takes the trimmed text because dirty() trims only the form's
                    // side. After saving "Vegan " the snapshot holds "Vegan" and the form counts
                    // as unchanged.
                    snapshot->name = form->name.trimmed();
                    snapshot->description = form->description.trimmed();
                    snapshot->color = form->color.trimmed();
                    sheet->closeWith(QVariant(true));
                },
                QStringLiteral("tag save"));
        });
        if (remove) {
            // Asks first, then takes one of two routes: through the list's callback if one was
            // given, otherwise straight to the backend.
            remove->setOnPressed([=] {
                common::spawnCallable(
                    [=]() -> QCoro::Task<void> {
                        QPointer<QiroBottomSheet> self(sheet);
                        const bool ok = co_await QiroConfirmBottomSheet::show(
                            sheet, QStringLiteral("حذف برچسب"),
                            QStringLiteral("آیا از حذف این برچسب اطمینان دارید؟ این عمل غیرقابل بازگشت است."),
                            QStringLiteral("حذف برچسب"), QStringLiteral("انصراف"), true);
                        // The sheet may have been closed while the question was open; a
                        // confirmation without a living sheet is not acted on.
                        if (!ok || !self) co_return;
                        if (scheduleDelete) {
                            // Through the list, with its undo: the sheet does not wait for the cloud.
                            scheduleDelete(*tagId, form->name.trimmed());
                            sheet->closeWith(QVariant(true));
                            co_return;
                        }
                        // Without the callback there is no undo: the sheet waits for the backend
                        // and closes with true only on success. On an AppError it stays open and
                        // shows the message.
                        try {
                            co_await deps.backend.deleteDietaryTag(*tagId);
                        } catch (const AppError &e) {
                            if (self) QiroToast::showError(QStringLiteral("خطا"), self, e.message());
                            co_return;
                        }
                        if (self) sheet->closeWith(QVariant(true));
                    },
                    QStringLiteral("tag delete"));
            });
        }
        // Called once by hand, so that the selected colour, the locks and the button are right
        // before the sheet is first shown.
        sync();
        return sheet;
    };
    // Gives the caller what the sheet was closed with: true after a save or a delete.
    co_return co_await QiroBottomSheet::show(ctx, builder);
}

} // namespace qiro::app
