/*
 * Builds a bottom sheet that lists icon packs and hands the picked icon back to the code awaiting
 * it. Search text, type filter, folded packs and the current pick live as members; changing one of
 * them leads to render(), which rebuilds the pack list from the shared icon pack state, while
 * renderFooter() updates the confirm button from the pick alone. The pick leaves the sheet as JSON
 * text through closeWith(), and show() parses it back. Upload and delete run as spawned coroutines
 * that can outlast the sheet, so they check that it still exists after each wait.
 */
#include "features/catalog/presentation/icon_pack_picker_sheet.h"

#include "common/async/spawn.h"
#include "core/errors/network_exception_mapper.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "features/catalog/presentation/catalog_page_widgets.h"
#include "features/catalog/presentation/icon_tile.h"
#include "features/catalog/presentation/icon_upload_sheet.h"
#include "features/catalog/state/catalog_module.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_text_field.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/components/qiro_toast.h"
#include "shared/utils/clear_layout.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/app_skeleton.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/themed_label.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace qiro::app::catalog {

namespace {

// Text that may need several lines goes through here, since word wrap is turned on. Pack names use
// ThemedLabel directly because they are cut short on one line instead.
ThemedLabel *label(const QString &text, int size, int weight, ThemedLabel::ColorRole color = roles::onSurface) {
    auto *l = new ThemedLabel(text, AppTypography::font(size, weight), color);
    l->setWordWrap(true);
    return l;
}

// A pack's header row: taps open or close the pack.
class PackHeader : public QWidget {
public:
    explicit PackHeader(std::function<void()> onTap) : onTap_(std::move(onTap)) { setCursor(Qt::PointingHandCursor); }

protected:
    // A tap counts when the left button is released inside the row, so pressing and dragging out
    // cancels it. The callback reaches render(), which clears this very header out of the list
    // while the handler is still running, so keep the call last and touch no member after it.
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
    }

private:
    std::function<void()> onTap_;
};

// An arrow that points down when open, to the start side when closed.
class ArrowGlyph : public QWidget {
public:
    // The open flag is fixed for the widget's life; togglePack() gets a turned arrow by having
    // render() build a new one.
    explicit ArrowGlyph(bool open) : open_(open) { setFixedSize(20, 20); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        // The theme is looked up on each paint, so a repaint is enough to pick up changed colours.
        const ThemeData &t = AppTheme::of(this);
        AppIcons::paint(p, open_ ? AppIcon::expandMore : AppIcon::chevronEnd, QRectF(rect()),
                        t.colors.onSurfaceVariant);
    }

private:
    bool open_;
};

} // namespace

