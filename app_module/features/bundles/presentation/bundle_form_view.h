/*
 * Declares the object that builds a bundle form in a bottom sheet and keeps its widgets in line
 * with a form state held elsewhere. Permission, the saving flag and the step locks in that state
 * together decide whether a step takes input. Image picking, saving, deleting and the choosers are
 * coroutines, so the form's state can change while one of them is suspended.
 */
#pragma once

// The bundle form's widgets over its state.

#include "features/auth/state/vendor_context_controller.h"
#include "features/bundles/presentation/bundle_form_parts.h"
#include "features/bundles/presentation/bundles_pages.h"
#include "shared/components/app_confirm_dialog.h"
#include "shared/components/app_switch.h"
#include "shared/components/app_text_field.h"
#include "shared/components/entity_metric_views.h"
#include "shared/components/forms/app_sequential_form.h"
#include "shared/components/forms/form_save_bar.h"
#include "shared/components/media/app_image_picker_sheet.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/search_select.h"
#include "shared/components/unauthorized_page_view.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/section_cards.h"
#include "shared/widgets/themed_label.h"

#include <QVBoxLayout>

#include <optional>

namespace qiro::app::bundle_parts {

// The form's widgets over its state. Text fields stay; the pricing, items,
// menus and preview parts are drawn again after a change of their shape.
class BundleFormView : public QObject {
public:
    // The state is kept as a plain pointer and dereferenced on use, so it must be non-null and
    // outlive this view. The QObject base gets no parent here, which leaves the view's lifetime to
    // its creator.
    BundleFormView(BundlesPageDeps deps, BundleFormState *state) : deps_(std::move(deps)), state_(state) {}

    QiroBottomSheet *build();

private:
    // Asks the vendor context on each call instead of caching the answer, so a changed permission
    // counts from the next call.
    bool canEdit() const { return deps_.context.state().canManage(QStringLiteral("menus")); }
    // All three conditions must hold: an unlocked step still refuses input while isSaving is true,
    // and without the permission the state is not even read.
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
    // Taken by value because a coroutine keeps its own copy of such a parameter, so the bytes stay
    // valid across suspension.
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
    // QPointer turns null when the sheet is destroyed, which lets code that resumes after an await
    // test whether it still exists. The raw widget pointers below do not reset themselves.
    QPointer<QiroBottomSheet> sheet_;
    AppSequentialForm *steps_ = nullptr;
    AppButton *menusPick_ = nullptr;
    QList<MenuChip *> menuChips_;
    AppSelectInputField *status_ = nullptr;
    AppTextField *name_ = nullptr, *badge_ = nullptr, *description_ = nullptr;
    ThemedLabel *counter_ = nullptr;
    QVBoxLayout *menusBox_ = nullptr, *pricingBox_ = nullptr, *itemsBox_ = nullptr, *previewBox_ = nullptr;
    QVBoxLayout *advancedBox_ = nullptr;
    // Empty is distinct from a stored pair of zeros, so "nothing recorded yet" needs no special
    // figure.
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

} // namespace qiro::app::bundle_parts
