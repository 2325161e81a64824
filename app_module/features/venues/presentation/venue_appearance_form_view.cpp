/*
 * Shows a short summary of a venue's menu look and opens two web pages for it in the system's
 * browser, the theme studio and the menu preview. The view watches the venue's entry in
 * VenueAppearanceState and rebuilds its whole content on a change: an error with a retry, a
 * loading sign, or the summary card with optional action buttons. A click starts a coroutine that
 * raises a flag in that state, asks the repository for a link, opens it and lowers the flag again.
 * The buttons listen to busyChanged, so all views that share the state wait together.
 */
#include "features/venues/presentation/venue_appearance_form_view.h"

#include "common/async/spawn.h"
#include "core/analytics/interaction_tracker.h"
#include "core/platform/url_launcher/url_launcher.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/venues/data/venues_repository.h"
#include "features/venues/state/venue_appearance_state.h"
#include "shared/components/qiro_toast.h"
#include "shared/utils/clear_layout.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/themed_label.h"

#include <QBoxLayout>
#include <QPainter>
#include <QUrl>

namespace qiro::app {

namespace {

ThemedLabel *label(const QString &t, const QFont &f, ThemedLabel::ColorRole role, QWidget *parent) {
    auto *l = new ThemedLabel(t, f, std::move(role), parent);
    // Wrapping lets a text narrow with its card; without it the longest line would set a minimum
    // width for the whole form.
    l->setWordWrap(true);
    return l;
}

// The strip's three items side by side, one under the other when narrow.
class WrappingStrip : public QWidget {
public:
    explicit WrappingStrip(QWidget *parent) : QWidget(parent) {
        // Rows follow the widget's direction (right to left in the app).
        box_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
        box_->setContentsMargins(AppSpacing::insets(AppSpacing::ml, AppSpacing::md));
        // This gap belongs to the row the strip starts as; resizeEvent() changes gap and direction
        // together.
        box_->setSpacing(AppSpacing::lg);
    }
    QBoxLayout *box() const { return box_; }

protected:
    void resizeEvent(QResizeEvent *) override {
        // At 439 pixels the items stack with the smaller gap, at 440 they share a row with the
        // wider one.
        const bool narrow = width() < 440;
        const auto dir = narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
        // Stops here unless the threshold was crossed, since setting the spacing again would
        // invalidate the layout on each resize.
        if (box_->direction() == dir) return;
        box_->setDirection(dir);
        box_->setSpacing(narrow ? AppSpacing::m : AppSpacing::lg);
    }
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(t.colors.outlineVariant, 1));
        p.setBrush(t.colors.surfaceContainerLow);
        // A one-pixel pen is centred on its path, so the half-pixel inset keeps the whole line
        // inside the widget: at a width of 300 the path runs from 0.5 to 299.5 and the line covers
        // 0 to 1 at the left edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }

private:
    QBoxLayout *box_;
};

} // namespace

// ---- colour dot -----------------------------------------------------------------

VenueAppearanceColorDot::VenueAppearanceColorDot(std::optional<QString> override_, Fallback fallback,
                                                 const QString &label, QWidget *parent)
    : QWidget(parent), override_(std::move(override_)), fallback_(std::move(fallback)) {
    // Two pixels more on each side than the 18-pixel circle, which leaves room for the ring and
    // for the shadow one pixel lower.
    setFixedSize(22, 22);
    // The dot paints no text, so its name is given as a tooltip and, for screen readers, as the
    // accessible name.
    setToolTip(label);
    setAccessibleName(label);
}

// Worked out at each call instead of being stored, so after a theme change the next paint uses the
// new fallback without a new dot.
QColor VenueAppearanceColorDot::color() const {
    return VenueAppearanceFormView::parseHex(override_, fallback_(AppTheme::of(this)));
}

void VenueAppearanceColorDot::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF dot(2, 2, 18, 18);
    // A small shadow, then the swatch in a thin dark ring.
    p.setPen(Qt::NoPen);
    const QColor shadow = AppTheme::of(this).colors.shadow;
    p.setBrush(withOpacity(shadow, 0.16));
    // Drawn first and one pixel lower, so an opaque swatch leaves only a thin crescent of it in
    // sight.
    p.drawEllipse(dot.translated(0, 1));
    p.setBrush(color());
    p.setPen(QPen(withOpacity(shadow, 0.27), 1));
    p.drawEllipse(dot);
}