// Builds the widgets first, then the sheet around them, then connects the data. The button
// handlers capture this and read sheet_ only when pressed, which is why they can be set up before
// sheet_ is assigned. The selected id only marks a tile: chosen_ stays empty until a tap or an
// upload, so reopening with a current icon does not by itself enable the confirm button.
IconPackPickerBottomSheet::IconPackPickerBottomSheet(CatalogPageContext ctx, std::optional<QString> selectedIconId,
                                                     QObject *parent)
    : QObject(parent), ctx_(std::move(ctx)), selectedIconId_(std::move(selectedIconId)) {
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(AppSpacing::md);
    search_ = new AppTextField;
    search_->setObjectName(QStringLiteral("iconPickerSearch"));
    search_->setHint(QStringLiteral("جستجو در آیکون‌ها..."));
    search_->setPrefixIcon(AppIcon::search);
    // The search with the upload beside it, the type chips on their own row (they fit 390 px).
    auto *searchRow = new QHBoxLayout;
    searchRow->setSpacing(AppSpacing::sm);
    searchRow->addWidget(search_, 1);
    col->addLayout(searchRow);
    auto *row = new QHBoxLayout;
    row->setSpacing(AppSpacing::xs);
    chips_ = new QWidget;
    auto *chipRow = new QHBoxLayout(chips_);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->setSpacing(AppSpacing::xs);
    const QList<std::pair<IconPackFilter, QString>> filters = {{IconPackFilter::all, QStringLiteral("همه")},
                                                               {IconPackFilter::system, QStringLiteral("عمومی")},
                                                               {IconPackFilter::custom, QStringLiteral("اختصاصی من")}};
    for (const auto &[value, text] : filters) {
        auto *chip = new AppSelectableChip(text, value == filter_);
        // setFilter() finds the chip to highlight by this name, so the pattern must stay the same
        // in both places.
        chip->setObjectName(QStringLiteral("iconPickerFilter_%1").arg(int(value)));
        chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        const IconPackFilter v = value;
        // The chip's own on/off value is ignored. Tapping the active chip again just sets the same
        // filter, so one filter is in force at all times.
        chip->setOnSelected([this, v](bool) { setFilter(v); });
        chipRow->addWidget(chip);
    }
    row->addWidget(chips_);
    row->addStretch(1);
    auto *upload = new AppButton(QStringLiteral("بارگذاری"), AppButtonType::text, AppIcon::add);
    upload->setObjectName(QStringLiteral("iconPickerUpload"));
    upload->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    upload->setOnPressed([this] { common::spawn(openUploadSheet(), QStringLiteral("icon picker upload")); });
    searchRow->addWidget(upload);
    col->addLayout(row);
    packs_ = new QWidget;
    packs_->setObjectName(QStringLiteral("iconPickerPacks"));
    auto *pl = new QVBoxLayout(packs_);
    pl->setContentsMargins(0, 0, 0, 0);
    pl->setSpacing(AppSpacing::md);
    col->addWidget(packs_);
    col->addStretch(1);

    auto *footer = new QWidget;
    auto *fl = new QVBoxLayout(footer);
    fl->setContentsMargins(0, 0, 0, 0);
    choose_ = new AppButton(QString(), AppButtonType::primary, AppIcon::none);
    choose_->setObjectName(QStringLiteral("iconPickerChoose"));
    choose_->setFullWidth(true);
    choose_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The icon travels as a JSON string in a QVariant, the form show() expects. openUploadSheet()
    // closes with the same form, so a change here has to be made in all three places.
    choose_->setOnPressed([this] {
        if (chosen_) sheet_->closeWith(QVariant(QString::fromStdString(chosen_->toJson().dump())));
    });
    fl->addWidget(choose_);

    QiroBottomSheet::Params p;
    p.title = QStringLiteral("انتخاب آیکون دسته‌بندی");
    p.body = body;
    p.footer = footer;
    sheet_ = new QiroBottomSheet(std::move(p));
    sheet_->setObjectName(QStringLiteral("iconPickerSheet"));
    // From here the sheet owns this object, replacing the parent given to the constructor.
    // Destroying the sheet therefore destroys the picker, and its destructor then clears the alive
    // flag.
    setParent(sheet_);

    // The query is always the trimmed text.
    connect(search_->controller(), &AppTextController::textChanged, this,
            [this](const QString &text) { setQuery(text.trimmed()); });
    IconPacksState &packs = ctx_.catalog.iconPacks().packs();
    // Connected before the load is requested, so a change raised by ensureLoaded() is not missed.
    // The direct render() below draws the state as it stands, which covers packs that are already
    // there and raise no signal.
    connect(&packs, &AsyncStateBase::changed, this, [this] { render(); });
    packs.ensureLoaded();
    render();
    renderFooter();
}

// Running coroutines hold their own copy of this shared flag, so they can still read it after the
// object is gone.
IconPackPickerBottomSheet::~IconPackPickerBottomSheet() { *alive_ = false; }

