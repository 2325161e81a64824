/*
 * Holds the editable state of one food, from the server's answer to the request that saves it.
 * Loading fills the fields and then copies them into a baseline, and the dirty check compares the
 * two, so a refresh can't overwrite edits. Saving expects validation first, then turns the fields
 * into a payload plus the parts kept beside it, such as groups, tags, branch overrides and the
 * recipe. Pictures form a list in which indexes shift as items go, so running uploads are tracked
 * by key. Mutating methods emit `changed` for the views.
 */
#include "features/foods/state/food_form_state.h"

#include "common/json/lenient.h"
#include "features/foods/state/toman_amount.h"
#include "shared/utils/money_formatter.h"
#include "shared/utils/number_text.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace lenient = qiro::common::json::lenient;

namespace qiro::app {

const QString FoodFormState::kNameRequired = QStringLiteral("وارد کردن نام الزامی است");

namespace {

using Json = common::json::Json;

QStringList idsOf(const std::vector<FoodFormChoice> &choices) {
    QStringList ids;
    for (const auto &c : choices)
        ids << c.id;
    return ids;
}

// Reads leniently: anything but an array gives an empty list, and entries that aren't objects are
// skipped.
std::vector<FoodFormChoice> choicesOf(const Json &list) {
    std::vector<FoodFormChoice> out;
    if (!list.is_array()) return out;
    for (const Json &item : list) {
        if (!item.is_object()) continue;
        out.push_back({lenient::textOrNumberOr(item, "id"), lenient::textOrNumberOr(item, "name"),
                       lenient::textOrNumberOr(item, "color")});
    }
    return out;
}

} // namespace

// Compares ids without regard to order, so picking the same categories in another sequence is no
// edit: [1, 2] matches [2, 1]. Lists of different length are told apart before the set is built.
bool sameIdSet(const QStringList &a, const QStringList &b) {
    if (a.size() != b.size()) return false;
    const QSet<QString> first(a.begin(), a.end());
    for (const QString &id : b)
        if (!first.contains(id)) return false;
    return true;
}

FoodFormState::FoodFormState(std::optional<QString> foodId, std::optional<QString> categoryId, QObject *parent)
    : StateBase(parent), foodId_(std::move(foodId)), categoryId_(std::move(categoryId)) {
    // A new food opened from a category list starts in it; that alone is no change.
    if (!foodId_ && categoryId_ && !categoryId_->isEmpty() && *categoryId_ != QLatin1String("all"))
        categoryIds << *categoryId_;
    // The preselected category becomes part of the baseline, which is what keeps an untouched new
    // form from being dirty.
    initialCategoryIds_ = categoryIds;
}

// Takes fresh server data only when nothing would be lost: during a save or with unsaved edits it
// changes nothing and returns false. On success `populate` has already emitted `changed` once
// before `repopulated` goes out.
bool FoodFormState::refreshFrom(const Json &food) {
    if (isSaving || isFormDirty()) return false;
    populate(food);
    emit repopulated();
    emit changed();
    return true;
}

void FoodFormState::populate(const Json &food) {
    const QString venue = lenient::textOrNumberOr(food, "venue_id");
    venueId = venue.isEmpty() ? std::nullopt : std::optional<QString>(venue);
    name = lenient::textOrNumberOr(food, "name");
    description = lenient::textOrNumberOr(food, "description");
    // The value is read as a double and cut to whole minutes, so "20.7" becomes 20. Text that
    // isn't a number, or one that doesn't pass the integer check, falls back to 15.
    bool prepOk = false;
    const double prepText = lenient::textOrNumberOr(food, "prep_time_minutes").toDouble(&prepOk);
    const auto prep = common::json::checkedNumber<int>(prepText, common::json::Fraction::truncate);
    prepTime = QString::number(prepOk && prep ? *prep : 15);

    QString base = lenient::textOrNumberOr(food, "base_price");
    if (base.isEmpty()) base = lenient::textOrNumberOr(food, "price");
    const double amount = base.toDouble();
    if (amount > 0) price = MoneyFormatter::formatPrice(QVariant(amount));

    availabilityStatus = lenient::textOrNumberOr(food, "availability_status");
    if (availabilityStatus.isEmpty()) {
        // Without a status the older boolean decides, and only an explicit `false` makes the food
        // unavailable. A missing or non-boolean `is_active` counts as active.
        const bool active =
            !food.contains("is_active") || !food["is_active"].is_boolean() || food["is_active"].get<bool>();
        availabilityStatus = active ? QStringLiteral("active") : QStringLiteral("unavailable");
    }
    dietaryTags = choicesOf(food.value("dietary_tags", Json::array()));
    modifierGroups = choicesOf(food.value("modifier_groups", Json::array()));

    categoryIds.clear();
    for (const auto &c : choicesOf(food.value("categories", Json::array()))) {
        categoryIds << c.id;
        categoryNames[c.id] = c.name;
    }
    sortOrder = lenient::textOrNumberOr(food, "sort_order").toInt();

    gallery.clear();
    currentImageIndex = primaryImageIndex = 0;
    deletedMediaIds.clear();
    const QString mainMedia = lenient::textOrNumberOr(food, "main_media_id");
    // The cloud groups media by collection ({"all": [...]}); older answers give one list.
    const Json grouped = food.value("media", Json::array());
    Json media = Json::array();
    if (grouped.is_array()) media = grouped;
    if (grouped.is_object())
        for (const auto &[collection, items] : grouped.items())
            if (items.is_array())
                for (const Json &m : items)
                    media.push_back(m);
    {
        for (const Json &m : media) {
            if (!m.is_object()) continue;
            // Derived files are no pictures of their own: entries with a parent, or marked as
            // thumbnails, are left out of the gallery.
            if (!lenient::textOrNumberOr(m, "parent_id").isEmpty() ||
                lenient::textOrNumberOr(m, "variant") == QLatin1String("thumbnail"))
                continue;
            FoodGalleryItem item;
            item.mediaId = lenient::textOrNumberOr(m, "id");
            item.url = lenient::textOrNumberOr(m, "file_url");
            // The full picture stands in as the thumbnail until a variant named "thumbnail"
            // replaces it.
            item.thumbnailUrl = item.url;
            const Json variants = m.value("variants", Json::array());
            if (variants.is_array())
                for (const Json &v : variants)
                    if (lenient::textOrNumberOr(v, "variant") == QLatin1String("thumbnail"))
                        item.thumbnailUrl = lenient::textOrNumberOr(v, "file_url");
            // The size before the push is the index this item is about to get. With two pictures
            // kept so far, a match makes index 2 primary; skipped entries don't count.
            if (mainMedia == *item.mediaId) primaryImageIndex = int(gallery.size());
            gallery.push_back(item);
        }
    }
    // Foods without usable media may still carry plain links. They become one item without a media
    // id, and if just one of the two links is present it serves as both.
    if (gallery.empty()) {
        const QString image = lenient::textOrNumberOr(food, "image_url"),
                      thumb = lenient::textOrNumberOr(food, "thumbnail_url");
        if (!image.isEmpty() || !thumb.isEmpty()) {
            FoodGalleryItem item;
            item.url = image.isEmpty() ? thumb : image;
            item.thumbnailUrl = thumb.isEmpty() ? image : thumb;
            gallery.push_back(item);
        }
    }

    // The baseline has to be taken after the fields are filled, or the form would be dirty right
    // after loading. Branch overrides get theirs in `loadBranchOverrides`, and the recipe answers
    // for itself through `formula.isDirty()`.
    initialName_ = name;
    initialPrice_ = price;
    initialPrepTime_ = prepTime;
    initialDescription_ = description;
    initialStatus_ = availabilityStatus;
    initialVenueId_ = venueId;
    initialPrimaryImageIndex_ = primaryImageIndex;
    initialCategoryIds_ = categoryIds;
    initialTagIds_ = idsOf(dietaryTags);
    initialGroupIds_ = idsOf(modifierGroups);
    emit changed();
}

bool FoodFormState::isFormDirty() const {
    // Local bytes or a staged upload mean a picture the saved food doesn't have yet, so no
    // baseline is needed for them.
    for (const auto &item : gallery)
        if (!item.bytes.isEmpty() || item.stagedUploadId) return true;
    if (!deletedMediaIds.isEmpty()) return true;
    if (name != initialName_ || price != initialPrice_ || prepTime != initialPrepTime_ ||
        description != initialDescription_)
        return true;
    if (availabilityStatus != initialStatus_ || venueId != initialVenueId_ ||
        primaryImageIndex != initialPrimaryImageIndex_)
        return true;
    if (!sameIdSet(categoryIds, initialCategoryIds_)) return true;
    if (!sameIdSet(idsOf(dietaryTags), initialTagIds_)) return true;
    if (!sameIdSet(idsOf(modifierGroups), initialGroupIds_)) return true;
    if (branchOverrides != initialBranchOverrides_) return true;
    return formula.isDirty();
}

// Replaces the overrides with the server's list and makes that the new baseline. The return value
// tells whether the prices could be read; it is also kept in `branchOverridesKnown`, which
// `buildResult` consults.
bool FoodFormState::loadBranchOverrides(const Json &list) {
    branchOverrides.clear();
    bool readable = true;
    if (list.is_array()) {
        for (const Json &item : list) {
            if (!item.is_object()) continue;
            const QString branch = lenient::textOrNumberOr(item, "branch_id");
            if (branch.isEmpty()) continue;
            Json entry = Json::object();
            entry["branch_id"] = branch.toStdString();
            // Missing or non-boolean flags take the harmless default: available, and not out of
            // stock.
            entry["is_available"] = item.contains("is_available") && item["is_available"].is_boolean()
                                        ? item["is_available"].get<bool>()
                                        : true;
            entry["is_out_of_stock"] = item.contains("is_out_of_stock") && item["is_out_of_stock"].is_boolean()
                                           ? item["is_out_of_stock"].get<bool>()
                                           : false;
            // Null means the branch has no price of its own, which differs from an override of 0.
            entry["price_override"] = nullptr;
            if (item.contains("price_override") && !item["price_override"].is_null()) {
                const Json &raw = item["price_override"];
                bool ok = raw.is_number();
                double value = ok ? raw.get<double>() : 0;
                // A price may arrive as text, with Persian or Arabic digits; "۵۰۰۰" is read as
                // 5000.
                if (raw.is_string())
                    value =
                        MoneyFormatter::cleanPersianAndArabicToEnglish(QString::fromStdString(raw.get<std::string>()))
                            .toDouble(&ok);
                // One unreadable price ends the load and marks the whole list unknown.
                // `buildResult` then sends no overrides, so a partly read list never goes out.
                if (!ok || !std::isfinite(value)) {
                    readable = false;
                    break;
                }
                entry["price_override"] = value;
            }
            branchOverrides.emplace_back(branch, entry);
        }
    }
    initialBranchOverrides_ = branchOverrides;
    branchOverridesKnown = readable;
    emit changed();
    return readable;
}

void FoodFormState::setBranchOverride(const QString &branchId, Json entry) {
    // An existing entry is replaced in place, which keeps the order. The dirty check compares this
    // list in sequence, so setting an entry back to its old value makes it equal to the baseline
    // again.
    for (auto &[id, existing] : branchOverrides)
        if (id == branchId) {
            existing = std::move(entry);
            emit changed();
            return;
        }
    branchOverrides.emplace_back(branchId, std::move(entry));
    emit changed();
}

std::optional<Json> FoodFormState::branchOverride(const QString &branchId) const {
    for (const auto &[id, entry] : branchOverrides)
        if (id == branchId) return entry;
    return std::nullopt;
}

void FoodFormState::applyDefaultVenue(const QStringList &venueIds, const std::optional<QString> &selectedVenueId) {
    // A default is only for a new food without a venue; an existing food or an earlier choice is
    // left alone.
    if (isEditing() || (venueId && !venueId->isEmpty()) || venueIds.isEmpty()) return;
    // The selected venue counts only if it is among the offered ones, otherwise the first is
    // taken. The list is known to hold at least one id here.
    venueId = selectedVenueId && venueIds.contains(*selectedVenueId) ? *selectedVenueId : venueIds.first();
    emit changed();
}

bool FoodFormState::validate() {
    // Old errors go first, so a corrected field loses its message on the next check.
    fieldErrors.clear();
    if (name.trimmed().isEmpty()) fieldErrors[QStringLiteral("name")] = kNameRequired;
    const TomanAmount amount = TomanAmount::parse(price);
    if (!amount.ok()) fieldErrors[QStringLiteral("base_price")] = amount.error;
    emit changed();
    return fieldErrors.isEmpty();
}

Json FoodFormState::buildPayload() const {
    Json p = Json::object();
    p["name"] = name.trimmed().toStdString();
    if (venueId && !venueId->isEmpty()) p["venue_id"] = venueId->toStdString();
    p["description"] = description.trimmed().toStdString();
    // A price that can't be parsed would be sent as 0, so callers should let `validate` pass
    // before they build the payload.
    p["base_price"] = TomanAmount::parse(price).value.value_or(0);
    bool prepOk = false;
    // The user may type Persian or Arabic digits, which are converted before parsing. Text that
    // still isn't an integer gives 15, the same fallback as in `populate`.
    const int prep = MoneyFormatter::cleanPersianAndArabicToEnglish(prepTime).toInt(&prepOk);
    p["prep_time_minutes"] = prepOk ? prep : 15;
    p["availability_status"] = availabilityStatus.toStdString();
    p["is_active"] = isActive();
    p["sort_order"] = sortOrder;
    Json cats = Json::array();
    for (const QString &id : categoryIds)
        cats.push_back(id.toStdString());
    p["category_ids"] = cats;
    Json staged = Json::array();
    for (const auto &item : gallery)
        if (item.stagedUploadId) staged.push_back(item.stagedUploadId->toStdString());
    if (!staged.empty()) p["staged_upload_ids"] = staged;
    if (!gallery.empty()) {
        // The clamp keeps the index inside the gallery; it needs at least one item, which the
        // condition above ensures.
        const auto &primary = gallery[std::clamp(primaryImageIndex, 0, int(gallery.size()) - 1)];
        // A saved picture is named by its media id and a new one by its staged upload id. A
        // picture with neither, such as a plain link, adds no main picture key.
        if (primary.mediaId)
            p["main_media_id"] = primary.mediaId->toStdString();
        else if (primary.stagedUploadId)
            p["main_staged_upload_id"] = primary.stagedUploadId->toStdString();
    }
    if (!deletedMediaIds.isEmpty()) {
        Json deleted = Json::array();
        for (const QString &id : deletedMediaIds)
            deleted.push_back(id.toStdString());
        p["deleted_media_ids"] = deleted;
    }
    if (formula.mode == FoodInventoryMode::automatic) {
        p["auto_create_ingredient"] = true;
        if (formula.autoUnitCategoryId) p["unit_category_id"] = formula.autoUnitCategoryId->toStdString();
        // An empty or unreadable quantity is sent as 1.
        p["formula_quantity"] = number_text::asDoubleOrNull(formula.autoQuantity).value_or(1);
        p["formula_type"] = "retail";
    }
    return p;
}

Json FoodFormState::buildResult() const {
    Json r = Json::object();
    r["action"] = isEditing() ? "update" : "create";
    r["payload"] = buildPayload();
    Json groups = Json::array();
    for (const auto &g : modifierGroups)
        groups.push_back(g.id.toStdString());
    r["modifierGroupIds"] = groups;
    Json tags = Json::array();
    for (const auto &t : dietaryTags)
        tags.push_back(t.id.toStdString());
    r["dietaryTagIds"] = tags;
    Json overrides = Json::array();
    // Overrides that couldn't be read leave this array empty; the entries held in memory are not
    // sent.
    if (branchOverridesKnown)
        for (const auto &[id, entry] : branchOverrides)
            overrides.push_back(entry);
    r["branchOverrides"] = overrides;
    if (formula.mode == FoodInventoryMode::formula) r["formulaPayload"] = formula.formulaPayload();
    // Deletion is asked for only when an existing food had a recipe loaded and the user has
    // switched to no inventory.
    if (isEditing() && formula.mode == FoodInventoryMode::none && formula.hasLoadedFormula) r["deleteFormula"] = true;
    return r;
}

quint64 FoodFormState::addLocalImage(QByteArray bytes) {
    FoodGalleryItem item;
    item.bytes = std::move(bytes);
    item.isUploading = true;
    // The key is what the upload uses to find its picture later, because deleting another picture
    // moves the indexes. Keys count up and are not reused within this form.
    item.localKey = ++lastLocalKey_;
    gallery.push_back(std::move(item));
    currentImageIndex = int(gallery.size()) - 1;
    if (gallery.size() == 1) primaryImageIndex = 0;
    emit changed();
    return lastLocalKey_;
}

int FoodFormState::indexOfUpload(quint64 key) const {
    for (int i = 0; i < int(gallery.size()); ++i)
        if (gallery[i].localKey == key) return i;
    return -1;
}

void FoodFormState::setUploadProgress(quint64 key, double fraction) {
    const int i = indexOfUpload(key);
    if (i < 0) return; // removed while it uploaded
    gallery[i].uploadProgress = fraction;
    emit changed();
}

void FoodFormState::finishUpload(quint64 key, const QString &stagedUploadId) {
    const int i = indexOfUpload(key);
    if (i < 0) return;
    // With the staged id set, the picture enters the payload at the next build.
    gallery[i].stagedUploadId = stagedUploadId;
    gallery[i].isUploading = false;
    emit changed();
}

bool FoodFormState::dropFailedUpload(quint64 key) {
    const int i = indexOfUpload(key);
    if (i < 0) return false;
    gallery.erase(gallery.begin() + i);
    // If the last picture went, the view steps back to the new last one. For an empty gallery the
    // size minus one is -1, which the clamp lifts to 0.
    if (currentImageIndex >= int(gallery.size())) currentImageIndex = std::clamp(int(gallery.size()) - 1, 0, 999);
    if (gallery.empty())
        primaryImageIndex = 0;
    else if (i == primaryImageIndex)
        primaryImageIndex = 0;
    else if (i < primaryImageIndex)
        --primaryImageIndex;
    emit changed();
    return true;
}

namespace {
// True for a picture known only by its address: not saved as media, not staged and not being
// uploaded.
bool isLinkOnly(const FoodGalleryItem &g) {
    return !g.mediaId && !g.stagedUploadId && g.bytes.isEmpty() && !g.isUploading && !g.url.isEmpty();
}
} // namespace

// Finds a linked picture that must be uploaded too, which is the case only once the gallery holds
// a staged upload. Returns the index of the first one, or -1 when there is nothing to do.
int FoodFormState::linkedPictureToUpload() const {
    const bool namesNew =
        std::any_of(gallery.begin(), gallery.end(), [](const FoodGalleryItem &g) { return g.stagedUploadId; });
    if (!namesNew) return -1;
    const auto it = std::find_if(gallery.begin(), gallery.end(), isLinkOnly);
    return it == gallery.end() ? -1 : int(it - gallery.begin());
}

void FoodFormState::keepLinkedPicture(const QString &url, const QString &stagedUploadId) {
    for (auto &g : gallery)
        if (isLinkOnly(g) && g.url == url) {
            // The staged id ends the item's link-only state, so the next call to
            // `linkedPictureToUpload` moves on to another picture.
            g.stagedUploadId = stagedUploadId;
            emit changed();
            return;
        }
}

bool FoodFormState::isUploadingImages() const {
    return std::any_of(gallery.begin(), gallery.end(), [](const FoodGalleryItem &g) { return g.isUploading; });
}

void FoodFormState::deleteImage(int index) {
    if (index < 0 || index >= int(gallery.size())) return;
    // The id is noted before the erase destroys the item. Pictures without a media id were never
    // saved as media, so there is nothing to delete for them on the server.
    if (gallery[index].mediaId) deletedMediaIds << *gallery[index].mediaId;
    gallery.erase(gallery.begin() + index);
    if (gallery.empty()) {
        currentImageIndex = primaryImageIndex = 0;
    } else {
        if (currentImageIndex >= int(gallery.size())) currentImageIndex = int(gallery.size()) - 1;
        // Same shift as in `dropFailedUpload`: the primary role falls to the first picture if its
        // own was deleted, and follows its picture down if an earlier one was.
        if (index == primaryImageIndex)
            primaryImageIndex = 0;
        else if (index < primaryImageIndex)
            --primaryImageIndex;
    }
    emit changed();
}

} // namespace qiro::app