// ---- actions ----------------------------------------------------------------------

VenueAppearanceActions::VenueAppearanceActions(VenueAppearanceState &state, bool canManage,
                                               std::function<void()> onPreview, std::function<void()> onStudio,
                                               QWidget *parent)
    : QWidget(parent), state_(state), canManage_(canManage) {
    setObjectName(QStringLiteral("venueAppearanceActions"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(AppSpacing::md);
    preview_ =
        new AppButton(QStringLiteral("پیش‌نمایش منو"), AppButtonType::outline, AppIcon::visibility, this);
    preview_->setObjectName(QStringLiteral("venueAppearancePreviewButton"));
    preview_->setFullWidth(true);
    studio_ = new AppButton(QStringLiteral("استودیو تم"), AppButtonType::primary, AppIcon::openInNew, this);
    studio_->setObjectName(QStringLiteral("venueAppearanceStudioButton"));
    studio_->setFullWidth(true);
    // Both callbacks are copied into their lambdas and may be empty, in which case a click does
    // nothing.
    connect(preview_, &AppButton::clicked, this, [onPreview] {
        if (onPreview) onPreview();
    });
    connect(studio_, &AppButton::clicked, this, [onStudio] {
        if (onStudio) onStudio();
    });
    row_->addWidget(preview_, 1);
    row_->addWidget(studio_, 1);
    // The signal comes from the shared state, so an action begun in another view reaches these
    // buttons too. The direct refresh() after it covers a flag that was already set before the
    // buttons existed.
    connect(&state_, &VenueAppearanceState::busyChanged, this, [this] { refresh(); });
    refresh();
}

QSize VenueAppearanceActions::sizeHint() const {
    // As wide as a sheet's footer allows, so the labels are never cut.
    const QSize hint = QWidget::sizeHint();
    // A natural width of 250 is raised to 320, while 360 stays as it is; the height is left alone.
    return {std::max(hint.width(), 320), hint.height()};
}

void VenueAppearanceActions::resizeEvent(QResizeEvent *) {
    // Side by side while both labels fit, else one above the other. The
    // sheet's footer decides that itself; deciding here too made it measure a
    // row and show a column cut at the frame's edge.
    if (!arrangesItself_) return;
    // At 399 pixels the buttons stack, at 400 they stand side by side.
    const auto dir = width() < 400 ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    if (row_->direction() != dir) row_->setDirection(dir);
}

// Sets both buttons from the state's flags alone, so it may run at any moment and any number of
// times. While the state is busy both are disabled, but only the one whose action is running shows
// the loading sign.
void VenueAppearanceActions::refresh() {
    const bool busy = state_.isBusy();
    preview_->setLoading(state_.isMenuPreviewing());
    preview_->setEnabled(!busy);
    studio_->setText(state_.isThemeStudioLaunching() ? QStringLiteral("در حال اتصال...")
                                                     : QStringLiteral("استودیو تم"));
    studio_->setLoading(state_.isThemeStudioLaunching());
    // The right to manage was taken at construction, so a change to it shows when render() builds
    // new buttons, not here.
    studio_->setEnabled(canManage_ && !busy);
}

// ---- form view -------------------------------------------------------------------

VenueAppearanceFormView::VenueAppearanceFormView(VenuePageContext ctx, QString venueId, bool showActions,
                                                 QWidget *parent)
    : QWidget(parent), ctx_(std::move(ctx)), venueId_(std::move(venueId)), showActions_(showActions) {
    setObjectName(QStringLiteral("venueAppearanceFormView"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(AppSpacing::lg);
    // Without an appearance state the view stays empty. Returning before the watcher is set also
    // keeps render() from running, and render() uses the pointer unchecked.
    if (!ctx_.appearance) return;
    auto &appearance = ctx_.appearance->appearance(venueId_);
    appearance.watch(
        this, [this] { render(); }, false);
    // Back from the browser the studio may have changed it: a held value is
    // shown at once and replaced when the fresh one comes.
    if (appearance.wasStarted())
        common::spawn(appearance.refresh(), QStringLiteral("venue appearance"));
    else
        appearance.ensureLoaded();
    // The first drawing is made directly; later ones come through the watcher set above.
    render();
}

bool VenueAppearanceFormView::canManage() const {
    return ctx_.vendorContext.state().canManage(QStringLiteral("venues"));
}

// Reads "#FF8800" as six digits and an opaque orange, and "80FF0000" as red with an alpha of 128.
// "#FFF" has three digits left and gives the fallback, as does "GG0000", which is no number in
// base 16.
QColor VenueAppearanceFormView::parseHex(const std::optional<QString> &text, const QColor &fallback) {
    if (!text) return fallback;
    QString hex = *text;
    hex.remove(QLatin1Char('#'));
    hex = hex.trimmed();
    // The length is checked before the number is read, because toUInt() would accept "FFF" as well
    // and its digits would land in the wrong channels.
    if (hex.size() != 6 && hex.size() != 8) return fallback;
    bool ok = false;
    const uint value = hex.toUInt(&ok, 16);
    if (!ok) return fallback;
    // Six digits carry no alpha, so a full one is put in front: 336699 becomes 0xFF336699.
    if (hex.size() == 6) return QColor::fromRgb(QRgb(0xFF000000u | value));
    // fromRgba() takes the top byte as alpha, which fromRgb() would ignore.
    return QColor::fromRgba(QRgb(value));
}

// Rebuilds the content from the current state instead of patching it. Callers should ask actions()
// again after a change and not keep an older pointer to the buttons.
void VenueAppearanceFormView::render() {
    clearLayout(layout_);
    // Reset first, so that actions() gives nothing on the error and loading paths, which return
    // before new buttons are made.
    actions_ = nullptr;
    const auto &state = ctx_.appearance->appearance(venueId_).state();
    // A failed load shows its error even over an earlier value.
    if (state.hasError()) {
        layout_->addWidget(errorView());
        return;
    }
    // Meant for a venue with nothing to show yet; a value held during a refresh keeps the card in
    // place.
    if (!state.hasValue()) {
        {
            auto *box = new QWidget(this);
            box->setObjectName(QStringLiteral("venueAppearanceLoading"));
            auto *v = new QVBoxLayout(box);
            v->setContentsMargins(AppSpacing::all(AppSpacing::xxl));
            v->addWidget(new SectionLoadingView(QStringLiteral("در حال بارگذاری..."), box), 0, Qt::AlignCenter);
            layout_->addWidget(box);
        }
        return;
    }
    layout_->addWidget(summaryCard(state.value()));
    if (showActions_) {
        // The guarded pointer turns null when the view is destroyed, so a late click starts no
        // coroutine on it.
        QPointer<VenueAppearanceFormView> self(this);
        actions_ = new VenueAppearanceActions(
            *ctx_.appearance, canManage(),
            [self] {
                if (self) common::spawn(self->handleLivePreview(), QStringLiteral("menu preview"));
            },
            [self] {
                if (self) common::spawn(self->handleLaunchThemeStudio(), QStringLiteral("theme studio"));
            },
            this);
        layout_->addWidget(actions_);
    }
}

QWidget *VenueAppearanceFormView::errorView() {
    auto *box = new QWidget(this);
    box->setObjectName(QStringLiteral("venueAppearanceError"));
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(AppSpacing::all(AppSpacing::xxl));
    v->setSpacing(AppSpacing::md);
    auto *text =
        label(QStringLiteral("خطا در دریافت اطلاعات ظاهر منو"), AppTypography::font(14, 600), roles::error, box);
    text->setAlignment(Qt::AlignCenter);
    v->addWidget(text);
    auto *retry = new AppButton(QStringLiteral("تلاش مجدد"), AppButtonType::outline, AppIcon::refresh, box);
    retry->setObjectName(QStringLiteral("venueAppearanceRetry"));
    // Only the venue's entry is invalidated; the new content arrives through the watcher, whose
    // render() replaces this box.
    connect(retry, &AppButton::clicked, this, [this] { ctx_.appearance->appearance(venueId_).invalidate(); });
    v->addWidget(retry, 0, Qt::AlignCenter);
    return box;
}

// Copies what it needs out of the appearance, so the finished card keeps no reference to it.
QWidget *VenueAppearanceFormView::summaryCard(const VenueAppearance &appearance) {
    auto *card = new AppCard(this, QMargins(20, 20, 20, 20));
    card->setObjectName(QStringLiteral("venueAppearanceSummary"));
    auto *v = card->contentLayout();
    v->setSpacing(AppSpacing::m);
    v->addWidget(new AppIconView(AppIcon::palette, 36, roles::primary, card), 0, Qt::AlignHCenter);
    auto *title = label(QStringLiteral("استودیوی طراحی تم منو"), AppTypography::font(17, 800), roles::onSurface, card);
    title->setAlignment(Qt::AlignCenter);
    v->addWidget(title);
    auto *about = label(
        QStringLiteral(
            "شخصی‌سازی زنده رنگ‌ها، قلم‌ها و چینش منوی دیجیتال با شبیه‌ساز واقعی موبایل و تبلت در نسخه وب استودیوی قیرو انجام می‌شود. با تأیید، به مرورگر هدایت خواهید شد."),
        AppTypography::font(13), roles::onSurfaceVariant, card);
    about->setAlignment(Qt::AlignCenter);
    v->addWidget(about);
    v->addSpacing(4);

    auto *strip = new WrappingStrip(card);
    strip->setObjectName(QStringLiteral("venueAppearanceStrip"));
    auto *layoutName = label(appearance.layoutLabel(), AppTypography::font(13, 700), roles::onSurface, strip);
    layoutName->setObjectName(QStringLiteral("venueAppearanceLayout"));
    // The stretch gives the layout's name the spare width and moves the swatches and the sync mark
    // to the far end of the row.
    strip->box()->addWidget(layoutName, 1);

    auto *dots = new QWidget(strip);
    auto *dotsRow = new QHBoxLayout(dots);
    dotsRow->setContentsMargins(0, 0, 0, 0);
    dotsRow->setSpacing(AppSpacing::s);
    // The key finds the vendor's override, the name becomes the object name, the label the
    // tooltip, and the fallback gives the theme's colour when the override is absent or
    // unreadable.
    struct Swatch {
        const char *key;
        const char *name;
        QString label;
        VenueAppearanceColorDot::Fallback fallback;
    };
    // Accent and card have a second choice for a theme that leaves the first unset: an invalid
    // tertiary gives secondary, and an invalid surfaceContainerHighest gives surface. Each
    // function gets the theme when its dot asks for a colour.
    const Swatch swatches[] = {
        {"primary", "venueAppearanceSwatchPrimary", QStringLiteral("رنگ اصلی"),
         [](const ThemeData &t) { return t.colors.primary; }},
        {"accent", "venueAppearanceSwatchAccent", QStringLiteral("رنگ تأکید"),
         [](const ThemeData &t) { return t.colors.tertiary.isValid() ? t.colors.tertiary : t.colors.secondary; }},
        {"bg", "venueAppearanceSwatchBg", QStringLiteral("پس‌زمینه"),
         [](const ThemeData &t) { return t.colors.surface; }},
        {"card", "venueAppearanceSwatchCard", QStringLiteral("کارت"),
         [](const ThemeData &t) {
             return t.colors.surfaceContainerHighest.isValid() ? t.colors.surfaceContainerHighest : t.colors.surface;
         }},
    };
    for (const Swatch &s : swatches) {
        auto *dot = new VenueAppearanceColorDot(appearance.colorOverride(QString::fromLatin1(s.key)), s.fallback,
                                                s.label, dots);
        dot->setObjectName(QString::fromLatin1(s.name));
        dotsRow->addWidget(dot);
    }
    // Keeps the dots together at the leading edge when the strip is stacked and this row is as
    // wide as the strip.
    dotsRow->addStretch(1);
    strip->box()->addWidget(dots, 0, Qt::AlignVCenter);

    auto *sync = new QWidget(strip);
    auto *syncRow = new QHBoxLayout(sync);
    syncRow->setContentsMargins(0, 0, 0, 0);
    syncRow->setSpacing(AppSpacing::s);
    syncRow->addWidget(new AppIconView(AppIcon::cloudDone, 16, roles::onSurfaceVariant, sync));
    syncRow->addWidget(
        new ThemedLabel(QStringLiteral("همگام با وب"), AppTypography::font(12), roles::onSurfaceVariant, sync));
    strip->box()->addWidget(sync, 0, Qt::AlignVCenter);
    v->addWidget(strip);
    return card;
}

// Fetches a studio session, checks its link and opens it; a failure is kept in problem and shown
// at the end. The view may be destroyed during the co_await, so the code after it works with
// locals and self and reads no member. The state must outlive the request.
QCoro::Task<void> VenueAppearanceFormView::handleLaunchThemeStudio() {
    VenueAppearanceState *state = ctx_.appearance;
    if (!state) co_return;
    QPointer<VenueAppearanceFormView> self(this);
    // Raised before the request so that a second click cannot start another. The early return
    // stands above this line, and the paths below all reach the line that lowers the flag.
    state->setThemeStudioLaunching(true);
    std::optional<QString> problem;
    try {
        if (ctx_.tracker)
            ctx_.tracker->trackAction(QStringLiteral("launch_theme_studio"), venueId_, QStringLiteral("venue"));
        // This copy lives in the coroutine's frame and so remains valid if the view closes during
        // the request.
        const QString venueId = venueId_;
        const ThemeStudioSession session = co_await state->repository().getThemeStudioSession(venueId);
        if (session.studioUrl.isEmpty()) {
            problem = QStringLiteral("خطا در دریافت لینک استودیو تم");
        } else {
            // Strict mode rejects a malformed link, where the default mode would try to repair it.
            const QUrl url(session.studioUrl, QUrl::StrictMode);
            if (!url.isValid()) throw std::runtime_error("the studio link does not parse");
            // Asked before launching so that a missing browser gets its own message; a launch that
            // fails is thrown and ends in the general one below.
            if (!state->launcher().canLaunch(url))
                problem = QStringLiteral("امکان باز کردن مرورگر وجود ندارد");
            else if (!state->launcher().launch(url))
                throw std::runtime_error("the browser did not open the studio link");
        }
    } catch (...) {
        // The exception's own text is dropped, and the vendor sees this one sentence for a network
        // error, a bad link or a failed launch.
        problem = QStringLiteral("خطا در اتصال به استودیو تم منو");
    }
    state->setThemeStudioLaunching(false);
    // A link the browser did not open is neither copied nor shown: it carries the session's token.
    if (problem && self && self->isVisible()) QiroToast::showError(*problem, self);
}

// Takes the same steps as handleLaunchThemeStudio() with its own flag, request and messages, so a
// change to the order there probably belongs here too.
QCoro::Task<void> VenueAppearanceFormView::handleLivePreview() {
    VenueAppearanceState *state = ctx_.appearance;
    if (!state) co_return;
    QPointer<VenueAppearanceFormView> self(this);
    state->setMenuPreviewing(true);
    std::optional<QString> problem;
    try {
        if (ctx_.tracker)
            ctx_.tracker->trackAction(QStringLiteral("preview_venue_menu"), venueId_, QStringLiteral("venue"));
        const QString venueId = venueId_;
        const QString link = co_await state->repository().getVenuePreviewUrl(venueId);
        if (link.isEmpty()) {
            problem = QStringLiteral("لینک پیش‌نمایش منو دریافت نشد");
        } else {
            const QUrl url(link, QUrl::StrictMode);
            if (!url.isValid()) throw std::runtime_error("the preview link does not parse");
            if (!state->launcher().canLaunch(url))
                problem = QStringLiteral("امکان باز کردن مرورگر وجود ندارد");
            else if (!state->launcher().launch(url))
                throw std::runtime_error("the browser did not open the preview link");
        }
    } catch (...) {
        problem = QStringLiteral("خطا در باز کردن پیش‌نمایش منو");
    }
    // Stands after the try block because success and failure both pass here; inside it, a throw
    // would skip the line and leave the buttons disabled.
    state->setMenuPreviewing(false);
    // Nor the preview's, which carries a token of its own.
    if (problem && self && self->isVisible()) QiroToast::showError(*problem, self);
}

} // namespace qiro::app
