/*
 * Builds the page for one display: header, TV preview, four tabs and a save bar, along with the
 * server actions behind them. load fetches the display and creates or rebases the appearance
 * draft; the draft's changed signal reports the dirty state and queues a render. render rebuilds
 * header, body and footer from the page's fields, so an action changes those fields first and then
 * renders. Actions run as coroutines started through common::spawn and use a QPointer to notice
 * that the page has gone while they waited. Without view permission the constructor stops early,
 * and render and the event handlers then do nothing for the frames that were not built.
 */
#include "core/theme/app_spacing.h"
#include "features/displays/presentation/display_pages.h"

#include "common/text/persian_digits.h"

#include "common/async/abandoned.h"
#include "common/async/spawn.h"
#include "core/analytics/interaction_tracker.h"
#include "core/errors/network_exception_mapper.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "features/displays/presentation/display_ui.h"
#include "features/displays/presentation/tv_theme.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_switch.h"
#include "shared/components/entity_metric_views.h"
#include "shared/components/forms/form_save_bar.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/components/qiro_refresh_indicator.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/tabs/app_sliding_tab_bar.h"
#include "shared/components/unauthorized_page_view.h"
#include "shared/utils/clear_layout.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/chip_row.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/section_cards.h"

#include <QApplication>
#include <QClipboard>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace qiro::app::displays {

namespace {

// Holds the page's scrolling body and asks for the height of what it shows, so
// a sheet around the page grows to it (up to its own limit) rather than to the
// few pixels a scroll area asks for.
class ScrollBodyHost : public QWidget {
public:
    // The child fills this host and becomes its child widget through the layout. The area is
    // somewhere inside that child and is passed separately just to be measured.
    ScrollBodyHost(QWidget *child, QScrollArea *area) : area_(area) {
        auto *l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(child);
    }
    QSize sizeHint() const override {
        const QWidget *body = area_->widget();
        // Two pixels are added to the body's own hint, so a body of 700 asks for 702. Before the
        // first render the area has no body and the height is 0. A new body does not announce
        // itself here, which is why render calls updateGeometry on the host.
        return {QWidget::sizeHint().width(), body ? body->sizeHint().height() + 2 : 0};
    }

private:
    // Not owned: the area belongs to the widget tree below the child.
    QScrollArea *area_;
};

} // namespace

// An empty close callback means the page has no close button. The callback gets true after the
// display was deleted and false for an ordinary close.
DisplayDetailPage::DisplayDetailPage(DisplaysPageDeps deps, QString id, std::function<void(bool)> close,
                                     QWidget *parent)
    : QWidget(parent), deps_(std::move(deps)), id_(std::move(id)), close_(std::move(close)) {
    setObjectName(QStringLiteral("display_detail_page"));
    outer_ = new QVBoxLayout(this);
    outer_->setContentsMargins(0, 0, 0, 0);
    outer_->setSpacing(0);
    // A user without view rights gets a title, a close button if possible, and the notice.
    // Returning here means nothing is fetched and the scroll area, footer and preview are never
    // created, so code that can run later has to test for them.
    if (!deps_.canView()) {
        auto *bar = new QHBoxLayout;
        bar->setContentsMargins(AppSpacing::lg, AppSpacing::md, AppSpacing::lg, AppSpacing::sm);
        auto *title = displayLabel(QStringLiteral("دسترسی غیرمجاز"), AppTypography::font(17, 700));
        title->setObjectName(QStringLiteral("display_detail_title"));
        bar->addWidget(title, 1);
        if (close_) {
            auto *close = new AppIconButton(AppIcon::close, 20, 36);
            close->setObjectName(QStringLiteral("display_detail_close"));
            close->setTooltip(QStringLiteral("بستن"));
            close->setOnPressed([this] { close_(false); });
            bar->addWidget(close);
        }
        outer_->addLayout(bar);
        outer_->addWidget(new UnauthorizedPageView(QStringLiteral("نمایشگرها")), 1);
        return;
    }
    // Header, preview slot, scroll area and footer are made once and keep their place in the outer
    // layout. render replaces just their contents.
    header_ = new QWidget;
    header_->setObjectName(QStringLiteral("display_detail_header"));
    new QHBoxLayout(header_);
    header_->layout()->setContentsMargins(AppSpacing::lg, AppSpacing::md, AppSpacing::lg, AppSpacing::sm);
    outer_->addWidget(header_);
    previewSlot_ = new QWidget;
    previewSlot_->setObjectName(QStringLiteral("display_preview_slot"));
    new QVBoxLayout(previewSlot_);
    previewSlot_->layout()->setContentsMargins(AppSpacing::lg, 0, AppSpacing::lg, AppSpacing::xs);
    previewSlot_->hide();
    outer_->addWidget(previewSlot_);
    previewMotion_ = new QVariantAnimation(this);
    previewMotion_->setDuration(320);
    previewMotion_->setEasingCurve(QEasingCurve::InOutCubic);
    // The slot opens and closes through its maximum height, so the outer layout hands the space to
    // or from the scroll area at each step of the animation.
    connect(previewMotion_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { previewSlot_->setMaximumHeight(v.toInt()); });
    connect(previewMotion_, &QVariantAnimation::finished, this, [this] {
        // After opening, the height cap is lifted; left in place, it would cut off the preview
        // when a new width makes it taller.
        if (previewShown_) {
            previewSlot_->setMaximumHeight(QWIDGETSIZE_MAX);
            return;
        }
        // Reset before the layout is cleared, so render never finds a pointer to a removed preview
        // and builds a new one next time.
        preview_ = nullptr;
        clearLayout(previewSlot_->layout());
        previewSlot_->hide();
    });
    scroll_ = new QScrollArea;
    scroll_->setFrameShape(QFrame::NoFrame);
    // The body follows the width of the viewport, so with the horizontal bar switched off its
    // content has to fit that width.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    // Pulling goes through reload and not load, so unsaved edits are asked about first.
    auto *pull = new QiroRefreshIndicator([this]() -> QCoro::Task<void> { co_await reload(); });
    pull->setChild(scroll_);
    scrollHost_ = new ScrollBodyHost(pull, scroll_);
    outer_->addWidget(scrollHost_, 1);
    footerRule_ = displayDivider();
    footerRule_->setObjectName(QStringLiteral("display_save_bar_rule"));
    footerRule_->hide();
    outer_->addWidget(footerRule_);
    footer_ = new QWidget;
    footer_->setObjectName(QStringLiteral("display_save_bar"));
    new QHBoxLayout(footer_);
    footer_->layout()->setContentsMargins(AppSpacing::lg, AppSpacing::sm, AppSpacing::lg, AppSpacing::md);
    outer_->addWidget(footer_);
    if (deps_.state.tracker()) deps_.state.tracker()->trackView(id_, QStringLiteral("displays"));
    // Fills the frames at once, before anything has arrived. load then marks the page as loading
    // and renders again; it gets false because there is no draft to keep yet.
    render();
    common::spawn(load(false), QStringLiteral("display load"));
}

