/*
 * Holds everything the bundle form edits and turns it into the JSON of a save. Loading copies a
 * bundle into public fields and then takes a baseline from those same fields, which the dirty
 * check later compares against. Prices stay as typed text and are read as numbers only when
 * figures, step checks or the body need them. Removed stored pictures are remembered for the save,
 * while newly uploaded ones travel by their staged ids. Code that writes the public fields
 * directly has to call touch() itself for listeners to hear of it.
 */
#include "features/bundles/state/bundle_form_state.h"

namespace qiro::app {

namespace {

// Blank text becomes JSON null instead of an empty string: "   " gives null, " New " gives "New".
Json textOrNull(const QString &t) {
    const QString trimmed = t.trimmed();
    return trimmed.isEmpty() ? Json(nullptr) : Json(trimmed.toStdString());
}

// No value is sent as an explicit null, so the key stays in the line.
Json optionalNumber(const std::optional<double> &d) { return d ? Json(*d) : Json(nullptr); }

// Same ids, order aside.
bool sameIds(const QStringList &now, const QStringList &before) {
    // The loop only finds ids that were added; without the size test, going from {a, b} to {a}
    // would pass as the same.
    if (now.size() != before.size()) return false;
    for (const QString &id : now)
        if (!before.contains(id)) return false;
    return true;
}

} // namespace

// Whether an id is given here decides isEditing(); populate() does not change it.
BundleFormState::BundleFormState(std::optional<QString> bundleId, QObject *parent)
    : QObject(parent), bundleId_(std::move(bundleId)) {}

void BundleFormState::populate(const Bundle &b) {
    venueId = b.venueId;
    name = b.name;
    badgeText = b.badgeText.value_or(QString());
    description = b.description.value_or(QString());
    availabilityStatus = b.availabilityStatus;
    autoResolveStock = b.autoResolveStock;
    isFeatured = b.isFeatured;
    isCustomizable = b.isCustomizable;
    discountTarget = b.discountTarget;
    pricingStrategy = b.pricingStrategy;
    // The qualified name is needed: inside this class the member percentText hides the free
    // function of the same name. The two calls to amountText are the same case.
    percentText = qiro::app::percentText(b.discountPercentage);
    amountText = qiro::app::amountText(b.discountAmount);
    priceText = qiro::app::amountText(b.price);
    selectedDietaryTags = b.dietaryTags;
    menuIds = b.menuIds;
    if (menuIds.isEmpty())
        for (const auto &m : b.menus)
            menuIds << m.id;
    items.clear();
    // A line without its food cannot be shown or priced: it leaves the form (and the next save).
    for (const BundleItem &i : b.items)
        if (i.food)
            items.emplace_back(*i.food, i.id, i.quantity, i.pricingType, i.discountPercentage, i.discountAmount,
                               i.fixedPrice, i.allowModifiers);
    // Picture removals not yet saved are dropped too, so a reload does not carry them into the
    // next body.
    deletedMediaIds.clear();
    gallery.clear();
    currentImageIndex = 0;
    mainImageIndex = 0;
    const bool noGroups = !b.media || b.media->empty();
    // Without media groups the gallery gets at most one picture, built from the bundle's own image
    // and thumbnail.
    if (noGroups) {
        if ((b.imageUrl && !b.imageUrl->isEmpty()) || (b.thumbnailUrl && !b.thumbnailUrl->isEmpty()))
            gallery.push_back({b.mainMediaId, b.imageUrl.value_or(QString()), b.thumbnailUrl.value_or(QString())});
    } else {
        for (const auto &[group, list] : *b.media)
            for (const AppMedia &m : list) {
                // The full picture serves as its own thumbnail unless a thumbnail variant is
                // found.
                QString thumb = m.fileUrl;
                for (const AppMedia &v : m.variants)
                    if (v.variant == QStringLiteral("thumbnail")) {
                        thumb = v.fileUrl;
                        break;
                    }
                // Read before the push, the gallery's size is the index this picture is about to
                // get: the third picture finds size 2.
                if (b.mainMediaId && m.id == *b.mainMediaId) mainImageIndex = int(gallery.size());
                gallery.push_back({m.id, m.fileUrl, thumb});
            }
    }
    // The baseline copies the form's fields, not the bundle's. Dropped lines, menu ids taken from
    // the menu objects and reformatted numbers would otherwise make a freshly loaded form look
    // edited. This must stay after the last field is filled.
    baseline_.venueId = venueId;
    baseline_.name = name;
    baseline_.badge = badgeText;
    baseline_.description = description;
    baseline_.percent = percentText;
    baseline_.amount = amountText;
    baseline_.price = priceText;
    baseline_.availability = availabilityStatus;
    baseline_.autoResolve = autoResolveStock;
    baseline_.featured = isFeatured;
    baseline_.customizable = isCustomizable;
    baseline_.target = discountTarget;
    baseline_.strategy = pricingStrategy;
    baseline_.tagIds.clear();
    for (const auto &t : selectedDietaryTags)
        baseline_.tagIds << t.id;
    baseline_.menuIds = menuIds;
    baseline_.itemCount = items.size();
    baseline_.imageCount = gallery.size();
    emit changed();
}

// Price fields are compared as text, so changing "20" to "20.0" counts as an edit although the
// number is the same.
bool BundleFormState::isFormDirty() const {
    const Baseline &b = baseline_;
    if (venueId != b.venueId || name != b.name || badgeText != b.badge || description != b.description) return true;
    if (availabilityStatus != b.availability || autoResolveStock != b.autoResolve || isFeatured != b.featured ||
        isCustomizable != b.customizable || discountTarget != b.target || pricingStrategy != b.strategy)
        return true;
    if (percentText != b.percent || amountText != b.amount || priceText != b.price) return true;
    if (items.size() != b.itemCount || gallery.size() != b.imageCount) return true;
    QStringList tags;
    for (const auto &t : selectedDietaryTags)
        tags << t.id;
    return !sameIds(tags, b.tagIds) || !sameIds(menuIds, b.menuIds);
}

// The result points at this form's items instead of copying them, so it must not outlive the form.
// The texts are copies.
BundlePricingInput BundleFormState::pricingInput() const {
    return {&items, discountTarget, pricingStrategy, percentText, amountText, priceText};
}

bool BundleFormState::isStepUnlocked(int step) const {
    if (isEditing() || step <= 1) return true;
    const bool done[] = {isStep1Completed(), isStep2Completed(), isStep3Completed(), isStep4Completed()};
    // Step 3 of a new bundle checks steps 1 and 2; step 5 checks all four. Clearing the name later
    // locks every step after the first again.
    for (int s = 1; s < step && s <= 4; ++s)
        if (!done[s - 1]) return false;
    return true;
}

Json BundleFormState::body(const std::optional<QString> &contextVenueId) const {
    Json j = Json::object();
    std::optional<QString> venue = venueId;
    // The form's own venue wins, then that of the first line's food, then the caller's. When all
    // are empty the key is left out.
    if (!venue || venue->isEmpty()) venue = items.empty() ? std::nullopt : items.front().food.venueId;
    if (!venue || venue->isEmpty()) venue = contextVenueId;
    if (venue && !venue->isEmpty()) j["venue_id"] = venue->toStdString();
    j["name"] = name.trimmed().toStdString();
    j["badge_text"] = textOrNull(badgeText);
    j["description"] = textOrNull(description);
    j["availability_status"] = availabilityStatus.toStdString();
    j["auto_resolve_stock"] = autoResolveStock;
    j["is_featured"] = isFeatured;
    j["is_customizable"] = isCustomizable;
    j["discount_target"] = discountTarget.toStdString();
    j["pricing_strategy"] = pricingStrategy.toStdString();
    // Null when the gallery is empty or the index lies outside it, so each use below tests it
    // first.
    const BundleGalleryItem *main =
        mainImageIndex >= 0 && mainImageIndex < int(gallery.size()) ? &gallery[mainImageIndex] : nullptr;
    if (main && main->mediaId && !main->mediaId->isEmpty()) j["main_media_id"] = main->mediaId->toStdString();
    Json staged = Json::array();
    QString firstStaged;
    for (const BundleGalleryItem &g : gallery)
        if (g.stagedUploadId && !g.stagedUploadId->isEmpty()) {
            staged.push_back(g.stagedUploadId->toStdString());
            if (firstStaged.isEmpty()) firstStaged = *g.stagedUploadId;
        }
    if (!staged.empty()) {
        j["staged_upload_ids"] = staged;
        j["staged_media_ids"] = staged;
        // The single id follows the main picture if that one is staged, else it is the first
        // staged one. With staged a and b and b as main it is b; with a stored picture as main it
        // is a.
        const bool mainStaged = main && main->stagedUploadId && !main->stagedUploadId->isEmpty();
        if (mainStaged) j["main_staged_upload_id"] = main->stagedUploadId->toStdString();
        j["staged_upload_id"] = (mainStaged ? *main->stagedUploadId : firstStaged).toStdString();
    }
    if (!deletedMediaIds.isEmpty()) {
        Json deleted = Json::array();
        for (const QString &id : deletedMediaIds)
            deleted.push_back(id.toStdString());
        j["deleted_media_ids"] = deleted;
    }
    Json tags = Json::array(), menus = Json::array();
    for (const auto &t : selectedDietaryTags)
        tags.push_back(t.id.toStdString());
    for (const QString &m : menuIds)
        menus.push_back(m.toStdString());
    j["dietary_tag_ids"] = tags;
    j["menu_ids"] = menus;
    const bool bundleLevel = discountTarget == QLatin1String("bundle_level");
    // At most one of the three bundle-level values is sent, the one its strategy uses. An empty
    // percentage goes as 0, the same value the preview computes with.
    if (bundleLevel && pricingStrategy == QLatin1String("relative_percentage"))
        j["discount_percentage"] = readTypedNumber(percentText).value_or(0.0);
    if (bundleLevel && pricingStrategy == QLatin1String("relative_amount"))
        j["discount_amount"] = readTypedNumber(amountText).value_or(0.0);
    if (bundleLevel && pricingStrategy == QLatin1String("fixed_price"))
        j["price"] = readTypedNumber(priceText).value_or(0.0);
    Json lines = Json::array();
    const bool itemLevel = discountTarget == QLatin1String("item_level");
    for (const BundleItemDraft &i : items) {
        Json line = Json::object();
        if (i.id) line["id"] = i.id->toStdString();
        line["food_id"] = i.food.id.toStdString();
        line["quantity"] = i.quantity;
        // Under a bundle-level discount each line goes out as standard, whatever mode its draft
        // still holds, so the two kinds of discount are not sent together.
        line["pricing_type"] = bundleLevel ? std::string("standard") : i.pricingType.toStdString();
        if (itemLevel && i.pricingType == QLatin1String("relative_percentage"))
            line["discount_percentage"] = optionalNumber(i.modeValue());
        if (itemLevel && i.pricingType == QLatin1String("relative_amount"))
            line["discount_amount"] = optionalNumber(i.modeValue());
        if (itemLevel && i.pricingType == QLatin1String("fixed_price"))
            line["fixed_price"] = optionalNumber(i.modeValue());
        line["allow_modifiers"] = i.allowModifiers;
        lines.push_back(line);
    }
    j["items"] = lines;
    return j;
}

// Each food becomes a new line with quantity 1, standard pricing and no line id. Listeners get one
// signal for the whole batch, after the last line is in.
void BundleFormState::addFoods(const std::vector<catalog::Food> &foods) {
    for (const catalog::Food &f : foods)
        items.emplace_back(f);
    touch();
}

void BundleFormState::removeImage(int index) {
    if (index < 0 || index >= int(gallery.size())) return;
    // A copy, not a reference: the erase below would leave a reference pointing at another picture
    // or past the end.
    const BundleGalleryItem removed = gallery[index];
    gallery.erase(gallery.begin() + index);
    // Only a stored picture needs its deletion sent. One that was merely staged drops out of the
    // body by leaving the gallery.
    if (removed.mediaId && !removed.mediaId->isEmpty()) deletedMediaIds << *removed.mediaId;
    if (mainImageIndex >= int(gallery.size())) mainImageIndex = 0;
    if (currentImageIndex >= int(gallery.size())) currentImageIndex = 0;
    touch();
}

} // namespace qiro::app
