/*
 * Shows the account's sessions, this device's apart from the others, and lets the user end one or
 * all of the others. The body is never updated in place: `rebuild` draws it anew from the sessions
 * state and the two busy markers, `revoking_` and `revokingAll_`, on each change of that state and
 * around each revoke. Revoking runs in a spawned coroutine that confirms, marks busy, calls the
 * sessions state, reports a failure and clears the mark. The page may be destroyed during a wait,
 * so these coroutines check a shared alive flag before touching it again.
 */
#include "features/settings/presentation/active_sessions_page.h"

#include "common/async/abandoned.h"
#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "core/analytics/interaction_tracker.h"
#include "core/errors/network_exception_mapper.h"
#include "core/state/async_value.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "features/feature_kit/app_services.h"
#include "features/settings/presentation/settings_widgets.h"
#include "features/settings/state/vendor_sessions.h"
#include "shared/components/app_confirm_dialog.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/scaffold/app_scrollable_page_scaffold.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_skeleton.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QSysInfo>
#include <QVBoxLayout>

namespace qiro::app::settings {

namespace {

// Compared in lower case, so "Windows" and "windows" match alike. An empty or unlisted platform
// gets the grid icon.
AppIcon sessionIcon(const VendorSession &s) {
    const QString p = s.platform.toLower();
    if (p == QLatin1String("web")) return AppIcon::map;
    if (p == QLatin1String("android") || p == QLatin1String("ios")) return AppIcon::badge;
    if (p == QLatin1String("windows") || p == QLatin1String("macos") || p == QLatin1String("linux")) return AppIcon::tv;
    return AppIcon::grid;
}

// The small green mark of a session in use now.
class SessionOnlineDot : public QWidget {
public:
    explicit SessionOnlineDot(QWidget *parent) : QWidget(parent) { setFixedSize(8, 8); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The colour is looked up at each paint, so a theme change shows at the next repaint.
        p.setBrush(settingsOn(AppTheme::of(this)));
        p.drawEllipse(QRectF(rect()));
    }
};

} // namespace

ActiveSessionsPage::ActiveSessionsPage(AppServices &app, VendorSessions &sessions, const AppPageHeaderServices *header,
                                       QWidget *parent)
    : QWidget(parent), app_(app), sessions_(sessions) {
    setObjectName(QStringLiteral("activeSessionsPage"));
    setLayoutDirection(Qt::RightToLeft);
    // The refresh callback captures the sessions state rather than the page, so a refresh still
    // running does not depend on the page being there.
    VendorSessions *list = &sessions_;
    content_ = buildSettingsPageFrame(this, QStringLiteral("نشست‌های فعال"), header,
                                      [list]() -> QCoro::Task<void> { co_await list->refresh(); })
                   .content;
    // Connected before loading starts, so that a change signalled during `ensureLoaded` is not
    // missed. `content_` is already set by then, which `rebuild` needs as the parent of the body.
    connect(&sessions_, &StateBase::changed, this, [this] { rebuild(); });
    sessions_.ensureLoaded();
    // Draws the first body even when loading signalled nothing, for example because the list was
    // already there.
    rebuild();
}

// The flag is shared with the running coroutines, which hold their own copy of the pointer and can
// still read it once the page is gone.
ActiveSessionsPage::~ActiveSessionsPage() { *alive_ = false; }

void ActiveSessionsPage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Qt sends a show event each time the page becomes visible again; the view is counted once per
    // page object.
    if (viewed_) return;
    viewed_ = true;
    app_.interactionTracker().trackView(QStringLiteral("active_sessions"), QStringLiteral("vendor_session"));
}