DisplayDetailPage::~DisplayDetailPage() = default;

// Merges requests: three draft changes within one pass of the event loop lead to one render. The
// delay also lets the handler that caused the change return before its widget is replaced.
void DisplayDetailPage::scheduleRender() {
    if (queued_) return;
    queued_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before rendering, so a request made during the render queues another one instead
        // of being lost. The timer is bound to the page and does not fire after its destruction.
        queued_ = false;
        render();
    });
}

void DisplayDetailPage::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    // The tabs read theme colours while they are built, so a palette change needs a rebuild. The
    // test covers events that arrive before the scroll area exists or when access is denied.
    if (e->type() == QEvent::PaletteChange && scroll_) scheduleRender();
}

void DisplayDetailPage::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    // On a phone's width the shell's bottom navigation floats over the page's foot.
    const bool phone = width() < 600 && !displaySheetOf(this);
    // The footer is missing on the access-denied page, which gets resize events as well. At a
    // width of 599 outside a sheet the bottom margin is 104; at 600, or inside a sheet, it is the
    // normal one.
    if (footer_)
        footer_->layout()->setContentsMargins(AppSpacing::lg, AppSpacing::sm, AppSpacing::lg,
                                              phone ? 104 : AppSpacing::md);
    // The body takes the large margin only while the footer is hidden. With the save bar showing,
    // the footer already carries that margin, and applying it twice would leave a gap.
    if (scroll_ && scroll_->widget() && scroll_->widget()->layout())
        scroll_->widget()->layout()->setContentsMargins(AppSpacing::lg, AppSpacing::sm, AppSpacing::lg,
                                                        phone && !footer_->isVisible() ? 104 : AppSpacing::xxl);
}

// Renders immediately and so replaces the tab bar itself, which is why the bar's own callback
// calls this through a timer.
void DisplayDetailPage::selectTab(int tab) {
    if (deps_.state.tracker())
        deps_.state.tracker()->trackClick(QString::number(tab), QStringLiteral("display_detail_tab"));
    tab_ = tab;
    render();
}

void DisplayDetailPage::animatePreview(bool show) {
    // Set before the animation starts, because the finished handler reads it to choose between
    // lifting the cap and removing the preview.
    previewShown_ = show;
    // Stopping midway does not emit finished, so a preview being closed is not removed when the
    // user returns to the design tab in time.
    previewMotion_->stop();
    // Starting from the present height makes a reversal smooth: a slot caught at 120 on its way up
    // closes from 120 to 0. A hidden slot counts as 0, whatever height it had before.
    const int from = previewSlot_->isVisible() ? previewSlot_->height() : 0;
    // A slot that has not been laid out has no width yet, so the page's width stands in for it
    // when the full height is worked out.
    const int w = previewSlot_->width() > 0 ? previewSlot_->width() : width();
    QLayout *l = previewSlot_->layout();
    const int full = l->hasHeightForWidth() ? l->totalHeightForWidth(w) : l->totalSizeHint().height();
    // The cap goes on before the slot is shown; the other way round it could flash at full height
    // first.
    previewSlot_->setMaximumHeight(from);
    previewSlot_->show();
    previewMotion_->setStartValue(from);
    previewMotion_->setEndValue(show ? full : 0);
    previewMotion_->start();
}

// Renders at once, so buttons show their loading state before the request that follows is sent.
void DisplayDetailPage::setBusy(bool busy) {
    busy_ = busy;
    render();
}

// With keepDraft true, unsaved edits survive the fetch; with false they are dropped. A draft
// without edits is replaced in both cases.
QCoro::Task<void> DisplayDetailPage::load(bool keepDraft) {
    const QPointer<QWidget> alive(this);
    loading_ = true;
    error_.reset();
    // The loading view appears only when there is no display yet, so during a reload the user
    // keeps seeing the current one.
    render();
    std::optional<DigitalDisplay> loaded;
    std::optional<QString> failure;
    try {
        const QString id = id_;
        const ApiResponse<DigitalDisplay> answer = co_await deps_.state.repository().getDisplay(id);
        loaded = answer.data;
    } catch (const common::WaitAbandoned &) {
        // An abandoned wait is passed on before the catch-all can turn it into an error message.
        throw;
    } catch (...) {
        failure = userMessage(std::current_exception());
    }
    // The page may have been destroyed during the request, so no member is touched before this
    // test.
    if (!alive) co_return;
    loading_ = false;
    if (failure) {
        // A failure leaves the display and the draft as they were. render shows the error view
        // only if there is no display to show in its place.
        error_ = failure;
    } else {
        display_ = loaded;
        const DisplayConfiguration config = display_->configurationOrDefault();
        if (keepDraft && draft_ && draft_->isDirty()) {
            // The unsaved edits stay, over the configuration as it now reads.
            draft_->rebase(config);
        } else {
            // Deleted later and not on the spot, because a handler of the old draft may still be
            // running. Others who hold it through a QPointer see it become null.
            if (draft_) draft_->deleteLater();
            draft_ = new DisplayAppearanceDraft(config, this);
            // The dirty state is reported right away, while the redraw is queued. Edits can come
            // from widgets inside the page, and an immediate render would replace them during
            // their own handler.
            connect(draft_, &DisplayAppearanceDraft::changed, this, [this] {
                emit dirtyChanged(draft_ && draft_->isDirty());
                scheduleRender();
            });
        }
        emit dirtyChanged(draft_->isDirty());
    }
    render();
}