// Completes with none when the sheet closes without a result, with empty text, or with text that
// does not parse as an icon; the caller cannot tell these cases apart. The builder captures
// copies, so it does not depend on this call's parameters.
QCoro::Task<std::optional<IconItem>> IconPackPickerBottomSheet::show(QWidget *context, CatalogPageContext ctx,
                                                                     std::optional<QString> selectedIconId) {
    std::function<QWidget *()> builder = [ctx, selectedIconId]() -> QWidget * {
        return (new IconPackPickerBottomSheet(ctx, selectedIconId))->sheet();
    };
    const auto result = co_await QiroBottomSheet::show(context, builder);
    if (!result || result->toString().isEmpty()) co_return std::nullopt;
    try {
        co_return IconItem::fromJson(common::json::parseStrict(result->toString().toUtf8()));
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

// The reference comes from the tapped tile's own handler, so the icon is copied into chosen_
// before render() replaces the tiles. Do not use the parameter after that.
void IconPackPickerBottomSheet::choose(const IconItem &icon) {
    chosen_ = icon;
    render();
    renderFooter();
}

void IconPackPickerBottomSheet::setQuery(const QString &query) {
    // Typing a space after a word leaves the trimmed query unchanged, and this skips a full
    // rebuild of the list.
    if (query == query_) return;
    query_ = query;
    render();
}

void IconPackPickerBottomSheet::setFilter(IconPackFilter filter) {
    filter_ = filter;
    const auto chips = chips_->findChildren<AppSelectableChip *>();
    for (auto *chip : chips)
        chip->setSelected(chip->objectName() == QStringLiteral("iconPickerFilter_%1").arg(int(filter)));
    render();
}

// During a search all packs count as open, so matches are not hidden in a folded pack. Otherwise a
// pack without an entry in open_ is open, which means packs start unfolded.
bool IconPackPickerBottomSheet::isPackOpen(const QString &packId) const {
    if (!query_.isEmpty()) return true;
    return open_.value(packId, true);
}

void IconPackPickerBottomSheet::togglePack(const QString &packId) {
    // Without a query, the first tap on an untouched pack reads the default true and stores false;
    // the next tap stores true. The entry is keyed by pack id, so it survives rebuilds of the
    // list.
    open_[packId] = !isPackOpen(packId);
    render();
}

// Searches only the widgets now under packs_, so the result is null when the icon has no tile
// there, for example because its pack is folded. Do not keep the pointer, as the next render()
// replaces the tiles.
AppIconTile *IconPackPickerBottomSheet::tileFor(const QString &iconId) const {
    return packs_->findChild<AppIconTile *>(QStringLiteral("iconTile_") + iconId);
}

void IconPackPickerBottomSheet::renderFooter() {
    choose_->setText(chosen_ ? QStringLiteral("انتخاب «%1»").arg(chosen_->name)
                             : QStringLiteral("یک آیکون انتخاب کنید"));
    choose_->setEnabled(chosen_.has_value());
}

// Clears the list and draws exactly one of four views: error, skeleton, empty message or packs.
// The order of the tests matters, since the later ones rely on list being non-null.
void IconPackPickerBottomSheet::render() {
    auto *pl = static_cast<QVBoxLayout *>(packs_->layout());
    clearLayout(pl, ClearedWidgets::detached);
    const IconPacksState &state = ctx_.catalog.iconPacks().packs();
    const auto *list = state.valueOrNull();
    // The error view needs both a failure and no data. If a reload fails while a list is still
    // held, the list stays on screen.
    if (!list && state.state().hasError()) {
        auto *banner = new ErrorBanner(QStringLiteral("خطا در دریافت بسته‌های آیکون"));
        banner->setObjectName(QStringLiteral("iconPickerError"));
        pl->addWidget(banner);
        return;
    }
    if (!list) {
        auto *group = new AppSkeletonGroup;
        auto *gl = new QVBoxLayout(group);
        gl->setContentsMargins(0, 0, 0, 0);
        gl->setSpacing(AppSpacing::sm);
        // Two placeholder cards of four tiles, with the same margins and grid setting as the real
        // cards, so the layout shifts little when the packs arrive.
        for (int c = 0; c < 2; ++c) {
            auto *card = new AppCard(nullptr, QMargins(8, 8, 8, 8));
            auto *head = new QHBoxLayout;
            head->addWidget(new AppSkeleton(120, 18));
            head->addStretch(1);
            head->addWidget(new AppSkeleton(48, 18, SkeletonShape::roundedRectangle, CornerRadii::all(9)));
            card->contentLayout()->addLayout(head);
            card->contentLayout()->addSpacing(8);
            auto *grid = new IconTileGrid(80);
            for (int i = 0; i < 4; ++i)
                grid->addTile(AppIconTile::skeleton());
            card->contentLayout()->addWidget(grid);
            gl->addWidget(card);
        }
        pl->addWidget(group);
        return;
    }
    const auto visible = visibleIconPacks(*list, filter_, query_, false);
    if (visible.empty()) {
        auto *empty = new QWidget;
        empty->setObjectName(QStringLiteral("iconPickerEmpty"));
        auto *el = new QVBoxLayout(empty);
        el->setSpacing(AppSpacing::sm);
        el->addWidget(new IconGlyph(int(AppIcon::grid), 48), 0, Qt::AlignHCenter);
        // A query takes precedence over the filter in the wording: with text typed under the
        // custom filter, the message names the text, not the lack of uploads. The upload button
        // below depends on the filter alone and appears in both cases.
        QString title = !query_.isEmpty() ? QStringLiteral("هیچ آیکونی با عبارت «%1» یافت نشد.").arg(query_)
                        : filter_ == IconPackFilter::custom
                            ? QStringLiteral("هنوز آیکون اختصاصی بارگذاری نکرده‌اید.")
                            : QStringLiteral("هیچ بسته آیکونی یافت نشد.");
        auto *t = label(title, 14, 600, roles::onSurfaceVariant);
        t->setAlignment(Qt::AlignCenter);
        el->addWidget(t);
        if (filter_ == IconPackFilter::custom) {
            auto *first = new AppButton(QStringLiteral("بارگذاری اولین آیکون اختصاصی"), AppButtonType::secondary);
            first->setObjectName(QStringLiteral("iconPickerFirstUpload"));
            first->setOnPressed([this] { common::spawn(openUploadSheet(), QStringLiteral("icon picker upload")); });
            el->addWidget(first, 0, Qt::AlignHCenter);
        }
        pl->addWidget(empty);
        return;
    }
    for (const IconPack &pack : visible) {
        const bool custom = isCustomPack(pack);
        const bool open = isPackOpen(pack.id);
        auto *card = new AppCard(nullptr, QMargins(8, 8, 8, 8));
        card->setObjectName(QStringLiteral("iconPickerPack_") + pack.id);
        // The tap and delete handlers outlive this loop and the local list, so they capture copies
        // of the id and the icon, not references to the pack.
        const QString packId = pack.id;
        auto *header = new PackHeader([this, packId] { togglePack(packId); });
        header->setObjectName(QStringLiteral("iconPickerPackHeader_") + pack.id);
        auto *hl = new QHBoxLayout(header);
        hl->setContentsMargins(0, 0, 0, 0);
        hl->setSpacing(AppSpacing::sm);
        hl->addWidget(new ArrowGlyph(open));
        auto *name = new ThemedLabel(pack.name, AppTypography::font(14, 700), roles::onSurface);
        name->setElide(true);
        hl->addWidget(name, 1);
        hl->addWidget(new AppStatusChip(custom ? QStringLiteral("اختصاصی") : QStringLiteral("عمومی"),
                                        custom ? AppStatusChipType::info : AppStatusChipType::neutral));
        // The count is shown in Persian digits, so 12 reads ۱۲.
        hl->addWidget(label(MoneyFormatter::convertEnglishToPersianNumbers(QString::number(displayedIconCount(pack))),
                            12, 600, roles::onSurfaceVariant));
        card->contentLayout()->addWidget(header);
        if (open) {
            card->contentLayout()->addSpacing(8);
            const auto icons = iconsMatching(pack, query_);
            if (icons.empty()) {
                // An empty query means the pack itself holds nothing to show; otherwise it has no
                // icon matching the search.
                auto *none = label(query_.isEmpty() ? QStringLiteral("این بسته خالی است.")
                                                    : QStringLiteral("هیچ آیکونی با این نام در این بسته نیست."),
                                   12, 400, roles::onSurfaceVariant);
                none->setAlignment(Qt::AlignCenter);
                card->contentLayout()->addWidget(none);
            } else {
                auto *grid = new IconTileGrid(80);
                for (const IconItem &icon : icons) {
                    AppIconTile::Params tp;
                    tp.icon = icon;
                    // The id passed in marks a tile only while nothing is chosen. Opened with icon
                    // A, a tap on B leaves B alone marked; if B is then deleted, chosen_ is reset
                    // and the next render marks A again.
                    tp.isSelected = chosen_ ? chosen_->id == icon.id : (selectedIconId_ && *selectedIconId_ == icon.id);
                    tp.inPicker = true;
                    tp.isCustom = custom;
                    tp.showName = true;
                    tp.showTypeBadge = true;
                    tp.onTap = [this, icon] { choose(icon); };
                    // Only tiles of custom packs get a delete handler.
                    if (custom)
                        tp.onDelete = [this, packId, icon] {
                            common::spawn(deleteCustomIcon(packId, icon), QStringLiteral("icon delete"));
                        };
                    grid->addTile(new AppIconTile(std::move(tp)));
                }
                card->contentLayout()->addWidget(grid);
            }
        }
        pl->addWidget(card);
    }
}

// The parameters are taken by value because the coroutine continues after the tile that started it
// may have been replaced. After each wait both the flag and the guarded sheet pointer are checked
// before any member is used.
QCoro::Task<void> IconPackPickerBottomSheet::deleteCustomIcon(QString packId, IconItem icon) {
    const auto alive = alive_;
    QPointer<QiroBottomSheet> sheet(sheet_);
    const bool confirmed = co_await QiroConfirmBottomSheet::show(
        sheet_, QStringLiteral("حذف"), QStringLiteral("آیا از حذف آیکون «%1» اطمینان دارید؟").arg(icon.name),
        QStringLiteral("حذف آیکون اختصاصی"), QStringLiteral("انصراف"), true);
    if (!confirmed || !*alive || !sheet) co_return;
    IconPackMutations &mutations = ctx_.catalog.iconPacks().mutations();
    // The exception is stored instead of reported inside the catch, so the check that the sheet
    // still exists runs before either toast is shown.
    std::exception_ptr failure;
    try {
        co_await mutations.deleteIcon(packId, icon.id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive || !sheet) co_return;
    if (failure) {
        QiroToast::showError(QStringLiteral("خطا"), sheet_,
                             QStringLiteral("خطا در حذف آیکون: ") +
                                 userMessage(failure, QStringLiteral("خطای ناشناخته")));
        co_return;
    }
    // Drops a pick that was just deleted, which disables the confirm button so the sheet cannot
    // return an icon that no longer exists. A different pick is kept.
    if (chosen_ && chosen_->id == icon.id) {
        chosen_.reset();
        renderFooter();
    }
    QiroToast::showSuccess(sheet_, QStringLiteral("آیکون با موفقیت حذف شد."), QStringLiteral("حذف شد"));
}

// A finished upload counts as the pick and closes the picker at once, with no press on the confirm
// button. If the upload sheet ends without an icon, the picker stays open with its earlier pick
// unchanged.
QCoro::Task<void> IconPackPickerBottomSheet::openUploadSheet() {
    const auto alive = alive_;
    QPointer<QiroBottomSheet> sheet(sheet_);
    const std::optional<QString> noPack;
    const auto icon = co_await UploadIconBottomSheet::show(sheet_, ctx_, noPack);
    if (!icon || !*alive || !sheet) co_return;
    chosen_ = *icon;
    sheet_->closeWith(QVariant(QString::fromStdString(icon->toJson().dump())));
}

} // namespace qiro::app::catalog