// Picks one of three bodies: the skeleton during a first load, the error when the last load failed
// and none is running, otherwise the list. A refresh after a successful load therefore keeps the
// list on screen instead of going back to the skeleton.
void ActiveSessionsPage::rebuild() {
    if (body_) {
        // Hidden at once but deleted later, because a rebuild can be set off by a button inside
        // this body, and deleting it directly would destroy the button while its click is still
        // being delivered.
        body_->hide();
        body_->deleteLater();
    }
    body_ = new QWidget(content_);
    body_->setMaximumWidth(800);
    auto *v = new QVBoxLayout(body_);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(AppSpacing::sm);
    if (!sessions_.hasLoaded() && sessions_.isLoading()) {
        // The page's shape while the list loads, under one shimmer.
        auto *skeleton = new AppSkeletonGroup(body_);
        skeleton->setObjectName(QStringLiteral("activeSessionsSkeleton"));
        auto *sv = new QVBoxLayout(skeleton);
        sv->setContentsMargins(0, 0, 0, 0);
        sv->setSpacing(0);
        // Each row is width, height, corner radius and the gap below it. The layout has no spacing
        // of its own, so the six blocks and their gaps add up to 422 pixels.
        const struct {
            int width, height, radius, gap;
        } blocks[] = {{-1, 54, 12, 16}, {120, 18, 6, 8}, {-1, 120, 12, 24},
                      {150, 18, 6, 8},  {-1, 74, 12, 8}, {-1, 74, 12, 0}};
        for (const auto &b : blocks) {
            auto *block = new AppSkeleton(b.width, b.height, SkeletonShape::roundedRectangle,
                                          CornerRadii::all(b.radius), 0, skeleton);
            block->setObjectName(QStringLiteral("sessionsSkeletonBlock"));
            // A block with width -1 gets no alignment and stretches across the column. The 120 and
            // 150 wide ones sit at the leading edge, which is the right side in this right-to-left
            // page.
            sv->addWidget(block, 0, b.width > 0 ? Qt::AlignLeading : Qt::Alignment());
            sv->addSpacing(b.gap);
        }
        v->addWidget(skeleton);
    } else if (sessions_.error() && !sessions_.isLoading()) {
        auto *error = new QWidget(body_);
        error->setObjectName(QStringLiteral("activeSessionsError"));
        auto *ev = new QVBoxLayout(error);
        auto *title = settingsLabel(QStringLiteral("خطا در دریافت نشست‌های فعال"), 15, 700,
                                    roles::onSurface, error);
        title->setAlignment(Qt::AlignCenter);
        ev->addWidget(title);
        auto *why = settingsLabel(userMessage(sessions_.error()), 12, 400, roles::onSurfaceVariant, error);
        why->setAlignment(Qt::AlignCenter);
        ev->addWidget(why);
        auto *retry = new AppButton(QStringLiteral("تلاش مجدد"), AppButtonType::outline, AppIcon::refresh, error);
        retry->setObjectName(QStringLiteral("activeSessionsRetry"));
        connect(retry, &QAbstractButton::clicked, this,
                [this] { common::spawn(sessions_.refresh(), QStringLiteral("[ActiveSessions] retry")); });
        ev->addWidget(retry, 0, Qt::AlignHCenter);
        v->addWidget(error);
    } else {
        // `split` is local to this pass, so nothing that lives on in the widgets may refer into
        // it.
        const SessionSplit split = splitSessions(sessions_.sessions());
        auto *banner = new AppCard(body_, QMargins(14, 12, 14, 12));
        banner->setChild(settingsLabel(
            QStringLiteral(
                "لیست دستگاه‌هایی که به حساب کاربری شما متصل هستند. در صورت "
                "مشاهده دستگاه ناشناس، دسترسی آن را قطع کنید."),
            12, 400, roles::onSurfaceVariant, banner));
        v->addWidget(banner);
        v->addSpacing(8);
        v->addWidget(settingsLabel(QStringLiteral("این دستگاه"), 14, 700, roles::onSurface, body_));
        // The current session can be absent, for instance when the list is empty; a card then says
        // so in its place.
        if (split.current) {
            v->addWidget(buildCurrentCard(*split.current, body_));
        } else {
            auto *none = new AppCard(body_, QMargins(16, 16, 16, 16));
            none->setObjectName(QStringLiteral("noCurrentSessionCard"));
            none->setChild(settingsLabel(QStringLiteral("اطلاعات نشست فعلی در دسترس نیست."), 13, 400,
                                         roles::onSurfaceVariant, none));
            v->addWidget(none);
        }
        v->addSpacing(16);
        auto *othersRow = new QHBoxLayout;
        // The count and the activity times in ASCII digits, as the sessions' own texts write them.
        auto *othersTitle = settingsLabel(QStringLiteral("سایر نشست‌ها (") +
                                              QString::number(split.others.size()) + QStringLiteral(")"),
                                          14, 700, roles::onSurface, body_);
        othersTitle->setObjectName(QStringLiteral("otherSessionsTitle"));
        othersRow->addWidget(othersTitle, 1);
        if (!split.others.isEmpty()) {
            // The button exists only when there is another session to end. Its busy look is
            // derived from `revokingAll_` at each rebuild, so a list change in the middle of a
            // revoke does not enable it again.
            auto *all = new AppButton(QStringLiteral("خروج از همه"), AppButtonType::dangerText,
                                      revokingAll_ ? AppIcon::none : AppIcon::arrowBack, body_);
            all->setObjectName(QStringLiteral("revokeAllSessionsButton"));
            all->setLoading(revokingAll_);
            all->setEnabled(!revokingAll_);
            connect(all, &QAbstractButton::clicked, this, [this] { revokeOthers(); });
            othersRow->addWidget(all);
        }
        v->addLayout(othersRow);
        if (split.others.isEmpty()) {
            auto *none = new AppCard(body_, QMargins(16, 16, 16, 16));
            none->setObjectName(QStringLiteral("noOtherSessionsCard"));
            auto *inner = new QWidget(none);
            auto *iv = new QVBoxLayout(inner);
            iv->setContentsMargins(0, 0, 0, 0);
            iv->addWidget(settingsLabel(QStringLiteral("هیچ نشست فعال دیگری وجود ندارد"), 13, 700, settingsOn, inner));
            iv->addWidget(settingsLabel(QStringLiteral("تنها همین دستگاه به حساب کاربری شما متصل است."), 12, 400,
                                        roles::onSurfaceVariant, inner));
            none->setChild(inner);
            v->addWidget(none);
        } else {
            for (const auto &s : split.others)
                v->addWidget(buildOtherCard(s, body_));
        }
    }
    placeSettingsBody(content_, body_);
}

