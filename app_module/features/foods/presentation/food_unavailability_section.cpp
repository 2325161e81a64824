/*
 * Lets staff mark a food as out of stock, either from now on or for a planned window, and lists
 * the windows already stored. The screen is a function of the member fields: render() tears down
 * the layout and builds it again, and the handlers change fields and then call it. Each write goes
 * to the sections backend, then tells the foods list to refresh and reloads the windows before the
 * busy flag drops. The handlers are coroutines that can outlive the widget, so they check a
 * QPointer after each wait before touching a member.
 */
#include "features/foods/presentation/food_unavailability_section.h"

#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "common/json/lenient.h"
#include "core/analytics/interaction_tracker.h"
#include "core/errors/network_exception_mapper.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_typography.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/foods/data/food_sections_backend.h"
#include "features/foods/data/foods_backend.h"
#include "features/foods/presentation/food_section_widgets.h"
#include "features/foods/state/food_unavailability_rules.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_text_field.h"
#include "shared/components/pickers/persian_date_time_picker.h"
#include "shared/components/qiro_toast.h"
#include "shared/utils/clear_layout.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/chip_row.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace lenient = qiro::common::json::lenient;

namespace qiro::app {

namespace {

using Json = common::json::Json;
using namespace foodsections;

// A window counts as active unless the flag is present and is the boolean false. With the flag
// missing, or sent as text, the window goes to the banner and not to the upcoming list.
bool currentlyActive(const Json &w) {
    const auto it = w.find("is_currently_active");
    return it == w.end() || !it->is_boolean() || it->get<bool>();
}

// Keeps the key in the tracked data with an explicit null when there is no value.
Json orNull(const std::optional<QString> &v) { return v ? Json(v->toStdString()) : Json(nullptr); }

// One row of chips that scrolls sideways on a narrow sheet.
QScrollArea *chipScroller(const QList<QWidget *> &chips, const QString &name) {
    auto *row = new ChipRow(name);
    for (QWidget *chip : chips)
        row->addChip(chip);
    return row;
}

} // namespace

FoodUnavailabilitySection::FoodUnavailabilitySection(FoodsPageDeps deps, QString foodId,
                                                     std::optional<QString> categoryId, bool canManage, QWidget *parent)
    : QWidget(parent),
      deps_(std::move(deps)),
      foodId_(std::move(foodId)),
      categoryId_(std::move(categoryId)),
      canManage_(canManage) {
    setObjectName(QStringLiteral("food_unavailability_section"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(AppSpacing::m);
    // Both branch choices start at the branch selected in the vendor context; afterwards the quick
    // block and the schedule form change theirs independently.
    snoozeBranchId_ = deps_.context.state().selectedBranchId;
    scheduleBranchId_ = snoozeBranchId_;
    // Must come last: loadSchedules renders before its first wait, so the layout, the ids and the
    // branch choices have to be in place by then.
    common::spawn(loadSchedules(), QStringLiteral("food unavailability load"));
}

// The injected clock wins over the system clock. The result is in local time because the
// end-of-day and tomorrow-morning presets depend on the local date.
QDateTime FoodUnavailabilitySection::now() const {
    return (deps_.clock ? deps_.clock->now() : QDateTime::currentDateTime()).toLocalTime();
}

// Pairs of chip text and minutes. The last two depend on the current time, so the list is computed
// anew on each render. The order matters too, since render() names the chips by their position.
QList<QPair<QString, int>> FoodUnavailabilitySection::presets() const {
    const QDateTime at = now();
    return {{QStringLiteral("۳۰ دقیقه"), 30},
            {QStringLiteral("۱ ساعت"), 60},
            {QStringLiteral("۲ ساعت"), 120},
            {QStringLiteral("۴ ساعت"), 240},
            {QStringLiteral("تا پایان امروز"), minutesUntilEndOfDay(at)},
            {QStringLiteral("تا فردا صبح (۰۹:۰۰)"), minutesUntilTomorrowMorning(at)}};
}

// Shows the loading state, fetches the windows and renders again; schedulesLoaded is emitted after
// a failure as well. With no sections backend the answer stays empty and counts as a success, so
// the list ends up empty.
QCoro::Task<void> FoodUnavailabilitySection::loadSchedules() {
    QPointer<FoodUnavailabilitySection> self(this);
    loading_ = true;
    render();
    std::vector<Json> answer;
    bool ok = true;
    try {
        if (deps_.sections) answer = co_await deps_.sections->listUnavailabilities(foodId_);
    } catch (...) {
        ok = false; // the previous list stays; nothing is shown
    }
    // The widget may have been destroyed during the wait. The coroutine frame still holds the
    // QPointer, but no member may be used once it is null.
    if (!self) co_return;
    // The list is replaced only after the whole answer has arrived, so a failed request cannot
    // leave it half filled.
    if (ok) schedules_ = std::move(answer);
    loading_ = false;
    render();
    emit schedulesLoaded();
}

// Announces the change under the food's category id, or under "all" when the food has none.
void FoodUnavailabilitySection::refreshFoodsList() {
    deps_.backend.notifyFoodsChanged(categoryId_.value_or(QStringLiteral("all")));
}

// Stores a window that starts now. An unmanaged or backendless section returns silently, and a
// missing duration returns after a toast; neither path emits actionFinished, which marks the end
// of a request.
QCoro::Task<void> FoodUnavailabilitySection::handleQuickSnooze() {
    if (!canManage_ || !deps_.sections) co_return;
    QPointer<FoodUnavailabilitySection> self(this);
    if (!durationMinutes_ && !indefinite_) {
        QiroToast::showError(
            QStringLiteral("مدت زمان نامعتبر"), this,
            QStringLiteral(
                "لطفاً یکی از گزینه‌های مدت زمان عدم موجودی را انتخاب کنید."));
        co_return;
    }
    // Set only once the input has passed, so a refused attempt leaves the buttons enabled. The
    // render shows the busy state before the request starts.
    submitting_ = true;
    render();
    const QDateTime start = now();
    std::optional<QDateTime> end;
    // The check above guarantees a duration whenever the snooze is not indefinite, so the
    // dereference holds. With 120 minutes picked at 14:00, 7200 seconds are added and the end is
    // 16:00; an indefinite snooze leaves the end unset. The cast makes the multiplication 64-bit.
    if (!indefinite_) end = start.addSecs(qint64(*durationMinutes_) * 60);
    const Json body = unavailabilityBody(start, end, snoozeBranchId_, snoozeReason_);
    const std::optional<int> minutes = indefinite_ ? std::nullopt : durationMinutes_;
    std::exception_ptr failure;
    try {
        co_await deps_.sections->createUnavailability(foodId_, body);
    } catch (...) {
        // The exception is only stored here, so that the check for a destroyed widget comes before
        // any handling of the failure.
        failure = std::current_exception();
    }
    if (!self) co_return;
    // The duration, branch and reason are kept on failure; the rebuilt controls show them again
    // and the user can retry without entering them anew.
    if (failure) {
        submitting_ = false;
        render();
        QiroToast::showError(QStringLiteral("خطا در ثبت وضعیت"), this, userMessage(failure));
        emit actionFinished();
        co_return;
    }
    if (deps_.tracker) {
        Json meta = Json::object();
        meta["duration_minutes"] = minutes ? Json(*minutes) : Json(nullptr);
        meta["is_indefinite"] = indefinite_;
        meta["branch_id"] = orNull(snoozeBranchId_);
        meta["status"] = "out_of_stock";
        deps_.tracker->trackAction(QStringLiteral("food.availability.snooze"), foodId_, QStringLiteral("food"), meta);
    }
    // Cleared before the reload, whose first render then already shows empty inputs. The branch
    // choice is kept for the next snooze.
    snoozeReason_.clear();
    durationMinutes_.reset();
    indefinite_ = false;
    refreshFoodsList();
    co_await loadSchedules();
    if (!self) co_return;
    // Released only after the reload, so the buttons stay disabled until the new window is in the
    // list. loadSchedules rendered with the flag still set, hence one more render.
    submitting_ = false;
    render();
    emit actionFinished();
}

// Ends the current unavailability for the scope picked in the quick block's branch chips, where no
// branch means all of them. It shares submitting_ with the quick snooze, so both buttons are
// blocked while either request runs.
QCoro::Task<void> FoodUnavailabilitySection::handleClearActive() {
    if (!canManage_ || !deps_.sections) co_return;
    QPointer<FoodUnavailabilitySection> self(this);
    submitting_ = true;
    render();
    // Copied before the wait, because the branch chips stay usable during the request; the request
    // and the tracked action then name the same branch.
    const std::optional<QString> branch = snoozeBranchId_;
    std::exception_ptr failure;
    try {
        co_await deps_.sections->clearActiveUnavailabilities(foodId_, branch);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure) {
        submitting_ = false;
        render();
        QiroToast::showError(QStringLiteral("خطا در فعال‌سازی"), this, userMessage(failure));
        emit actionFinished();
        co_return;
    }
    if (deps_.tracker) {
        Json meta = Json::object();
        meta["branch_id"] = orNull(branch);
        deps_.tracker->trackAction(QStringLiteral("food.availability.clear_active"), foodId_, QStringLiteral("food"),
                                   meta);
    }
    refreshFoodsList();
    co_await loadSchedules();
    if (!self) co_return;
    submitting_ = false;
    render();
    emit actionFinished();
}

// Stores a future window from the schedule form. A start is required, while a missing end makes
// the window open-ended.
QCoro::Task<void> FoodUnavailabilitySection::handleAddAdvanceSchedule() {
    if (!canManage_ || !deps_.sections) co_return;
    QPointer<FoodUnavailabilitySection> self(this);
    if (!scheduleStart_) {
        QiroToast::showError(
            QStringLiteral("زمان شروع نامعتبر"), this,
            QStringLiteral("لطفاً تاریخ و ساعت شروع زمان‌بندی را مشخص کنید."));
        co_return;
    }
    // An end equal to the start is refused too: 10:00 to 10:00 fails, 10:00 to 10:01 passes.
    if (scheduleEnd_ && *scheduleEnd_ <= *scheduleStart_) {
        QiroToast::showError(QStringLiteral("بازه زمانی نامعتبر"), this,
                             QStringLiteral("زمان پایان باید بعد از زمان شروع باشد."));
        co_return;
    }
    savingSchedule_ = true;
    render();
    // Built before the wait, so later edits in the form do not alter what is sent.
    const Json body = unavailabilityBody(*scheduleStart_, scheduleEnd_, scheduleBranchId_, scheduleReason_);
    std::exception_ptr failure;
    try {
        co_await deps_.sections->createUnavailability(foodId_, body);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure) {
        savingSchedule_ = false;
        render();
        QiroToast::showError(QStringLiteral("خطا در ثبت زمان‌بندی"), this, userMessage(failure));
        emit actionFinished();
        co_return;
    }
    if (deps_.tracker) {
        Json meta = Json::object();
        // The times are read from the body that was sent, in its own format, not from the form
        // fields. The end may be absent there, so it is tested first and tracked as null.
        meta["starts_at"] = body["starts_at"];
        meta["ends_at"] = body.contains("ends_at") ? body["ends_at"] : Json(nullptr);
        meta["branch_id"] = orNull(scheduleBranchId_);
        deps_.tracker->trackAction(QStringLiteral("food.availability.advance_schedule"), foodId_,
                                   QStringLiteral("food"), meta);
    }
    // Only a success empties and closes the form; after a failure it stays open with its values.
    // The chosen branch survives both.
    scheduleStart_.reset();
    scheduleEnd_.reset();
    scheduleReason_.clear();
    showScheduleForm_ = false;
    refreshFoodsList();
    co_await loadSchedules();
    if (!self) co_return;
    savingSchedule_ = false;
    render();
    emit actionFinished();
}

// The id is taken by value because the coroutine needs it across the wait, while the card and the
// list entry it came from may be replaced.
QCoro::Task<void> FoodUnavailabilitySection::handleDeleteSchedule(QString unavailabilityId) {
    if (!canManage_ || !deps_.sections) co_return;
    QPointer<FoodUnavailabilitySection> self(this);
    std::exception_ptr failure;
    try {
        co_await deps_.sections->deleteUnavailability(foodId_, unavailabilityId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    // Nothing on the screen has changed at this point, so a toast is enough and no render is
    // needed.
    if (failure) {
        QiroToast::showError(QStringLiteral("خطا در حذف"), this, userMessage(failure));
        emit actionFinished();
        co_return;
    }
    refreshFoodsList();
    co_await loadSchedules();
    if (self) emit actionFinished();
}

// The rebuild also hands the new start to the end field, which uses it as its reference time.
void FoodUnavailabilitySection::setScheduleStart(std::optional<QDateTime> start) {
    scheduleStart_ = std::move(start);
    render();
}

void FoodUnavailabilitySection::setScheduleEnd(std::optional<QDateTime> end) {
    scheduleEnd_ = std::move(end);
    render();
}

void FoodUnavailabilitySection::setShowScheduleForm(bool show) {
    // Without the right to manage, the form cannot be opened, even by a direct call.
    if (!canManage_) return;
    showScheduleForm_ = show;
    render();
}

// Builds the chips for one branch choice, where an empty value means all branches. The chip
// callbacks keep a pointer to the value, so it must be a member of this section and not a local
// variable. The prefix keeps object names apart when two such rows are shown.
QWidget *FoodUnavailabilitySection::branchRow(const QString &allLabel, std::optional<QString> &value,
                                              const QString &prefix) {
    QList<QWidget *> chips;
    auto *all = new AppSelectableChip(allLabel, !value.has_value());
    all->setObjectName(prefix + QStringLiteral("all"));
    all->setEnabled(canManage_);
    QPointer<FoodUnavailabilitySection> self(this);
    std::optional<QString> *target = &value;
    // The chip's on or off state is ignored: tapping the selected chip again resets an already
    // empty value, and the rebuild shows it as selected.
    all->setOnSelected([self, target](bool) {
        if (!self) return;
        target->reset();
        // The value changes at once but the rebuild waits for the event loop, since render()
        // removes the very chip whose handler is running.
        QTimer::singleShot(0, self, [self] {
            if (self) self->render();
        });
    });
    chips << all;
    // The branch source is optional; without it the row holds only the chip for all branches.
    const auto branches = deps_.branches ? deps_.branches() : QList<FoodBranchChoice>();
    for (const auto &[id, name, venue] : branches) {
        auto *chip = new AppSelectableChip(name, value && *value == id);
        chip->setObjectName(prefix + id);
        chip->setEnabled(canManage_);
        const QString branchId = id;
        // Switching off the selected branch falls back to all branches, so the row is never left
        // without a choice.
        chip->setOnSelected([self, target, branchId](bool on) {
            if (!self) return;
            if (on)
                *target = branchId;
            else
                target->reset();
            QTimer::singleShot(0, self, [self] {
                if (self) self->render();
            });
        });
        chips << chip;
    }
    return chipScroller(chips, prefix + QStringLiteral("row"));
}

// Rebuilds the whole section from the fields. Child widgets do not survive it, so whatever a
// control must remember has to be stored in a field first, and a control's own handler must reach
// it through a deferred call.
void FoodUnavailabilitySection::render() {
    clearLayout(layout_);
    QPointer<FoodUnavailabilitySection> self(this);
    auto later = [self](auto fn) {
        // Chips and buttons report inside their own event handler: the rebuild waits for it to end.
        QTimer::singleShot(0, self, [self, fn] {
            if (self) fn(self.data());
        });
    };
    // One flag drives both the clear button and the snooze button; the schedule form has its own,
    // savingSchedule_.
    const bool busy = submitting_;

    // What is unavailable now.
    const Json *active = nullptr;
    for (const Json &w : schedules_)
        if (currentlyActive(w)) {
            // Points into schedules_, which is valid only during this call. The first active
            // window in list order supplies the banner.
            active = &w;
            break;
        }
    if (active) {
        auto *banner = new TintBox([](const ThemeData &t) { return withOpacity(t.status.warning, 0.12); },
                                   [](const ThemeData &t) { return withOpacity(t.status.warning, 0.40); });
        banner->setObjectName(QStringLiteral("food_unavailability_active_banner"));
        auto *head = new QHBoxLayout;
        head->setSpacing(AppSpacing::sm);
        head->addWidget(new IconView(AppIcon::warningRounded, 20, [](const ThemeData &t) { return t.status.warning; }));
        // No end text means that the window has no end, and the title then says the food is
        // permanently unavailable.
        const QString end = lenient::textOr(*active, "ends_at_formatted");
        auto *title = label(end.isEmpty() ? QStringLiteral("غذا در وضعیت ناموجود دائم قرار دارد")
                                          : QStringLiteral("موقتاً ناموجود تا ") + end,
                            13, 700);
        title->setObjectName(QStringLiteral("food_unavailability_active_text"));
        head->addWidget(title, 1);
        banner->content()->addLayout(head);
        const QString reason = lenient::textOr(*active, "reason");
        if (!reason.isEmpty())
            banner->content()->addWidget(label(QStringLiteral("دلیل: ") + reason, 12, 400, roles::onSurfaceVariant));
        auto *clear = new AppButton(QStringLiteral("فعال‌سازی فوری (موجود کردن غذا)"),
                                    AppButtonType::primary, AppIcon::check);
        clear->setObjectName(QStringLiteral("food_unavailability_clear_active"));
        clear->setFullWidth(true);
        clear->setLabelFont(AppTypography::font(13, 600)); // the whole label fits a narrow window
        clear->setLoading(busy);
        clear->setEnabled(!busy && canManage_);
        clear->setOnPressed([later] {
            later([](FoodUnavailabilitySection *s) {
                common::spawn(s->handleClearActive(), QStringLiteral("food clear active"));
            });
        });
        banner->content()->addWidget(clear);
        layout_->addWidget(banner);
        layout_->addWidget(divider());
    }

    // Out of stock from now.
    layout_->addWidget(label(QStringLiteral("عدم موجودی سریع (از اکنون):"), 13, 700));
    QList<QWidget *> presetChips;
    for (const auto &[text, minutes] : presets()) {
        // An unset duration equals no number, so no preset is selected then. The indefinite choice
        // also switches off the presets.
        auto *chip = new AppSelectableChip(text, !indefinite_ && durationMinutes_ == minutes);
        // Numbered before the chip is appended, so the names count from 0: the half-hour chip ends
        // in 0 and the one-hour chip in 1.
        chip->setObjectName(QStringLiteral("food_unavailability_preset_") + QString::number(presetChips.size()));
        chip->setEnabled(canManage_);
        const int m = minutes;
        chip->setOnSelected([later, m](bool on) {
            later([m, on](FoodUnavailabilitySection *s) {
                // A duration and the indefinite choice exclude each other, so picking a preset
                // clears the other. Switching a preset off leaves neither, which handleQuickSnooze
                // refuses.
                if (on) {
                    s->indefinite_ = false;
                    s->durationMinutes_ = m;
                } else {
                    s->durationMinutes_.reset();
                }
                s->render();
            });
        });
        presetChips << chip;
    }
    auto *indefiniteChip = new AppSelectableChip(QStringLiteral("ناموجود دائم (دستی)"), indefinite_);
    indefiniteChip->setObjectName(QStringLiteral("food_unavailability_indefinite"));
    indefiniteChip->setEnabled(canManage_);
    indefiniteChip->setOnSelected([later](bool on) {
        later([on](FoodUnavailabilitySection *s) {
            // The duration is dropped in both directions; switching this chip off does not bring
            // back an earlier preset.
            s->indefinite_ = on;
            s->durationMinutes_.reset();
            s->render();
        });
    });
    presetChips << indefiniteChip;
    layout_->addWidget(chipScroller(presetChips, QStringLiteral("food_unavailability_presets")));

    // With no branches to choose from, both scope rows are left out and the branch ids keep the
    // value set in the constructor.
    const bool hasBranches = deps_.branches && !deps_.branches().isEmpty();
    if (hasBranches) {
        layout_->addWidget(label(QStringLiteral("دامنه عدم موجودی:"), 13, 700));
        layout_->addWidget(branchRow(QStringLiteral("همه شعب (سراسری)"), snoozeBranchId_,
                                     QStringLiteral("food_unavailability_branch_")));
    }
    auto *reason = new AppTextField;
    reason->setObjectName(QStringLiteral("food_unavailability_reason"));
    reason->setLabel(QStringLiteral("علت عدم موجودی (اختیاری)"));
    reason->setHint(QStringLiteral("مثال: اتمام موجودی در انبار، خرابی دستگاه..."));
    // The text is restored before the signal is connected, so filling in the rebuilt field is not
    // reported back as an edit.
    reason->controller()->setText(snoozeReason_);
    reason->setEnabled(canManage_);
    // Stores the text without rendering: a rebuild on each keystroke would replace the field while
    // the user is typing in it.
    connect(reason->controller(), &AppTextController::textChanged, this,
            [this](const QString &t) { snoozeReason_ = t; });
    layout_->addWidget(reason);
    auto *snooze = new AppButton(QStringLiteral("اعمال عدم موجودی فوری"), AppButtonType::secondary, AppIcon::timer);
    snooze->setObjectName(QStringLiteral("food_unavailability_apply"));
    snooze->setFullWidth(true);
    snooze->setLoading(busy);
    // Disabled during a request so that a second press cannot send the same snooze again.
    snooze->setEnabled(!busy && canManage_);
    snooze->setOnPressed([later] {
        later([](FoodUnavailabilitySection *s) {
            common::spawn(s->handleQuickSnooze(), QStringLiteral("food quick snooze"));
        });
    });
    layout_->addWidget(snooze);
    layout_->addWidget(divider());

    // Future windows.
    std::vector<const Json *> upcoming;
    // The exact opposite of the banner's test, so an active window never appears here. These
    // pointers, too, are valid only until schedules_ changes.
    for (const Json &w : schedules_)
        if (!currentlyActive(w)) upcoming.push_back(&w);
    auto *head = new QHBoxLayout;
    // The number is written in Persian digits, so 12 becomes ۱۲. It follows schedules_, which
    // still holds the previous list during a reload.
    auto *count = label(QStringLiteral("زمان‌بندی‌های آینده (") +
                            MoneyFormatter::convertEnglishToPersianNumbers(QString::number(upcoming.size())) +
                            QStringLiteral(")"),
                        13, 700);
    count->setObjectName(QStringLiteral("food_unavailability_upcoming_count"));
    count->setWordWrap(false);
    head->addWidget(count, 1);
    auto *toggle = new AppButton(showScheduleForm_ ? QStringLiteral("بستن فرم")
                                                   : QStringLiteral("افزودن زمان‌بندی"),
                                 AppButtonType::text, showScheduleForm_ ? AppIcon::expandMore : AppIcon::add);
    toggle->setObjectName(QStringLiteral("food_unavailability_toggle_form"));
    toggle->setLabelFont(AppTypography::font(12, 600));
    toggle->setHeight(32);
    toggle->setEnabled(canManage_);
    toggle->setOnPressed(
        [later] { later([](FoodUnavailabilitySection *s) { s->setShowScheduleForm(!s->showScheduleForm_); }); });
    head->addWidget(toggle);
    layout_->addLayout(head);

    // The cards give way to the loading text during a reload, although the previous windows are
    // still held and counted above.
    if (loading_) {
        auto *spinner = label(QStringLiteral("در حال بارگذاری..."), 12, 400, roles::onSurfaceVariant);
        spinner->setObjectName(QStringLiteral("food_unavailability_loading"));
        spinner->setAlignment(Qt::AlignCenter);
        layout_->addWidget(spinner);
    } else if (upcoming.empty() && !showScheduleForm_) {
        layout_->addWidget(label(QStringLiteral("هیچ زمان‌بندی آیندهای ثبت نشده است."),
                                 12, 400, roles::onSurfaceVariant));
    } else {
        // Also reached with an empty list while the form is open: the loop then adds nothing, and
        // the note about having no windows stays out of the form's way.
        for (const Json *w : upcoming) {
            auto *card = new TintBox([](const ThemeData &t) { return t.colors.surfaceContainerLow; },
                                     [](const ThemeData &t) { return t.colors.outlineVariant; });
            const QString id = lenient::textOr(*w, "id");
            card->setObjectName(QStringLiteral("food_unavailability_window_") + id);
            auto *row = new QHBoxLayout;
            row->setSpacing(AppSpacing::sm);
            row->addWidget(new IconView(AppIcon::calendar, 20, roles::primary), 0, Qt::AlignTop);
            auto *lines = new QVBoxLayout;
            lines->setSpacing(AppSpacing::xxs);
            // A missing start is shown as a dash, but a missing end has a meaning of its own and
            // is shown as unlimited.
            const QString from = lenient::textOr(*w, "starts_at_formatted"),
                          to = lenient::textOr(*w, "ends_at_formatted");
            lines->addWidget(label(QStringLiteral("از ") + (from.isEmpty() ? QStringLiteral("-") : from) +
                                       QStringLiteral(" تا ") + (to.isEmpty() ? QStringLiteral("نامحدود") : to),
                                   12, 600));
            // The id decides the scope: without one the window covers all branches. With an id but
            // no name, a dash stands in for the name.
            const QString branchId = lenient::textOr(*w, "branch_id"), branchName = lenient::textOr(*w, "branch_name");
            lines->addWidget(label(branchId.isEmpty() ? QStringLiteral("سراسری (همه شعب)")
                                                      : QStringLiteral("شعبه: ") +
                                                            (branchName.isEmpty() ? QStringLiteral("-") : branchName),
                                   11, 400, roles::onSurfaceVariant));
            const QString why = lenient::textOr(*w, "reason");
            if (!why.isEmpty())
                lines->addWidget(label(QStringLiteral("علت: ") + why, 11, 400, roles::onSurfaceVariant));
            row->addLayout(lines, 1);
            // Users who cannot manage get no delete button at all, while the other controls are
            // shown disabled.
            if (canManage_) {
                auto *remove = new AppIconButton(AppIcon::deleteOutline, 20, 36, roles::error);
                remove->setObjectName(QStringLiteral("food_unavailability_delete_") + id);
                remove->setToolTip(QStringLiteral("لغو و حذف زمان‌بندی"));
                // Captures the id and not the window pointer, because a reload replaces the list
                // before or while the deferred call runs.
                remove->setOnPressed([later, id] {
                    later([id](FoodUnavailabilitySection *s) {
                        common::spawn(s->handleDeleteSchedule(id), QStringLiteral("food schedule delete"));
                    });
                });
                row->addWidget(remove, 0, Qt::AlignTop);
            }
            card->content()->addLayout(row);
            layout_->addWidget(card);
        }
    }

    if (showScheduleForm_) {
        auto *form = new TintBox([](const ThemeData &t) { return withOpacity(t.colors.primary, 0.06); },
                                 [](const ThemeData &t) { return withOpacity(t.colors.primary, 0.2); });
        form->setObjectName(QStringLiteral("food_unavailability_schedule_form"));
        form->content()->addWidget(
            label(QStringLiteral("تعریف زمان‌بندی عدم موجودی در آینده:"), 13, 700));
        auto *start = new PersianDateTimePickerField(
            QStringLiteral("زمان شروع"), scheduleStart_,
            [later](std::optional<QDateTime> v) {
                later([v](FoodUnavailabilitySection *s) { s->setScheduleStart(v); });
            },
            QStringLiteral("انتخاب تاریخ و ساعت شروع..."), now(), true);
        start->setObjectName(QStringLiteral("food_unavailability_start"));
        start->setClock(deps_.clock);
        form->content()->addWidget(start);
        // The chosen start, or the current time when there is none, is the end field's reference
        // time. The field does not enforce the order for the section; handleAddAdvanceSchedule
        // checks it on saving.
        auto *end = new PersianDateTimePickerField(
            QStringLiteral("زمان پایان (اختیاری)"), scheduleEnd_,
            [later](std::optional<QDateTime> v) { later([v](FoodUnavailabilitySection *s) { s->setScheduleEnd(v); }); },
            QStringLiteral("انتخاب تاریخ و ساعت پایان..."), scheduleStart_.value_or(now()));
        end->setObjectName(QStringLiteral("food_unavailability_end"));
        end->setClock(deps_.clock);
        form->content()->addWidget(end);
        if (hasBranches) {
            form->content()->addWidget(label(QStringLiteral("شعبه:"), 12, 700));
            form->content()->addWidget(
                branchRow(QStringLiteral("همه شعب"), scheduleBranchId_, QStringLiteral("food_schedule_branch_")));
        }
        auto *why = new AppTextField;
        why->setObjectName(QStringLiteral("food_schedule_reason"));
        why->setLabel(QStringLiteral("علت زمان‌بندی (اختیاری)"));
        why->setHint(QStringLiteral("مثال: تعمیرات هفتگی، برنامه تأمین..."));
        why->controller()->setText(scheduleReason_);
        why->setEnabled(canManage_);
        // As with the quick reason, the text goes straight into its field and survives the next
        // rebuild.
        connect(why->controller(), &AppTextController::textChanged, this,
                [this](const QString &t) { scheduleReason_ = t; });
        form->content()->addWidget(why);
        auto *add =
            new AppButton(QStringLiteral("ثبت زمان‌بندی جدید"), AppButtonType::primary, AppIcon::add);
        add->setObjectName(QStringLiteral("food_unavailability_add_schedule"));
        add->setFullWidth(true);
        add->setLoading(savingSchedule_);
        // Blocks a second submit while the first is being saved; the quick block's buttons are not
        // affected.
        add->setEnabled(!savingSchedule_ && canManage_);
        add->setOnPressed([later] {
            later([](FoodUnavailabilitySection *s) {
                common::spawn(s->handleAddAdvanceSchedule(), QStringLiteral("food schedule add"));
            });
        });
        form->content()->addWidget(add);
        layout_->addWidget(form);
    }
    // Takes up the spare height, so the content stays at the top instead of spreading out.
    layout_->addStretch(1);
}

} // namespace qiro::app