// Fetches again, but asks first when there are unsaved edits. Both answers lead to a fetch:
// discarding loads with a fresh draft, keeping loads with the edits rebased on the new
// configuration.
QCoro::Task<void> DisplayDetailPage::reload() {
    const QPointer<QWidget> alive(this);
    bool keep = false;
    if (draft_ && draft_->isDirty()) {
        const QString confirm = QStringLiteral("لغو تغییرات");
        const QString message = QStringLiteral(
            "تغییرات ظاهری ذخیره‌نشده دارید. با بارگذاری مجدد کنار گذاشته شوند؟ در غیر این صورت تغییرات شما حفظ می‌شود.");
        const QString title = QStringLiteral("تغییرات ذخیره‌نشده");
        const QString cancel = QStringLiteral("حفظ تغییرات");
        const bool discard = co_await QiroConfirmBottomSheet::show(this, confirm, message, title, cancel, true);
        // The question can stay open for any length of time, so the page is tested before load is
        // called on it.
        if (!alive) co_return;
        keep = !discard;
    }
    co_await load(keep);
}

// Answers whether the page may be left. Without unsaved edits the answer is true and no question
// is shown; otherwise agreeing also resets the draft.
QCoro::Task<bool> DisplayDetailPage::confirmLeave() {
    if (!draft_ || !draft_->isDirty()) co_return true;
    const QPointer<QWidget> alive(this);
    const QString confirm = QStringLiteral("لغو تغییرات");
    const QString message =
        QStringLiteral("تغییرات شما ذخیره نخواهد شد مگر اینکه دکمه ثبت را بزنید. آیا از لغو تغییرات اطمینان دارید؟");
    const QString title = QStringLiteral("خروج بدون ذخیره");
    const QString cancel = QStringLiteral("ادامه ویرایش");
    const bool leave = co_await QiroConfirmBottomSheet::show(this, confirm, message, title, cancel, true);
    // If the page went away during the question, the answer is still returned, but no member is
    // used.
    if (!alive) co_return leave;
    if (leave) discardAppearance();
    co_return leave;
}

// Sends the changed appearance settings. A missing display or draft, a running action or lacking
// manage rights ends it silently, so the busy flag also keeps a second press from sending the same
// changes twice.
QCoro::Task<void> DisplayDetailPage::saveAppearance() {
    if (!display_ || !draft_ || busy_ || !deps_.canManage()) co_return;
    // Only the differences from the original travel. An empty difference ends the call before the
    // page is marked busy.
    const Json payload = draft_->diffPayload();
    if (payload.empty()) co_return;
    const QPointer<QWidget> alive(this);
    setBusy(true);
    std::optional<QString> failure;
    std::optional<DigitalDisplay> saved;
    try {
        const QString id = id_;
        saved = co_await deps_.state.updateDisplayAppearance(id, payload);
        if (deps_.state.tracker()) {
            Json keys = Json::array();
            // Analytics gets the names of the changed settings, not their values. This runs after
            // the update has returned, so a failed save is not counted.
            for (auto it = payload.begin(); it != payload.end(); ++it)
                keys.push_back(it.key());
            deps_.state.tracker()->trackAction(QStringLiteral("update_appearance"), id, QStringLiteral("displays"),
                                               Json{{"diff_keys", keys}});
        }
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        failure = userMessage(std::current_exception());
    }
    if (!alive) co_return;
    if (saved) {
        // The server's answer becomes the new baseline, not the values that were sent, so anything
        // the server adjusted shows up in the page.
        display_ = saved;
        draft_->commitSaved(saved->configurationOrDefault());
    }
    // Runs after the draft has been committed, so that this render judges the save bar by the new
    // baseline. The toast follows, when the page already shows the final state.
    setBusy(false);
    if (failure)
        QiroToast::showError(QStringLiteral("خطا در ذخیره ظاهر تلویزیون"), this, *failure);
    else if (saved)
        FormSaveBar::saved(this, QStringLiteral("ظاهر تلویزیون با موفقیت ذخیره شد."));
}

void DisplayDetailPage::discardAppearance() {
    if (draft_) draft_->resetToOriginal();
}