// Has no button to end the session: only the other devices can be signed out here.
QWidget *ActiveSessionsPage::buildCurrentCard(const VendorSession &session, QWidget *parent) {
    // The activity text is computed once from this moment, so it stays as it is until the next
    // rebuild.
    const QDateTime now = app_.clock().now();
    auto *card = new AppCard(parent, QMargins(16, 14, 16, 14));
    card->setObjectName(QStringLiteral("currentSessionCard"));
    // This device's card is tinted and outlined in the primary colour.
    QColor tint = AppTheme::of(this).colors.primary;
    tint.setAlphaF(0.06);
    QColor edge = AppTheme::of(this).colors.primary;
    edge.setAlphaF(0.35);
    card->setBackgroundColor(tint);
    card->setBorderColor(edge);
    auto *inner = new QWidget(card);
    auto *outer = new QHBoxLayout(inner);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(AppSpacing::md);
    auto *platform = new AppIconView(sessionIcon(session), 26, roles::primary, inner);
    platform->setObjectName(QStringLiteral("currentSessionPlatformIcon"));
    outer->addWidget(platform, 0, Qt::AlignTop);
    auto *v = new QVBoxLayout;
    v->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(v, 1);
    auto *top = new QHBoxLayout;
    // The host name describes only the machine this app runs on, so it is passed for this card,
    // while the other cards pass an empty string.
    auto *name = settingsLabel(session.displayDeviceName(QSysInfo::machineHostName()), 14, 700, roles::primary, inner);
    name->setWordWrap(false);
    name->setElide(true);
    name->setObjectName(QStringLiteral("currentSessionName"));
    top->addWidget(name, 1);
    top->addWidget(settingsPill(QStringLiteral("همین دستگاه"), settingsOn, inner));
    v->addLayout(top);
    v->addWidget(settingsLabel(QStringLiteral("سیستم‌عامل: ") + session.platformLabel(), 12, 400,
                               roles::onSurfaceVariant, inner));
    auto *rule = new QWidget(inner);
    rule->setFixedHeight(1);
    rule->setAttribute(Qt::WA_StyledBackground, true);
    // `HexArgb` keeps the divider colour's transparency, which the default name format would drop.
    rule->setStyleSheet(QStringLiteral("background:%1").arg(AppTheme::of(this).dividerColor.name(QColor::HexArgb)));
    v->addWidget(rule);
    auto *status = new QHBoxLayout;
    status->addWidget(settingsLabel(QStringLiteral("وضعیت فعالیت:"), 12, 400, roles::onSurfaceVariant, inner), 1);
    status->addWidget(settingsLabel(session.formattedLastActive(now), 12, 700, settingsOn, inner));
    v->addLayout(status);
    card->setChild(inner);
    return card;
}

