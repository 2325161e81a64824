/*
 * Shows a bottom sheet that sets which menus a display shows: automatic, or a hand-picked list
 * from the branch. The builder makes one shared state, and three closures work on it: render
 * redraws the body from it, load fetches the menus into it, and reload clears what was fetched and
 * loads again. A tap on a mode card changes the state and queues a redraw, while a tick on a menu
 * row changes the id list alone. Save writes the mode and ids through DisplaysState, and the
 * coroutine ends with the sheet's result as a bool.
 */
#include "core/analytics/interaction_tracker.h"
#include "core/theme/app_spacing.h"
#include "features/displays/presentation/display_pages.h"
#include "features/displays/presentation/display_sheet_parts.h"

#include "common/text/persian_digits.h"
#include "shared/components/media/app_image_picker_sheet.h"

#include "common/async/abandoned.h"
#include "common/async/spawn.h"
#include "core/errors/network_exception_mapper.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/theme/theme_accents.h"
#include "features/displays/presentation/display_ui.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/tabs/app_sliding_tab_bar.h"
#include "shared/components/unauthorized_page_view.h"
#include "shared/components/venue_branch_fields.h"
#include "shared/utils/clear_layout.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/themed_label.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace qiro::app::displays {

using namespace sheet_parts;

// menuMode and selected are the starting choice. The sheet edits its own copies, so closing
// without saving leaves the caller's values as they were.
QCoro::Task<bool> showDisplayMenuAssignment(QWidget *context, DisplaysPageDeps deps, QString branchId, QString id,
                                            QString menuMode, QStringList selected) {
    if (deps.state.tracker())
        deps.state.tracker()->trackView(id + QStringLiteral("_menu_assignment"), QStringLiteral("displays"));
    // Captures by value, because the sheet's callbacks use these after the builder has returned.
    // Copying deps does not copy the DisplaysState: its state member is a reference, so that
    // object has to outlive the sheet and a save still under way.
    const std::function<QWidget *()> builder = [deps, branchId, id, menuMode, selected]() -> QWidget * {
        struct MenuState {
            QString mode;
            QStringList ids;
            // Unset means not loaded yet, while an empty list means the branch has no menus. The
            // two give different views in render.
            std::optional<QList<DisplayBranchMenu>> menus;
            std::optional<QString> error;
        };
        auto st = std::make_shared<MenuState>();
        st->mode = menuMode;
        st->ids = selected;
        auto *body = new QWidget;
        body->setObjectName(QStringLiteral("display_menu_assignment"));
        auto *col = new QVBoxLayout(body);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(AppSpacing::sm);
        auto render = std::make_shared<std::function<void()>>();
        // Turns null when the body is destroyed, so a load that finishes late can tell that its
        // widgets are gone.
        QPointer<QWidget> guard(body);
        // The functions live as long as the body; they refer to each other weakly.
        QObject::connect(body, &QObject::destroyed, body, [render] {});
        // render needs a handle to itself for later redraws. A shared_ptr captured in its own
        // function would be a cycle whose count never reaches zero, so the state and closures
        // would leak.
        const std::weak_ptr<std::function<void()>> weakRender = render;
        auto reload = std::make_shared<std::function<void()>>();
        QObject::connect(body, &QObject::destroyed, body, [reload] {});
        const std::weak_ptr<std::function<void()>> weakReload = reload;
        *render = [st, col, body, weakRender, weakReload] {
            clearLayout(col);
            const std::weak_ptr<std::function<void()>> again = weakRender;
            const auto rerender = [again] {
                if (auto r = again.lock()) (*r)();
            };
            col->addWidget(modeCard(
                QStringLiteral("automatic"), st->mode, AppIcon::sparkle, QStringLiteral("حالت خودکار (پیشنهادی)"),
                QStringLiteral(
                    "تلویزیون تمام منوهای فعال این شعبه را بر اساس ساعات سرو و تقویم به صورت هوشمند نمایش می‌دهد."),
                [st, rerender] {
                    st->mode = QStringLiteral("automatic");
                    // The redraw waits for the next pass of the event loop, because render clears
                    // the layout holding the very card whose callback is running here.
                    QTimer::singleShot(0, rerender);
                },
                QStringLiteral("display_menus_mode_automatic")));
            col->addWidget(modeCard(
                QStringLiteral("specific"), st->mode, AppIcon::checkCircleOutline,
                QStringLiteral("انتخاب دستی منوهای خاص"),
                QStringLiteral(
                    "فقط منوهایی که در زیر علامت می‌زنید روی این صفحه نمایش داده خواهند شد."),
                [st, rerender] {
                    st->mode = QStringLiteral("specific");
                    QTimer::singleShot(0, rerender);
                },
                QStringLiteral("display_menus_mode_specific")));
            // Automatic mode ends with the two cards. The ids stay in the state, so going from
            // specific with a and b ticked to automatic and back shows a and b ticked again.
            if (st->mode != QLatin1String("specific")) return;
            col->addWidget(displayLabel(QStringLiteral("منوهای قابل نمایش:"), AppTypography::font(13, 700)));
            // The list keeps to a box of at most 220 px and scrolls inside it.
            auto *box = new QScrollArea;
            box->setObjectName(QStringLiteral("display_menus_list"));
            box->setWidgetResizable(true);
            box->setFrameShape(QFrame::NoFrame);
            box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            box->viewport()->setAutoFillBackground(false); // the sheet's own ground shows through
            auto *listBody = new QWidget;
            listBody->setAutoFillBackground(false);
            auto *list = new QVBoxLayout(listBody);
            list->setContentsMargins(0, 0, 0, 0);
            list->setSpacing(AppSpacing::xs);
            // The layout is already installed on listBody, as QScrollArea requires before
            // setWidget; rows may still be added to it afterwards. The scroll area now owns
            // listBody.
            box->setWidget(listBody);
            col->addWidget(box);
            // The error is tested first because a failed load leaves menus unset too. In the other
            // order a failure would look like endless loading.
            if (st->error) {
                list->addWidget(new AppErrorState(QStringLiteral("خطا در دریافت منوها"), *st->error, [weakReload] {
                    if (auto r = weakReload.lock()) (*r)();
                }));
            } else if (!st->menus) {
                list->addWidget(new AppLoadingState);
            } else if (st->menus->isEmpty()) {
                auto *none = displayLabel(QStringLiteral("هیچ منویی برای این شعبه یافت نشد."), AppTypography::font(12),
                                          roles::onSurfaceVariant);
                none->setAlignment(Qt::AlignCenter);
                list->addWidget(none);
            } else {
                for (const DisplayBranchMenu &m : *st->menus) {
                    auto *row = new DisplayCheckRow(AppIcon::menuBook, m.name, st->ids.contains(m.id));
                    row->setObjectName(QStringLiteral("display_menus_menu_") + m.id);
                    // The note is information only: an inactive menu's row gets the same toggle
                    // handler and can be ticked as well.
                    if (m.isActive)
                        row->setNote(QStringLiteral("فعال در شعبه"), [](const ThemeData &t) { return tealAccent(t); });
                    else
                        row->setNote(QStringLiteral("غیرفعال"), roles::error);
                    row->setOnToggled([st, id = m.id](bool on) {
                        // Removing before adding keeps an id from appearing twice. Order follows
                        // the ticks: from a, b, clearing a and ticking it again gives b, a. No
                        // redraw is queued, since nothing else in the body depends on the ids.
                        st->ids.removeAll(id);
                        if (on) st->ids << id;
                    });
                    list->addWidget(row);
                }
            }
            list->addStretch(1);
            // Measured after the rows are in, and again on each redraw: content 130 px high gives
            // a 130 px box, content of 400 px gives 220 and scrolls.
            box->setFixedHeight(std::min(220, listBody->sizeHint().height()));
            Q_UNUSED(body);
        };
        (*render)();
        if (deps.branchMenus) {
            // Puts the outcome into the state, as a list or as an error text, and then draws it.
            // It holds render strongly, which makes no cycle because render refers back weakly.
            const std::function<QCoro::Task<void>()> load = [deps, branchId, st, guard, render]() -> QCoro::Task<void> {
                st->error.reset();
                try {
                    const QString branch = branchId;
                    const QList<DisplayBranchMenu> menus = co_await deps.branchMenus(branch);
                    st->menus = menus;
                } catch (const common::WaitAbandoned &) {
                    // An abandoned wait is passed on before the catch-all can turn it into an
                    // error text, and the redraw below is skipped.
                    throw;
                } catch (...) {
                    st->error = userMessage(std::current_exception());
                }
                // The body may have been destroyed during the await, and render would then touch a
                // deleted layout.
                if (guard) (*render)();
            };
            *reload = [load, st, render] {
                // Both are cleared and drawn before the load starts, so the retry shows the
                // loading view at once instead of the old error.
                st->menus.reset();
                st->error.reset();
                (*render)();
                common::spawn(load, QStringLiteral("display menus"));
            };
            common::spawn(load, QStringLiteral("display menus"));
        }
        auto *footer = new QWidget;
        auto *row = new QHBoxLayout(footer);
        row->setContentsMargins(0, 0, 0, 0);
        auto *cancel = new AppButton(QStringLiteral("انصراف"), AppButtonType::text);
        // An empty QVariant converts to false, so cancelling reads as nothing saved.
        cancel->setOnPressed([body] { closeSheet(body, QVariant()); });
        auto *save = new AppButton(QStringLiteral("ثبت منوها"), AppButtonType::primary);
        save->setObjectName(QStringLiteral("display_menus_save"));
        save->setFullWidth(true);
        cancel->setFullWidth(true);
        row->addWidget(cancel, 1);
        row->addWidget(save, 1);
        save->setOnPressed([deps, id, st, save, guard] {
            if (save->isLoading()) return;
            // Specific mode with no ids is refused here and the sheet stays open. Automatic mode
            // passes with an empty list.
            if (st->mode == QLatin1String("specific") && st->ids.isEmpty()) {
                QiroToast::showWarning(QStringLiteral("در حالت اختصاصی، باید حداقل یک منو را انتخاب نمایید."),
                                       QStringLiteral("انتخاب حداقل یک منو"), guard);
                return;
            }
            const std::function<QCoro::Task<void>()> write = [deps, id, st]() -> QCoro::Task<void> {
                DisplaysState &state = deps.state;
                const QString displayId = id;
                // Copied before the await, so the tracked mode is the one that was sent even if a
                // card is tapped meanwhile.
                const QString mode = st->mode;
                // With a and b still ticked, specific sends both, while automatic sends no list at
                // all rather than the ticks left over from before.
                const std::optional<QStringList> ids =
                    mode == QLatin1String("specific") ? std::optional<QStringList>(st->ids) : std::nullopt;
                co_await state.updateDisplayMenus(displayId, ids, mode);
                // Reached after the update has succeeded; an exception from the await skips the
                // tracking and goes on to the caller of write.
                if (state.tracker())
                    state.tracker()->trackAction(
                        QStringLiteral("update_menus"), displayId, QStringLiteral("displays"),
                        Json{{"menu_mode", mode.toStdString()}, {"count", int(st->ids.size())}});
            };
            saveThenClose(save, QStringLiteral("خطا در ثبت منوها"), QStringLiteral("display menus save"), write);
        });
        QiroBottomSheet::Params params = sheetParamsFor(
            QStringLiteral("تخصیص منوهای تلویزیون"),
            QStringLiteral("مشخص کنید این صفحه تلویزیون کدام منوها را برای مشتریان نمایش دهد."), body, footer);
        params.leading = new AppIconView(AppIcon::menuBook, 22, roles::primary);
        auto *sheet = new QiroBottomSheet(std::move(params));
        sheet->setObjectName(QStringLiteral("display_menus_sheet"));
        return sheet;
    };
    const std::optional<QVariant> result = co_await QiroBottomSheet::show(context, builder);
    // No result and an empty one both count as false.
    co_return result && result->toBool();
}

} // namespace qiro::app::displays