// Enables a disabled display or disables an enabled one, after a question. The unsaved appearance
// edits are kept through the reload that follows.
QCoro::Task<void> DisplayDetailPage::toggleEnabled() {
    if (!display_) co_return;
    const QPointer<QWidget> alive(this);
    // Read once, before the question. The text and the later request both use this value, so they
    // agree even if the status changes while the sheet is open.
    const bool disabled = display_->effectiveConnectionStatus(deps_.now()) == QLatin1String("disabled");
    const QString confirm =
        disabled ? QStringLiteral("فعال‌سازی") : QStringLiteral("غیرفعال‌سازی");
    const QString message =
        disabled
            ? QStringLiteral("آیا مایل به فعال‌سازی مجدد این نمایشگر هستید؟")
            : QStringLiteral(
                  "با غیرفعال‌سازی، پخش منو روی این نمایشگر متوقف خواهد شد. آیا ادامه می‌دهید؟");
    const QString title = disabled ? QStringLiteral("فعال‌سازی نمایشگر")
                                   : QStringLiteral("غیرفعال‌سازی نمایشگر");
    const QString cancel = QStringLiteral("انصراف");
    const bool danger = !disabled;
    const bool sure = co_await QiroConfirmBottomSheet::show(this, confirm, message, title, cancel, danger);
    if (!sure || !alive) co_return;
    setBusy(true);
    try {
        // The old state doubles as the wanted one: a disabled display has disabled == true, and
        // true is sent as the new enabled value. An enabled display sends false.
        const QString id = id_;
        // The wanted state travels: a repeated request cannot flip it back.
        co_await deps_.state.setDisplayEnabled(id, disabled);
        if (deps_.state.tracker())
            deps_.state.tracker()->trackAction(disabled ? QStringLiteral("enable") : QStringLiteral("disable"), id,
                                               QStringLiteral("displays"));
        // Reloads while the page is still marked busy, so the buttons stay blocked until the new
        // status is shown.
        if (alive) co_await load(true);
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        if (alive) QiroToast::showError(QStringLiteral("خطا"), this, userMessage(std::current_exception()));
    }
    // Reached after success and after a reported error, so the buttons become usable again in both
    // cases.
    if (alive) setBusy(false);
}

// Works from the id alone and needs no loaded display. Confirmation comes first because the
// connected TV has to be paired again afterwards; the reload then brings in the new pairing data
// and keeps unsaved edits.
QCoro::Task<void> DisplayDetailPage::regenerateToken() {
    const QPointer<QWidget> alive(this);
    const QString confirm = QStringLiteral("قطع و تولید مجدد");
    const QString message = QStringLiteral(
        "با تولید مجدد توکن، اتصال نمایشگر به این پنل قطع می‌شود و باید مجدداً روی تلویزیون کد را دریافت و وارد "
        "کنید. آیا ادامه می‌دهید؟");
    const QString title = QStringLiteral("قطع و تولید مجدد توکن");
    const QString cancel = QStringLiteral("انصراف");
    const bool sure = co_await QiroConfirmBottomSheet::show(this, confirm, message, title, cancel, true);
    if (!sure || !alive) co_return;
    setBusy(true);
    try {
        const QString id = id_;
        co_await deps_.state.regenerateToken(id);
        if (deps_.state.tracker())
            deps_.state.tracker()->trackAction(QStringLiteral("regenerate_token"), id, QStringLiteral("displays"));
        if (alive) co_await load(true);
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        if (alive)
            QiroToast::showError(QStringLiteral("خطا در ابطال توکن"), this, userMessage(std::current_exception()));
    }
    if (alive) setBusy(false);
}

// Hands the deletion to the page state, which offers the undo, and closes the page without waiting
// for a result. A display that was never loaded is named by a general phrase in the question.
QCoro::Task<void> DisplayDetailPage::deleteDisplay() {
    const QPointer<QWidget> alive(this);
    const QString name = display_ ? display_->name : QStringLiteral("این نمایشگر");
    const QString confirm = QStringLiteral("حذف دائم");
    const QString message =
        QStringLiteral("آیا از حذف دائم «") + name + QStringLiteral("» اطمینان دارید؟ این عملیات غیرقابل بازگشت است.");
    const QString title = QStringLiteral("حذف دائم نمایشگر");
    const QString cancel = QStringLiteral("انصراف");
    const bool sure = co_await QiroConfirmBottomSheet::show(this, confirm, message, title, cancel, true);
    if (!sure || !alive) co_return;
    // The undo offer is tied to the window and not to this page, because the page is closed a few
    // lines further down.
    QWidget *undoContext = window();
    deps_.state.deleteDisplayWithUndo(undoContext, display_ ? std::optional<QString>(display_->name) : std::nullopt,
                                      id_, display_);
    // Edits to a deleted display have no use, so the draft is reset before the close callback
    // runs. The true passed to it tells the caller that the display was deleted.
    if (draft_) draft_->resetToOriginal();
    if (close_) close_(true);
}

QCoro::Task<void> DisplayDetailPage::rename() {
    if (!display_) co_return;
    const QPointer<QWidget> alive(this);
    // Id and name are copied before the wait, since a load finishing meanwhile can replace the
    // display they come from.
    const QString id = id_;
    const QString name = display_->name;
    const bool changed = co_await showDisplayRename(this, deps_, id, name);
    if (changed && alive) co_await load(true);
}