QWidget *ActiveSessionsPage::buildOtherCard(const VendorSession &session, QWidget *parent) {
    const QDateTime now = app_.clock().now();
    // The dot, the bold activity text and its wording all use the same `now`, so one card is
    // judged at a single moment.
    const bool online = session.isOnline(now);
    auto *card = new AppCard(parent, QMargins(16, 12, 16, 12));
    // The session id makes the card's object name distinct among the other cards; the revoke
    // button's name does the same.
    card->setObjectName(QStringLiteral("otherSessionCard_") + session.id);
    auto *inner = new QWidget(card);
    auto *h = new QHBoxLayout(inner);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(AppSpacing::md);
    h->addWidget(new AppIconView(sessionIcon(session), 24, roles::onSurfaceVariant, inner), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    const QString deviceName = session.displayDeviceName(QString());
    auto *name = settingsLabel(deviceName, 14, 700, roles::onSurface, inner);
    name->setWordWrap(false);
    name->setElide(true);
    name->setObjectName(QStringLiteral("otherSessionName"));
    // An eliding label asks for no width of its own: it takes the name's width
    // (less when the row is short), and the dot follows it.
    name->setMaximumWidth(name->fontMetrics().horizontalAdvance(deviceName) + 2);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(AppSpacing::s);
    nameRow->addWidget(name, 1);
    if (online) {
        auto *dot = new SessionOnlineDot(inner);
        dot->setObjectName(QStringLiteral("otherSessionOnlineDot"));
        nameRow->addWidget(dot, 0, Qt::AlignVCenter);
    }
    // Takes the width left over once the name has reached its maximum, which keeps the dot beside
    // the name rather than at the far end.
    nameRow->addStretch(0);
    texts->addLayout(nameRow);
    auto *line = new QHBoxLayout;
    line->setSpacing(0);
    auto *platformLine = settingsLabel(session.platformLabel() + QStringLiteral(" • آخرین فعالیت: "), 12, 400,
                                       roles::onSurfaceVariant, inner);
    platformLine->setWordWrap(false);
    line->addWidget(platformLine);
    auto *activity = settingsLabel(session.formattedLastActive(now), 12, online ? 700 : 400,
                                   online ? settingsOn : roles::onSurfaceVariant, inner);
    activity->setWordWrap(false);
    line->addWidget(activity);
    line->addStretch(1);
    texts->addLayout(line);
    h->addLayout(texts, 1);
    auto *revoke = new AppButton(QStringLiteral("خروج"), AppButtonType::outline, AppIcon::arrowBack, inner);
    revoke->setObjectName(QStringLiteral("revokeSessionButton_") + session.id);
    // Read from the set at each rebuild, so a card redrawn while its revoke is running still shows
    // as loading and cannot be clicked again.
    const bool busy = revoking_.contains(session.id);
    revoke->setLoading(busy);
    revoke->setEnabled(!busy);
    // `session` refers into a list that is local to `rebuild` and gone by the time of a click, so
    // the handler keeps its own copy.
    const VendorSession copy = session;
    connect(revoke, &QAbstractButton::clicked, this, [this, copy] { revokeSession(copy); });
    h->addWidget(revoke);
    card->setChild(inner);
    return card;
}

// The id and the name are copied first because `session` lives in the click handler of a button
// that the `rebuild` below discards, while the coroutine goes on needing both.
void ActiveSessionsPage::revokeSession(const VendorSession &session) {
    const auto alive = alive_;
    const QString id = session.id;
    const QString name = session.displayDeviceName(QString());
    common::spawn(
        [this, alive, id, name]() -> QCoro::Task<void> {
            // A named local, so the text stays alive while the dialog is open.
            const QString message =
                QStringLiteral("آیا از خاتمه دادن به نشست دستگاه «") + name + QStringLiteral("» اطمینان دارید؟");
            const bool confirmed =
                co_await AppConfirmDialog::show(this, QStringLiteral("خروج از دستگاه"), message,
                                                QStringLiteral("خروج از دستگاه"), QStringLiteral("انصراف"), true);
            // Stops on a refusal, and also when the page was destroyed while the dialog was open.
            if (!confirmed || !*alive) co_return;
            // Marked per session, so several devices can be signed out at the same time, each with
            // its own loading button. The rebuild is needed to show the mark, since buttons read
            // the set only when they are built.
            revoking_.insert(id);
            rebuild();
            std::exception_ptr failure;
            try {
                co_await sessions_.revokeSession(id);
                // Reached only when the call above did not throw, so failed attempts are not
                // tracked as terminations.
                app_.interactionTracker().trackAction(QStringLiteral("terminate_session"), id,
                                                      QStringLiteral("vendor_session"));
            } catch (const common::WaitAbandoned &) {
                // An abandoned wait is not a failed request: it is passed on without an error
                // message, and none of the steps below run.
                throw;
            } catch (...) {
                // Kept for later, so that the alive check comes before any use of the page and
                // success and failure share the same clean-up.
                failure = std::current_exception();
            }
            if (!*alive) co_return;
            if (failure)
                QiroToast::showError(QStringLiteral("خطا"), this,
                                     QStringLiteral("خطا در خاتمه نشست: ") + userMessage(failure));
            // Cleared after a failure too, which makes the button usable for another try.
            revoking_.remove(id);
            rebuild();
        },
        QStringLiteral("[ActiveSessions] revoke"));
}

// Follows the same steps as `revokeSession`, with a single flag in place of the set of ids, since
// there is only one such button.
void ActiveSessionsPage::revokeOthers() {
    const auto alive = alive_;
    common::spawn(
        [this, alive]() -> QCoro::Task<void> {
            const QString message = QStringLiteral(
                "آیا از خاتمه دادن به تمامی نشست‌های دیگر اطمینان دارید؟ "
                "دستگاه‌های دیگر بلافاصله از حساب کاربری خارج خواهند شد.");
            // The confirm label comes before the message and the title.
            const bool confirmed = co_await AppConfirmDialog::show(
                this, QStringLiteral("خروج از تمامی دستگاه‌های دیگر"), message,
                QStringLiteral("خروج از همه دستگاه‌ها"), QStringLiteral("انصراف"), true);
            if (!confirmed || !*alive) co_return;
            // Set only after the confirmation, so cancelling the dialog leaves the button as it
            // was.
            revokingAll_ = true;
            rebuild();
            std::exception_ptr failure;
            try {
                // Ends the sessions with one call on the sessions state, not one per card. The
                // action is tracked under a fixed name in place of a session id.
                co_await sessions_.revokeOtherSessions();
                app_.interactionTracker().trackAction(QStringLiteral("terminate_other_sessions"),
                                                      QStringLiteral("all_others"), QStringLiteral("vendor_session"));
            } catch (const common::WaitAbandoned &) {
                throw;
            } catch (...) {
                failure = std::current_exception();
            }
            // From here on the toast, the flag and the rebuild all use the page, so a page
            // destroyed during the call ends the coroutine quietly.
            if (!*alive) co_return;
            if (failure)
                QiroToast::showError(QStringLiteral("خطا"), this,
                                     QStringLiteral("خطا در خاتمه نشست‌ها: ") + userMessage(failure));
            // Must come before the rebuild, which would otherwise draw the button as still
            // loading.
            revokingAll_ = false;
            rebuild();
        },
        QStringLiteral("[ActiveSessions] revoke others"));
}

} // namespace qiro::app::settings
