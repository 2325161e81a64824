/*
 * Loads a branch's weekly hours into an editor and sends the whole edited set back. The
 * constructor draws a loading view and starts load(); its result, a save in progress and a failed
 * save each go through rebuild(), which remakes the body from the member flags. Edits flow the
 * other way: the selector's callback writes them to slots_ and valid_ without a rebuild. Saving
 * needs loaded_, so hours that were never fetched can't be overwritten by an empty editor.
 */
#include "features/venues/presentation/operating_hours_sheet.h"

#include "common/async/spawn.h"
#include "core/errors/app_error.h"
#include "core/errors/network_exception_mapper.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/venues/state/venues_feature.h"
#include "shared/components/pickers/operating_hours_selector.h"
#include "shared/components/qiro_toast.h"
#include "shared/utils/branch_text.h"
#include "shared/utils/clear_layout.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/themed_label.h"

#include <QHBoxLayout>

#include <QVBoxLayout>
#include <optional>

namespace qiro::app {

namespace {

QiroBottomSheet::Params paramsFor(const Branch &b) {
    QiroBottomSheet::Params p;
    p.title = QStringLiteral("ساعات کاری ") + branchPhrase(b.name);
    p.subtitle = QStringLiteral("مدیریت شیفت‌ها و روزهای کاری هفته این شعبه");
    return p;
}

} // namespace

// The base class is initialised before the members, so paramsFor() reads the branch before it is
// moved into branch_. loading_ starts as true, which makes the first rebuild() show the loading
// view.
OperatingHoursSheet::OperatingHoursSheet(VenuePageContext ctx, Branch branch, QWidget *parent)
    : QiroBottomSheet(paramsFor(branch), parent),
      ctx_(std::move(ctx)),
      branch_(std::move(branch)),
      body_(newColumn()),
      footer_(newColumn()) {
    setObjectName(QStringLiteral("operatingHoursSheet"));
    setBody(body_);
    setFooter(footer_);
    rebuild();
    common::spawn(load(), QStringLiteral("load opening hours"));
}

OperatingHoursSheet::~OperatingHoursSheet() { *alive_ = false; }

QCoro::Task<void> OperatingHoursSheet::showForBranch(QWidget *context, VenuePageContext ctx, Branch branch) {
    const auto builder = [ctx, branch]() -> QWidget * { return new OperatingHoursSheet(ctx, branch); };
    // Wide enough for the week's seven day chips on one row beside each other.
    QiroBottomSheetShowOptions options;
    options.dialogMaxWidth = 700;
    co_await QiroBottomSheet::show(context, builder, options);
}

// The id is copied and the alive flag is shared before the wait, because the sheet can be closed
// while the request runs.
QCoro::Task<void> OperatingHoursSheet::load() {
    const auto alive = alive_;
    const QString id = branch_.id;
    try {
        auto hours = co_await ctx_.venues.api().getBranchOperatingHours(id);
        if (!*alive) co_return;
        slots_ = std::move(hours);
        loaded_ = true;
    } catch (const std::exception &e) {
        if (!*alive) co_return;
        // loaded_ stays false on this path. The editor appears under the error with no slots, and
        // the save button stays disabled.
        error_ = QStringLiteral("خطا در دریافت ساعات کاری: ") + userMessage(e);
    }
    loading_ = false;
    rebuild();
}

void OperatingHoursSheet::rebuild() {
    // A rebuild (saving, a failed save) keeps the day the user was editing.
    const std::optional<int> day = selector_ ? std::optional(selector_->selectedDay()) : std::nullopt;
    // The selector goes with the old body, so its selected day had to be read before this line,
    // and the pointer is cleared before a new one is made.
    clearLayout(body_->layout());
    selector_ = nullptr;
    const bool manage = ctx_.vendorContext.state().canManage(QStringLiteral("branches"));
    if (loading_) {
        body_->layout()->addWidget(new SectionLoadingView(QStringLiteral("در حال بارگذاری..."), body_));
    } else {
        // A failed load or save says so above the editor; the sheet stays open.
        if (!error_.isEmpty()) {
            auto *banner = new ErrorBanner(error_, body_);
            banner->setObjectName(QStringLiteral("operatingHoursError"));
            body_->layout()->addWidget(banner);
        }
        OperatingHoursTexts texts;
        texts.dayTitlePrefix = QStringLiteral("ساعات کاری روز");
        texts.slotLabel = QStringLiteral("شیفت");
        texts.addLabelPrefix = QStringLiteral("افزودن شیفت به");
        texts.emptyTitle = QStringLiteral("این روز تعطیل است");
        texts.emptyMessage = QStringLiteral("برای افزودن ساعت کاری این روز، روی دکمه افزودن شیفت بزنید.");
        texts.timePickerTitle = QStringLiteral("انتخاب ساعت کاری");
        selector_ = new OperatingHoursSelector(
            slots_,
            [this](const QList<OperatingHourSlot> &list, bool valid) {
                // The edit is stored without a rebuild, which would replace the selector while it
                // is in use. Only the save button is brought up to date, so one invalid slot
                // disables it at once and correcting the slot enables it again.
                slots_ = list;
                valid_ = valid;
                if (save_)
                    save_->setEnabled(loaded_ && valid_ && !saving_ &&
                                      ctx_.vendorContext.state().canManage(QStringLiteral("branches")));
            },
            texts, manage && !saving_, body_);
        selector_->setClock(&ctx_.clock);
        if (day) selector_->selectDay(*day);
        body_->layout()->addWidget(selector_);
    }
    // The footer is built once: a sheet measures its footer when it opens.
    if (!save_) {
        auto *row = new QHBoxLayout;
        auto *cancel = new AppButton(QStringLiteral("انصراف"), AppButtonType::outline, AppIcon::none, footer_);
        connect(cancel, &AppButton::clicked, this, [this] { closeWith(std::nullopt); });
        save_ = new AppButton(QStringLiteral("ذخیره تغییرات"), AppButtonType::primary, AppIcon::none, footer_);
        save_->setObjectName(QStringLiteral("operatingHoursSave"));
        connect(save_, &AppButton::clicked, this,
                [this] { common::spawn(save(), QStringLiteral("save opening hours")); });
        row->addWidget(cancel, 1);
        row->addWidget(save_, 1);
        // layout() returns a plain QLayout, which has no addLayout(), so the cast is needed; the
        // footer's column must remain a QVBoxLayout.
        static_cast<QVBoxLayout *>(footer_->layout())->addLayout(row);
        if (!manage) {
            auto *note = new ThemedLabel(
                QStringLiteral("شما دسترسی ویرایش ندارید"), AppTypography::font(12),
                [](const ThemeData &t) { return t.colors.error; }, footer_);
            note->setAlignment(Qt::AlignCenter);
            footer_->layout()->addWidget(note);
        }
    }
    // Runs on each rebuild, as the button outlives the body. During a save it shows as loading and
    // is disabled, even with valid hours and the right to manage.
    save_->setLoading(saving_);
    save_->setEnabled(manage && loaded_ && valid_ && !loading_ && !saving_);
}

// A second call during a save returns at once because of saving_.
QCoro::Task<void> OperatingHoursSheet::save() {
    if (!loaded_ || !valid_ || saving_) co_return;
    saving_ = true;
    error_.clear();
    // Draws the sheet with saving_ set: the old error is gone and the selector is read-only, so
    // slots_ can't drift from the copy being sent.
    rebuild();
    const auto alive = alive_;
    const QString id = branch_.id;
    const QList<OperatingHourSlot> hours = slots_;
    QString failure;
    try {
        co_await ctx_.venues.api().syncBranchOperatingHours(id, hours);
    } catch (const std::exception &e) {
        failure = userMessage(e);
    }
    // One check serves both success and failure, since the catch block only keeps the message in a
    // local.
    if (!*alive) co_return;
    if (failure.isEmpty()) {
        ctx_.venues.forceRefreshVenues();
        // Branch lists are cached by venue id and also under "all"; both may hold this branch, so
        // both are invalidated.
        for (const QString &key : {QStringLiteral("all"), branch_.venueId})
            ctx_.venues.branchesList(key).invalidate();
        // Told on the window: the sheet is gone a moment later.
        QiroToast::showSuccess(window(), std::nullopt, QStringLiteral("ساعات کاری ذخیره شد"));
        // saving_ is left true, so no further save can start while the sheet closes.
        closeWith(true);
        co_return;
    }
    saving_ = false;
    error_ = QStringLiteral("خطا در ذخیره‌سازی ساعات کاری: ") + failure;
    rebuild();
}

} // namespace qiro::app