// Rebuilds everything visible from the current fields. Widgets of the last pass are discarded, so
// other code must not keep pointers to them; the preview is the exception and is updated in place.
void DisplayDetailPage::render() {
    if (!scroll_) return;
    const bool manage = deps_.canManage();
    // Header: the display's name, its branch, rename and close.
    clearLayout(header_->layout());
    // The cast holds because the constructor installs a QHBoxLayout here. The footer is treated
    // the same way further down.
    auto *hrow = static_cast<QHBoxLayout *>(header_->layout());
    auto *titles = new QVBoxLayout;
    titles->setSpacing(AppSpacing::xxs);
    auto *title =
        displayLabel(display_ ? display_->name : QStringLiteral("جزئیات نمایشگر"), AppTypography::font(17, 700));
    title->setObjectName(QStringLiteral("display_detail_title"));
    titles->addWidget(title);
    const QString branchName = display_ ? deps_.branchName(display_->configurationOrDefault().branchId) : QString();
    auto *subtitle = displayLabel(branchName.isEmpty() ? QStringLiteral("نمایشگر دیجیتال تلویزیون") : branchName,
                                  AppTypography::font(12), roles::onSurfaceVariant);
    subtitle->setObjectName(QStringLiteral("display_detail_subtitle"));
    titles->addWidget(subtitle);
    hrow->addLayout(titles, 1);
    if (display_ && manage) {
        auto *edit = new AppIconButton(AppIcon::edit, 20, 36);
        edit->setObjectName(QStringLiteral("display_header_rename"));
        edit->setTooltip(QStringLiteral("ویرایش نام نمایشگر"));
        edit->setOnPressed([this] { common::spawn(rename(), QStringLiteral("display rename")); });
        hrow->addWidget(edit);
    }
    if (close_) {
        auto *close = new AppIconButton(AppIcon::close, 20, 36);
        close->setObjectName(QStringLiteral("display_detail_close"));
        close->setTooltip(QStringLiteral("بستن"));
        close->setOnPressed([this] {
            const QPointer<QWidget> alive(this);
            // A named closure is passed to spawn because the coroutine reads its captures from it.
            // The captured QPointer is tested after the question, as the page can disappear while
            // it is open.
            const std::function<QCoro::Task<void>()> run = [this, alive]() -> QCoro::Task<void> {
                const bool leave = co_await confirmLeave();
                if (leave && alive && close_) close_(false);
            };
            common::spawn(run, QStringLiteral("display close"));
        });
        hrow->addWidget(close);
    }
    // The TV preview while the design tab is open.
    if (tab_ == 1 && display_ && draft_) {
        const DisplayConfiguration &c = draft_->current();
        // An existing preview gets new inputs instead of being rebuilt, so it does not flicker
        // with every edit. This also covers one that is still closing when the user comes back to
        // the tab.
        if (preview_) {
            preview_->setInputs(tvLayoutFromString(c.layout), tvPaletteFromString(c.theme), c.settings);
        } else {
            clearLayout(previewSlot_->layout());
            preview_ = new TvThemePreview(tvLayoutFromString(c.layout), tvPaletteFromString(c.theme), c.settings);
            previewSlot_->layout()->addWidget(preview_);
        }
        // Animates only on the change from closed to open; later renders on the same tab leave the
        // slot alone.
        if (!previewShown_) animatePreview(true);
    } else if (previewShown_) {
        // The preview stays in the slot while it shrinks; the finished handler removes it.
        animatePreview(false);
    }
    // Body.
    auto *host = new QWidget;
    host->setObjectName(QStringLiteral("display_detail_body"));
    auto *col = new QVBoxLayout(host);
    const bool phone = width() < 600 && !displaySheetOf(this);
    // Worked out from the draft and not from the footer's visibility, which still reflects the
    // last pass and is updated at the end of this one.
    const bool dirtyFoot = tab_ == 1 && draft_ && draft_->isDirty();
    col->setContentsMargins(AppSpacing::lg, AppSpacing::sm, AppSpacing::lg,
                            phone && !dirtyFoot ? 104 : AppSpacing::xxl);
    footer_->layout()->setContentsMargins(AppSpacing::lg, AppSpacing::sm, AppSpacing::lg, phone ? 104 : AppSpacing::md);
    col->setSpacing(AppSpacing::md);
    // The order matters: loading and error views are used only without a display, so a reload or a
    // failed reload never hides data already on the page.
    if (loading_ && !display_) {
        col->addWidget(new AppLoadingState);
    } else if (error_ && !display_) {
        auto *err = new AppErrorState(QStringLiteral("خطا در دریافت جزئیات"), *error_,
                                      [this] { common::spawn(load(false), QStringLiteral("display retry")); });
        err->setObjectName(QStringLiteral("display_detail_error"));
        col->addWidget(err);
    } else if (!display_) {
        col->addWidget(new EmptyStateView(QStringLiteral("یافت نشد"), QStringLiteral("اطلاعات نمایشگر پیدا نشد."),
                                          AppIcon::errorOutline));
    } else {
        AppSlidingTabBar::Params tp;
        tp.items = {{0, QStringLiteral("وضعیت دستگاه"), AppIcon::tv},
                    {1, QStringLiteral("طراحی تلویزیون"), AppIcon::palette},
                    {2, QStringLiteral("منو و اقلام"), AppIcon::menuBook},
                    {3, QStringLiteral("آمار و کارایی"), AppIcon::analytics}};
        tp.selectedValue = tab_;
        tp.onChanged = [this](const QVariant &v) {
            const int tab = v.toInt();
            // Switching tabs replaces the bar that is calling this, so the switch waits until the
            // callback has returned.
            QTimer::singleShot(0, this, [this, tab] { selectTab(tab); });
        };
        auto *bar = new AppSlidingTabBar(std::move(tp));
        bar->setObjectName(QStringLiteral("display_detail_tabs"));
        col->addWidget(bar);
        // The design tab is editable only with manage rights and while no action runs, so a draft
        // can't be changed under a running save. A tab value other than 1, 2 or 3 shows the device
        // tab.
        QWidget *content = tab_ == 1   ? appearanceTab(manage && !busy_)
                           : tab_ == 2 ? menusTab()
                           : tab_ == 3 ? metricsTab()
                                       : deviceTab();
        col->addWidget(content);
    }
    col->addStretch();
    // The position is read before the body is swapped and set again afterwards, so a redraw does
    // not jump to the top. If the new body is shorter, the scroll bar limits the value to its
    // range.
    const int keep = scroll_->verticalScrollBar()->value();
    // setWidget would delete the old body immediately, possibly while one of its buttons is still
    // in its press handler. Taking it out first and using deleteLater lets that handler finish.
    if (QWidget *old = scroll_->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    scroll_->setWidget(host);
    scroll_->verticalScrollBar()->setValue(keep);
    // Makes a surrounding layout or sheet ask again for the host's size hint, which now depends on
    // the new body.
    scrollHost_->updateGeometry();
    // The save bar while the design tab shows unsaved edits.
    clearLayout(footer_->layout());
    const bool dirty = tab_ == 1 && draft_ && draft_->isDirty();
    if (dirty) {
        auto *row = static_cast<QHBoxLayout *>(footer_->layout());
        auto *save = new AppButton(QStringLiteral("ذخیره تغییرات ظاهری"), AppButtonType::primary, AppIcon::check);
        save->setObjectName(QStringLiteral("display_save_appearance"));
        save->setLoading(busy_);
        save->setEnabled(manage);
        save->setOnPressed([this] { common::spawn(saveAppearance(), QStringLiteral("display save")); });
        auto *cancel = new AppButton(QStringLiteral("انصراف"), AppButtonType::outline);
        cancel->setObjectName(QStringLiteral("display_discard_appearance"));
        // Blocked while busy, so the draft can't be reset during the save that will commit it.
        cancel->setEnabled(!busy_);
        cancel->setOnPressed([this] { discardAppearance(); });
        row->addWidget(save, 1);
        row->addWidget(cancel);
    }
    footer_->setVisible(dirty);
    footerRule_->setVisible(dirty);
    // Inside a sheet, the sheet has to know about unsaved edits too. This uses the draft alone,
    // since edits still count when another tab is open and the save bar is hidden.
    if (QiroBottomSheet *sheet = displaySheetOf(this)) sheet->setHasUnsavedChanges(draft_ && draft_->isDirty());
    // Emitted last, so a listener finds all parts of the page in their new state.
    emit rendered();
}

// Called by render only when a display is loaded, which makes the dereference valid. Viewers get
// the information card; the actions and the danger zone need manage rights.
QWidget *DisplayDetailPage::deviceTab() {
    const DigitalDisplay &d = *display_;
    const bool manage = deps_.canManage();
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("display_device_tab"));
    auto *col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(AppSpacing::md);
    auto *card = new AppCard(nullptr, QMargins(14, 12, 14, 12));
    auto *cl = card->contentLayout();
    cl->setSpacing(AppSpacing::m);
    auto *head = new QHBoxLayout;
    head->setSpacing(AppSpacing::m);
    head->addWidget(new AppIconView(AppIcon::tv, 26, roles::primary), 0, Qt::AlignTop);
    auto *named = new QVBoxLayout;
    named->setSpacing(AppSpacing::sm);
    QWidget *name = displayTwoLineTitle(d.name, AppTypography::font(16, 700));
    name->setObjectName(QStringLiteral("display_device_name"));
    named->addWidget(name);
    auto *chips = new QHBoxLayout;
    chips->setSpacing(AppSpacing::s);
    // The status is computed against the current time and not just read, so it can differ between
    // two renders of the same data.
    auto *connection = displayConnectionChip(d.effectiveConnectionStatus(deps_.now()), false);
    connection->setObjectName(QStringLiteral("display_connection_chip"));
    chips->addWidget(connection);
    chips->addWidget(displaySetupChip(d.setupStatus));
    const QString branch = deps_.branchName(d.configurationOrDefault().branchId);
    auto *branchTag = branch.isEmpty() ? new AppStatusChip(QStringLiteral("بدون انتساب شعبه"), AppStatusChipType::error,
                                                           AppIcon::warningRounded)
                                       : new AppStatusChip(branch, AppStatusChipType::neutral, AppIcon::storefront);
    branchTag->setObjectName(QStringLiteral("display_branch_tag"));
    chips->addWidget(branchTag);
    chips->addStretch();
    named->addLayout(chips);
    head->addLayout(named, 1);
    cl->addLayout(head);
    cl->addWidget(displayDivider());
    const ThemeData &theme = AppTheme::of(this);
    // Used during this build only, so capturing by reference is fine. The copy button runs later
    // and takes its own copies of the value and label.
    const auto field = [&](const QString &label, AppIcon icon, const QString &value, const QString &tooltip,
                           const char *objName, bool highlight) {
        cl->addWidget(displayLabel(label, AppTypography::font(11), roles::onSurfaceVariant));
        // A highlighted box takes the primary colour; a plain one stays muted.
        auto *box = new AppCard(nullptr, QMargins(10, 6, 6, 6));
        box->setObjectName(QString::fromLatin1(objName) + QStringLiteral("_box"));
        box->setElevation(0);
        box->setBorderRadius(CornerRadii::all(10));
        box->setBackgroundColor(highlight ? withOpacity(theme.colors.primary, 0.08)
                                          : theme.colors.surfaceContainerHigh);
        box->setBorderColor(highlight ? withOpacity(theme.colors.primary, 0.45)
                                      : withOpacity(theme.colors.outlineVariant, 0.8));
        auto *row = new QHBoxLayout;
        row->setSpacing(AppSpacing::sm);
        const ThemedLabel::ColorRole tone =
            highlight ? ThemedLabel::ColorRole(roles::primary) : ThemedLabel::ColorRole(roles::onSurfaceVariant);
        row->addWidget(new AppIconView(icon, 18, tone));
        auto *v = displayCodeLabel(value, tone);
        v->setObjectName(QString::fromLatin1(objName));
        row->addWidget(v, 1);
        auto *copy = new AppIconButton(AppIcon::copy, 18, 32);
        copy->setObjectName(QString::fromLatin1(objName) + QStringLiteral("_copy"));
        copy->setTooltip(tooltip);
        copy->setOnPressed([this, value, label] {
            QApplication::clipboard()->setText(value);
            QiroToast::showMinimal(label + QStringLiteral(" در حافظه کپی شد."), this);
        });
        row->addWidget(copy);
        box->contentLayout()->addLayout(row);
        cl->addWidget(box);
    };
    field(QStringLiteral("شناسه دستگاه (Device ID)"), AppIcon::tv, d.deviceIdentifier,
          QStringLiteral("کپی شناسه دستگاه"), "display_device_id", false);
    // Without a pairing code the box is left out altogether. When there is one, it is the
    // highlighted box, since this is the code the user has to type.
    if (d.pairingIdentifier)
        field(QStringLiteral("کد اتصال فیزیکی (Pairing Code)"), AppIcon::grid, *d.pairingIdentifier,
              QStringLiteral("کپی کد اتصال"), "display_pairing_code", true);
    col->addWidget(card);
    if (!manage) return w;
    auto *actions = displaySectionCard(QStringLiteral("عملیات دستگاه"), AppIcon::settings);
    const auto button = [&](const QString &label, AppIcon icon, const char *objName, std::function<void()> run) {
        auto *b = new AppButton(label, AppButtonType::outline, icon);
        b->setObjectName(QString::fromLatin1(objName));
        b->setFullWidth(true);
        b->setLoading(busy_);
        b->setOnPressed([this, run] {
            // Tested at the moment of the press, in addition to the loading look, so two device
            // actions can't overlap.
            if (!busy_) run();
        });
        actions->contentLayout()->addWidget(b);
    };
    button(QStringLiteral("ویرایش نام نمایشگر"), AppIcon::edit, "display_rename",
           [this] { common::spawn(rename(), QStringLiteral("display rename")); });
    const bool disabled = d.effectiveConnectionStatus(deps_.now()) == QLatin1String("disabled");
    button(disabled ? QStringLiteral("فعال‌سازی مجدد نمایشگر")
                    : QStringLiteral("غیرفعال‌سازی موقت نمایشگر"),
           disabled ? AppIcon::play : AppIcon::pause, "display_toggle",
           [this] { common::spawn(toggleEnabled(), QStringLiteral("display toggle")); });
    button(QStringLiteral("قطع و تولید مجدد توکن اتصال"), AppIcon::wifiOff, "display_regenerate",
           [this] { common::spawn(regenerateToken(), QStringLiteral("display token")); });
    col->addWidget(actions);
    auto *danger = new AppDangerZoneSection(
        QStringLiteral("منطقه خطر"),
        QStringLiteral("حذف این نمایشگر غیرقابل بازگشت است و دسترسی دستگاه متصل به این حساب قطع خواهد شد."),
        QStringLiteral("حذف دائم نمایشگر"),
        [this] { common::spawn(deleteDisplay(), QStringLiteral("display delete")); }, busy_);
    danger->setObjectName(QStringLiteral("display_danger_zone"));
    danger->button()->setObjectName(QStringLiteral("display_delete"));
    col->addWidget(danger);
    return w;
}

