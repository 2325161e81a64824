/*
 * Opens a small sheet for renaming one display and tells the caller, through an awaited bool,
 * whether the name was really changed. The builder lambda makes the form, and the save button and
 * the Enter key share one closure that checks the name and then spawns the request as a separate
 * task. That task talks to the displays state, tracks the action and closes the sheet with true.
 * Cancelling, saving an unchanged name or dismissing the sheet all come back as false.
 */
#include "core/analytics/interaction_tracker.h"
#include "features/displays/presentation/display_pages.h"
#include "features/displays/presentation/display_sheet_parts.h"

#include "common/text/persian_digits.h"
#include "shared/components/media/app_image_picker_sheet.h"

#include "common/async/abandoned.h"
#include "common/async/spawn.h"
#include "core/errors/network_exception_mapper.h"
#include "core/theme/app_typography.h"
#include "features/displays/presentation/display_ui.h"
#include "shared/components/app_text_field.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/tabs/app_sliding_tab_bar.h"
#include "shared/components/unauthorized_page_view.h"
#include "shared/components/venue_branch_fields.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/themed_label.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace qiro::app::displays {

using namespace sheet_parts;

QCoro::Task<bool> showDisplayRename(QWidget *context, DisplaysPageDeps deps, QString id, QString currentName) {
    if (deps.state.tracker())
        deps.state.tracker()->trackView(id + QStringLiteral("_rename_dialog"), QStringLiteral("displays"));
    // The builder copies what it uses, because the widgets and callbacks it makes hold on to these
    // values while the sheet is open.
    const std::function<QWidget *()> builder = [deps, id, currentName]() -> QWidget * {
        auto *body = new QWidget;
        auto *col = new QVBoxLayout(body);
        col->setContentsMargins(0, 0, 0, 0);
        col->addWidget(displayLabel(
            QStringLiteral(
                "این نام برای تفکیک راحت‌تر نمایشگر در پنل و گزارش‌ها نمایش داده می‌شود."),
            AppTypography::font(12), roles::onSurfaceVariant));
        auto *field = new AppTextField(new AppTextController(currentName, body));
        field->setObjectName(QStringLiteral("display_rename_field"));
        field->setLabel(QStringLiteral("نام نمایشگر"));
        field->setHint(QStringLiteral("مثال: تلویزیون سالن اصلی، بورد بالای صندوق"));
        field->setAutofocus(true);
        col->addWidget(field);
        auto *footer = new QWidget;
        auto *row = new QHBoxLayout(footer);
        row->setContentsMargins(0, 0, 0, 0);
        auto *cancel = new AppButton(QStringLiteral("انصراف"), AppButtonType::outline);
        cancel->setObjectName(QStringLiteral("display_rename_cancel"));
        auto *save = new AppButton(QStringLiteral("ذخیره"), AppButtonType::primary);
        save->setObjectName(QStringLiteral("display_rename_save"));
        save->setFullWidth(true);
        cancel->setFullWidth(true);
        row->addWidget(cancel, 1);
        row->addWidget(save, 1);
        cancel->setOnPressed([body] { closeSheet(body, QVariant(false)); });
        // The flag sits behind a shared pointer because the closure below is copied, once into the
        // button and once into the submitted handler. Both copies must see the same value, or
        // Enter could start a second request while the button's one is running.
        auto saving = std::make_shared<bool>(false);
        const std::function<void()> run = [deps, id, currentName, field, save, cancel, body, saving] {
            if (*saving) return;
            const QString name = field->text().trimmed();
            if (name.isEmpty()) {
                QiroToast::showWarning(QStringLiteral("لطفاً نام نمایشگر را وارد نمایید."),
                                       QStringLiteral("نام نامعتبر"), body);
                return;
            }
            // Both sides are trimmed, so "Lobby " against "Lobby" counts as unchanged. The sheet
            // then closes with false and no request is sent.
            if (name == currentName.trimmed()) {
                closeSheet(body, QVariant(false));
                return;
            }
            // The user may dismiss the sheet while the request is running. The pointer turns null
            // when the body is destroyed, which is how the task learns that its raw widget
            // pointers can no longer be used.
            QPointer<QWidget> guard(body);
            const std::function<QCoro::Task<void>()> task = [deps, id, currentName, name, save, cancel, guard,
                                                             saving]() -> QCoro::Task<void> {
                *saving = true;
                save->setLoading(true);
                cancel->setEnabled(false);
                std::optional<QString> failure;
                DisplaysState &state = deps.state;
                try {
                    // Locals of a coroutine live in its frame, so these strings last through the
                    // wait and are still there for the tracking call after it.
                    const QString displayId = id;
                    const QString newName = name;
                    co_await state.updateDisplayBasic(displayId, newName);
                    // Tracking comes before the check on the sheet, so a rename that succeeded is
                    // recorded even if the sheet has been dismissed meanwhile.
                    if (state.tracker())
                        state.tracker()->trackAction(
                            QStringLiteral("rename"), displayId, QStringLiteral("displays"),
                            Json{{"old_name", currentName.toStdString()}, {"new_name", newName.toStdString()}});
                } catch (const common::WaitAbandoned &) {
                    // An abandoned wait is not a failed rename, so it is passed on instead of
                    // being turned into an error toast by the handler below.
                    throw;
                } catch (...) {
                    failure = userMessage(std::current_exception());
                }
                // Everything past this point touches the sheet's widgets. On failure they are
                // unlocked and the sheet stays open with the typed name, ready for another try.
                if (!guard) co_return;
                *saving = false;
                save->setLoading(false);
                cancel->setEnabled(true);
                if (failure) {
                    QiroToast::showError(QStringLiteral("خطا در تغییر نام"), guard, *failure);
                    co_return;
                }
                closeSheet(guard, QVariant(true));
            };
            common::spawn(task, QStringLiteral("display rename"));
        };
        save->setOnPressed(run);
        // Using the body as the context object drops the connection when the body is destroyed.
        QObject::connect(field, &AppTextField::submitted, body, [run](const QString &) { run(); });
        QiroBottomSheet::Params params = sheetParamsFor(QStringLiteral("ویرایش نام نمایشگر"), {}, body, footer);
        params.leading = new AppIconView(AppIcon::edit, 20, roles::primary);
        auto *sheet = new QiroBottomSheet(std::move(params));
        sheet->setObjectName(QStringLiteral("display_rename_sheet"));
        return sheet;
    };
    // A small dialog on wide windows: one field and two buttons.
    QiroBottomSheetShowOptions options;
    options.dialogMaxWidth = 420;
    const std::optional<QVariant> result = co_await QiroBottomSheet::show(context, builder, options);
    // A sheet dismissed without a result gives an empty optional, which is read as false, the same
    // as cancel.
    co_return result && result->toBool();
}

} // namespace qiro::app::displays
