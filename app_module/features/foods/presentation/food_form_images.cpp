// The food form's pictures: picking, uploading and enhancing them, and the gallery that shows them.

#include "features/foods/presentation/food_form_builder.h"

namespace qiro::app {

// Returns the function that redraws the gallery from the state; sync in build() calls it. The
// gallery's callbacks change the state and touch it, and the redraw follows from that. Call it
// after buildEssential() has set the gallery and after the sheet is set, since both are copied
// here.
std::shared_ptr<std::function<void()>> FoodFormBuilder::galleryRenderer() {
    // The `[=]` lambdas below copy these locals, deps included. Reading the members instead would
    // capture the builder, which does not outlive build().
    auto &deps = this->deps;
    auto *state = this->state;
    auto *sheet = this->sheet;
    const bool manage = this->manage;
    auto *gallery = this->gallery;

    // Gallery: the picker shows the state's images; its callbacks edit the state.
    auto pickImage = [=] {
        common::spawnCallable(
            [=]() -> QCoro::Task<void> {
                QPointer<QiroBottomSheet> self(sheet);
                const std::optional<PickedImageFile> file = co_await AppImagePickerSheet::show(sheet, false);
                // A cancelled picker ends quietly. The state is a child of the sheet, so a living
                // sheet also means that the raw state pointer used below is still valid.
                if (!self || !file || file->path.isEmpty()) co_return;
                QFile source(file->path);
                if (!source.open(QIODevice::ReadOnly)) {
                    QiroToast::showError(QStringLiteral("خطا"), self,
                                         QStringLiteral("خطا در بارگذاری تصویر: ") + source.errorString());
                    co_return;
                }
                const QByteArray bytes = source.readAll();
                // The picture joins the state before it is uploaded. It is known by this key and
                // not by its index, because the user may add, delete or reorder pictures while the
                // upload runs.
                const quint64 key = state->addLocalImage(bytes);
                QPointer<FoodFormState> alive(state);
                // The backend may report progress after the form is closed, so the callback holds
                // a guarded pointer and then does nothing.
                const std::function<void(double)> progress = [alive, key](double share) {
                    if (alive) alive->setUploadProgress(key, share);
                };
                FoodsBackend &backend = deps.backend;
                std::exception_ptr failure;
                QString uploadId;
                try {
                    uploadId = co_await backend.uploadImage(bytes, progress);
                } catch (...) {
                    // Kept for later, so that the check for a closed form below comes first for
                    // success and failure alike.
                    failure = std::current_exception();
                }
                if (!self || !alive) co_return;
                if (failure) {
                    // The message depends on the answer: when the state has no failed upload to
                    // drop under this key, no error is shown.
                    if (alive->dropFailedUpload(key))
                        QiroToast::showError(QStringLiteral("خطا"), self,
                                             QStringLiteral("خطا در بارگذاری تصویر: ") + userMessage(failure));
                    co_return;
                }
                alive->finishUpload(key, uploadId);
            },
            QStringLiteral("food image upload"));
    };
    // A saved food's picture at an index is enhanced; the result joins the gallery and goes with the next save.
    std::function<void(int)> enhanceAt;
    if (deps.enhanceImage && manage) {
        // enhanceAt stays an empty function without an enhancer or without the right to edit, and
        // is handed to the picker as such.
        const FoodImageEnhancer enhancer = deps.enhanceImage;
        enhanceAt = [=](int index) {
            if (!state->isEditing()) {
                // The enhanced picture is kept with the food: there is none yet.
                QiroToast::showError(QStringLiteral("خطا"), sheet,
                                     QStringLiteral("برای ارتقای تصویر با هوش مصنوعی، ابتدا غذا را ذخیره فرمایید."));
                return;
            }
            // With three pictures the indexes 0 to 2 pass; -1 and 3 are ignored.
            if (index < 0 || index >= int(state->gallery.size())) return;
            common::spawnCallable(
                [=]() -> QCoro::Task<void> {
                    QPointer<QiroBottomSheet> self(sheet);
                    QPointer<FoodFormState> alive(state);
                    FoodImageEnhanceRequest request;
                    request.foodId = state->foodId().value_or(QString());
                    const QString trimmed = state->name.trimmed();
                    request.foodName = trimmed.isEmpty() ? QStringLiteral("غذا") : trimmed;
                    // A reference into the gallery's vector, used up before the wait below.
                    // Afterwards the gallery may have changed and the reference may point nowhere,
                    // so the request holds copies.
                    const FoodGalleryItem &shown = state->gallery[size_t(index)];
                    request.bytes = shown.bytes;
                    request.stagedUploadId = shown.stagedUploadId;
                    if (!shown.url.isEmpty()) request.url = shown.url;
                    const std::optional<EnhancedFoodImage> image = co_await enhancer(sheet, request);
                    if (!self || !alive || !image) co_return;
                    // The result is a picture of its own; the one it was made from stays in the
                    // gallery.
                    FoodGalleryItem item;
                    item.url = image->url;
                    item.thumbnailUrl = image->url;
                    item.stagedUploadId = image->stagedUploadId;
                    if (image->asMainImage) {
                        // Inserting at the front moves the others up by one, so the old picture 0
                        // becomes 1. Both indexes are set to 0 to make the new one the main
                        // picture and the one shown.
                        alive->gallery.insert(alive->gallery.begin(), item);
                        alive->primaryImageIndex = 0;
                        alive->currentImageIndex = 0;
                    } else {
                        // Added at the end, and shown.
                        alive->gallery.push_back(item);
                        // With three pictures before, the new one is at index 3. The main picture
                        // stays as it was.
                        alive->currentImageIndex = int(alive->gallery.size()) - 1;
                    }
                    alive->touch();
                },
                QStringLiteral("food image enhancement"));
        };
    }
    auto renderGallery = std::make_shared<std::function<void()>>();
    *renderGallery = [=] {
        FoodImageGalleryPicker::Params params;
        params.items = state->gallery;
        params.currentIndex = state->currentImageIndex;
        params.primaryIndex = state->primaryImageIndex;
        params.onCurrentIndexChanged = [state](int i) {
            state->currentImageIndex = i;
            state->touch();
        };
        // For a reader or during a save these callbacks stay unset, while paging through the
        // pictures still works.
        if (manage && !state->isSaving) {
            params.onSetPrimary = [state](int i) {
                state->primaryImageIndex = i;
                state->touch();
            };
            params.onDelete = [state](int i) { state->deleteImage(i); };
            params.onAdd = pickImage;
            params.onAiEnhance = enhanceAt;
        }
        gallery->setParams(std::move(params));
    };
    return renderGallery;
}

} // namespace qiro::app