// Shows branch, playback mode and hidden items, and opens a sheet to change each. Like the device
// tab it relies on a loaded display.
QWidget *DisplayDetailPage::menusTab() {
    const DigitalDisplay &d = *display_;
    const DisplayConfiguration config = d.configurationOrDefault();
    const bool manage = deps_.canManage();
    const bool automatic = config.menuMode == QLatin1String("automatic");
    // The branch list is an optional callback; without it the count is 0.
    const int branchCount = deps_.branches ? int(deps_.branches().size()) : 0;
    const QString branchName = deps_.branchName(config.branchId);
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("display_menus_tab"));
    auto *col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(AppSpacing::md);
    // The handlers below wait for sheets that can outlast the page, so they hold it through a
    // QPointer and carry their own copies of the dependencies and the id.
    QPointer<DisplayDetailPage> self(this);
    DisplaysPageDeps deps = deps_;
    const QString id = id_;
    // Shared ending for the three sheets: opens one, waits, and reloads only if it reports a
    // change and the page still exists. Unsaved appearance edits are kept. A cancelled sheet costs
    // no request.
    const auto reloadAfter = [self](const std::function<QCoro::Task<bool>()> &open) {
        const std::function<QCoro::Task<void>()> run = [self, open]() -> QCoro::Task<void> {
            const bool changed = co_await open();
            if (changed && self) co_await self->load(true);
        };
        common::spawn(run, QStringLiteral("display menus"));
    };
    // Branch.
    auto *branch = displaySectionCard(QStringLiteral("شعبه اختصاص‌یافته"), AppIcon::storefront);
    branch->contentLayout()->addWidget(
        branchName.isEmpty()
            ? displayLabel(QStringLiteral("هیچ شعبه‌ای متصل نشده است (ناقص)"),
                           AppTypography::font(14, 700), roles::error)
            : displayLabel(branchName, AppTypography::font(14, 700)));
    // With one branch that is already assigned there is nothing to choose, so no button appears.
    // It does appear with two or more branches, or when none is assigned, whatever the count.
    if (manage && (branchCount > 1 || !config.branchId)) {
        auto *b = new AppButton(config.branchId ? QStringLiteral("تغییر شعبه") : QStringLiteral("اتصال به شعبه"),
                                AppButtonType::outline, AppIcon::branch);
        b->setObjectName(QStringLiteral("display_change_branch"));
        const std::optional<QString> current = config.branchId;
        b->setOnPressed([self, deps, id, current, reloadAfter] {
            reloadAfter([self, deps, id, current]() -> QCoro::Task<bool> {
                if (!self) co_return false;
                co_return co_await showDisplaySetup(self, deps, id, current);
            });
        });
        branch->contentLayout()->addWidget(b);
    }
    col->addWidget(branch);
    // Playback.
    auto *modeChip = automatic ? new AppStatusChip(QStringLiteral("پخش خودکار"), AppStatusChipType::success)
                               : new AppStatusChip(common::toPersianDigits(QString::number(d.selectedMenus.size())) +
                                                       QStringLiteral(" منوی فعال"),
                                                   AppStatusChipType::neutral);
    modeChip->setObjectName(QStringLiteral("display_menu_mode_chip"));
    auto *playback = displaySectionCard(QStringLiteral("حالت پخش منوها"), AppIcon::menuBook, modeChip);
    playback->contentLayout()->addWidget(displayLabel(
        automatic
            ? QStringLiteral(
                  "تمام منوهای فعال شعبه به صورت خودکار نمایش می‌یابند.")
            : QStringLiteral("تنها منوهای انتخاب‌شده در لیست پخش قرار دارند."),
        AppTypography::font(12), roles::onSurfaceVariant));
    // Menus are listed by name only in manual mode; in automatic mode the selection does not
    // decide what plays.
    if (!automatic && !d.selectedMenus.empty()) {
        auto *wrap = new DisplayWrap;
        wrap->setObjectName(QStringLiteral("display_menu_chips"));
        for (const DisplayBranchMenuSummary &m : d.selectedMenus) {
            auto *chip = new AppStatusChip(m.name, AppStatusChipType::neutral);
            chip->setObjectName(QStringLiteral("display_menu_chip_") + m.id);
            wrap->addWidget(chip);
        }
        playback->contentLayout()->addWidget(wrap);
    }
    // Menus belong to a branch, so the button needs an assigned one. The same test makes the
    // dereference of the branch id below valid.
    if (manage && config.branchId) {
        auto *b = new AppButton(QStringLiteral("تنظیم منوهای نمایشگر"), AppButtonType::outline, AppIcon::settingsTune);
        b->setObjectName(QStringLiteral("display_assign_menus"));
        // Ids and mode are copied into the handler, because the configuration and the list used
        // here end with this build.
        QStringList selected;
        for (const DisplayBranchMenuSummary &m : d.selectedMenus)
            selected << m.id;
        const QString branchId = *config.branchId, mode = config.menuMode;
        b->setOnPressed([self, deps, id, branchId, mode, selected, reloadAfter] {
            reloadAfter([self, deps, id, branchId, mode, selected]() -> QCoro::Task<bool> {
                if (!self) co_return false;
                co_return co_await showDisplayMenuAssignment(self, deps, branchId, id, mode, selected);
            });
        });
        playback->contentLayout()->addWidget(b);
    }
    col->addWidget(playback);
    // Hidden items.
    int hiddenCategories = 0, hiddenFoods = 0;
    // Only overrides marked hidden are counted and collected: three category overrides with two
    // hidden give a count of 2 and two ids. The overrides sheet receives these lists as its
    // starting selection.
    QStringList cats, foods;
    for (const DisplayCategoryOverride &o : d.categoryOverrides)
        if (o.isHidden) {
            ++hiddenCategories;
            cats << o.categoryId;
        }
    for (const DisplayFoodOverride &o : d.foodOverrides)
        if (o.isHidden) {
            ++hiddenFoods;
            foods << o.foodId;
        }
    auto *hidden = displaySectionCard(QStringLiteral("استثنائات و اقلام پنهان‌شده"),
                                      AppIcon::visibilityOff);
    if (hiddenCategories + hiddenFoods > 0) {
        auto *row = new QHBoxLayout;
        if (hiddenCategories > 0) {
            auto *chip = new AppStatusChip(common::toPersianDigits(QString::number(hiddenCategories)) +
                                               QStringLiteral(" دسته پنهان"),
                                           AppStatusChipType::warning);
            chip->setObjectName(QStringLiteral("display_hidden_categories"));
            row->addWidget(chip);
        }
        if (hiddenFoods > 0) {
            auto *chip =
                new AppStatusChip(common::toPersianDigits(QString::number(hiddenFoods)) + QStringLiteral(" غذا پنهان"),
                                  AppStatusChipType::warning);
            chip->setObjectName(QStringLiteral("display_hidden_foods"));
            row->addWidget(chip);
        }
        row->addStretch();
        hidden->contentLayout()->addLayout(row);
    } else {
        hidden->contentLayout()->addWidget(
            displayLabel(QStringLiteral("بدون استثناء (همه اقلام فعال در حال نمایش هستند)"), AppTypography::font(12),
                         roles::onSurfaceVariant));
    }
    // The branch id stays optional when passed on, but the button is offered only when it is set.
    if (manage && config.branchId) {
        auto *b = new AppButton(QStringLiteral("مدیریت استثنائات"), AppButtonType::outline, AppIcon::visibilityOff);
        b->setObjectName(QStringLiteral("display_manage_overrides"));
        const std::optional<QString> branchId = config.branchId;
        b->setOnPressed([self, deps, id, branchId, cats, foods, reloadAfter] {
            reloadAfter([self, deps, id, branchId, cats, foods]() -> QCoro::Task<bool> {
                if (!self) co_return false;
                co_return co_await showDisplayOverrides(self, deps, branchId, id, cats, foods);
            });
        });
        hidden->contentLayout()->addWidget(b);
    }
    col->addWidget(hidden);
    return w;
}

QWidget *DisplayDetailPage::metricsTab() {
    // Metrics are an optional dependency. Without them a short text takes the place of the view,
    // so the tab still returns a widget for render to add.
    if (!deps_.metrics) return displayLabel(QStringLiteral("آماری موجود نیست."), AppTypography::font(13));
    auto *view = new EntityMetricView(EntityMetricView::Kind::tab, *deps_.metrics, QStringLiteral("displays"), id_);
    view->setObjectName(QStringLiteral("display_metrics"));
    return view;
}

} // namespace qiro::app::displays
