/*
 * Opens the form for a new or a stored bundle and reports whether it closed with a true result.
 * One coroutine runs the whole path: a check of the view permission, the load of a stored bundle
 * behind a placeholder sheet, an error or offline sheet with a retry when the load fails, and then
 * the full-screen form. The form state is created before the load, so a late, fresher answer can
 * still fill it. As the page and the state can vanish during any wait, both are held by guarded
 * pointers and checked after the load and after each error sheet.
 */
#include "core/analytics/interaction_tracker.h"
#include "core/theme/app_spacing.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/bundles/presentation/bundle_form_view.h"
#include "features/bundles/presentation/bundles_pages.h"

#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/errors/network_exception_mapper.h"
#include "core/networking/network_online_notifier.h"
#include "shared/components/app_confirm_dialog.h"
#include "shared/components/app_images.h"
#include "shared/components/app_text_field.h"
#include "shared/components/forms/form_save_bar.h"
#include "shared/components/media/app_image_picker_sheet.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/scaffold/page_sections.h"
#include "shared/components/search_select.h"
#include "shared/components/unauthorized_page_view.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_skeleton.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/section_cards.h"
#include "shared/widgets/themed_label.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <optional>

namespace qiro::app {

using namespace bundle_parts;

namespace {

// What stands in the form's place while a bundle loads: the five steps, each a
// header over a card in the rough shape of its inputs, pulsing together.
QWidget *bundleFormSkeleton() {
    // The bars carry a phase that grows with the step, from 0 for the first to 0.4 for the fifth,
    // so that the pulse differs slightly from step to step.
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
        // The title and subtitle bars shrink from step to step: 180 and 240 px in the first, 132
        // and 176 px in the fifth.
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

} // namespace

// Gives true when the form closes with a true value and nullopt in every other case: no
// permission, loading given up, or the form closed without one. It never gives false, so a caller
// can just test for a value.
QCoro::Task<std::optional<bool>> BundleFormPage::show(QWidget *context, BundlesPageDeps deps,
                                                      std::optional<QString> bundleId) {
    QPointer<QWidget> ctx(context);
    // Without the permission the user gets a sheet saying so, and neither state nor request is
    // created.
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
    // The state has no parent here, so the early exits below delete it by hand. Once the loading
    // is over it is handed to the form view.
    auto *state = new BundleFormState(bundleId);
    QPointer<BundleFormState> alive(state);
    // A stored bundle is loaded before the form opens: a form without its record cannot be saved.
    // Meanwhile a placeholder sheet stands where the form will be; closing it gives up.
    while (bundleId) {
        BundlesRepository &repository = deps.mutations.repository();
        // This may be called after the first answer, even with the form already open, which is why
        // it checks that the state still exists.
        const BundlesApi::OnFresh onFresh = [alive](const ApiResponse<Bundle> &fresh) {
            // A newer copy replaces the form's only while the user has changed nothing.
            if (alive && !alive->isFormDirty()) alive->populate(fresh.data);
        };
        // The placeholder runs in a coroutine of its own, so the sheet pointer and the closed flag
        // are shared between it and this one. The inner QPointer turns null if the sheet is
        // destroyed first.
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
        // Started without being awaited, so the request below runs while the sheet is on screen.
        // The flag is set when the sheet closes, or at once if the page is already gone.
        common::spawnCallable(
            [ctx, loadingSheet, placeholderGone]() -> QCoro::Task<void> {
                QWidget *context = ctx;
                if (context) co_await QiroBottomSheet::show(context, loadingSheet);
                *placeholderGone = true;
            },
            QStringLiteral("bundle form placeholder"));
        // C++ does not allow co_await inside a catch block, so the failure is stored and dealt
        // with after it.
        std::exception_ptr failure;
        try {
            const ApiResponse<Bundle> answer = co_await repository.getBundle(*bundleId, onFresh);
            if (alive) alive->populate(answer.data);
        } catch (...) {
            failure = std::current_exception();
        }
        // Read before the placeholder is closed below: that close also ends the coroutine which
        // sets the flag, and would look like the user giving up.
        const bool gaveUp = *placeholderGone;
        if (QiroBottomSheet *sheet = *placeholder) {
            *placeholder = nullptr;
            sheet->closeWith(std::nullopt);
        }
        if (alive) alive->isLoading = false;
        // A user who closed the placeholder gets no form, even if the bundle did arrive. Deleting
        // is harmless when the state is already gone, as the guarded pointer is then null.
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
        // Shows one sheet per turn and reads the connection anew each time. A sheet closed with
        // true leaves this loop and loads again, "online" goes round once more, and a sheet closed
        // without a value gives up.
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
                    // When the connection returns, the sheet closes itself with "online" instead
                    // of retrying; the next turn then finds the app online and shows the error
                    // sheet. The sheet is the context object, so the connection ends with it.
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
            // The retry's true reads as the text "true", so "online" alone keeps the loop going.
            if (!ctx || !again || again->toString() != QLatin1String("online")) break;
        }
        if (!ctx || !again) {
            delete alive.data();
            co_return std::nullopt;
        }
        // The old error is cleared before the next attempt, so it cannot remain beside a form that
        // loaded on the second try.
        if (alive) alive->loadError.reset();
    }
    // The menus and dietary tags are requested here without waiting for them; the form opens while
    // they may still be loading.
    deps.catalog.menus().ensureLoaded();
    deps.catalog.dietaryTags().ensureLoaded();
    const std::function<QWidget *()> builder = [deps, alive]() -> QWidget * {
        auto *view = new BundleFormView(deps, alive.data());
        return view->build();
    };
    QiroBottomSheetShowOptions options;
    options.isFullScreen = true;
    const std::optional<QVariant> result = co_await QiroBottomSheet::show(context, builder, options);
    // A sheet dismissed without a value and one closed with false both end as nullopt.
    if (result && result->toBool()) co_return true;
    co_return std::nullopt;
}

} // namespace qiro::app
