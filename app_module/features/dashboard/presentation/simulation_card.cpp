/*
 * Builds the developers' card and sends its four simulated flows to the app's presentation queue.
 * The constructor decides once whether the card is shown; otherwise it takes no space, has no
 * buttons and paints nothing. A run spawns one coroutine per flow, so handing over one does not
 * hold back the next, and the queue decides what appears when. The buttons of the dialog and the
 * sheets close their own surface and report through a shared log closure, which goes quiet once
 * the card is destroyed. The title, subtitle and queue chip are painted by hand above the laid-out
 * buttons and log.
 */
#include "features/dashboard/presentation/simulation_card.h"

#include "common/async/abandoned.h"
#include "common/async/spawn.h"
#include "core/config/app_env.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/ui_presentation/modal_route.h"
#include "core/ui_presentation/presentation_queue.h"
#include "core/ui_presentation/presentation_task.h"
#include "features/feature_kit/app_services.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icons.h"

#include <QDateTime>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace qiro::app::dashboard {

namespace {

QLabel *simText(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// A queued sheet that closes itself through its own buttons.
UiPresentationTask simSheet(QString id, UiPresentationPriority priority, QString description,
                            std::function<QiroBottomSheet *()> build) {
    // The task carries only the recipe: build runs inside show, so no sheet widget exists until
    // the queue calls it.
    UiPresentationTask task;
    task.id = std::move(id);
    task.priority = priority;
    task.description = std::move(description);
    task.show = [build](QWidget *context) -> QCoro::Task<QVariant> {
        // Adapts the return type from QiroBottomSheet to QWidget. As a local of the coroutine, the
        // builder stays alive in its frame while the sheet is awaited.
        const std::function<QWidget *()> builder = [build]() -> QWidget * { return build(); };
        const std::optional<QVariant> result = co_await QiroBottomSheet::show(context, builder);
        // A sheet that ends without a result yields an invalid QVariant, which differs from the
        // false that a refusing button passes to closeWith().
        co_return result.value_or(QVariant());
    };
    return task;
}

// The app's tutorials, with the simulated one started from its own
// configuration: it is no file among the app's tutorials.
class SimulationTutorialHost : public TutorialHost {
public:
    // Holds the app's host by reference, so that host must outlive this wrapper and each queued
    // coroutine that shares it.
    SimulationTutorialHost(TutorialHost &app, std::function<bool(const common::json::Json &)> start)
        : app_(app), start_(std::move(start)) {}
    bool isTutorialEnabled() const override { return app_.isTutorialEnabled(); }
    bool isCompleted(const QString &tutorialId) const override { return app_.isCompleted(tutorialId); }
    bool startTutorial(const QString &tutorialId) override {
        // Only the simulated id is diverted, and only when a start function was supplied; other
        // ids, or a missing function, go to the app's host. The remaining overrides forward
        // unchanged, so the queue sees the real tutorial state.
        if (tutorialId == UiCoordinationSimulationCard::kTutorialId && start_)
            return start_(UiCoordinationSimulationCard::simulatedTutorial());
        return app_.startTutorial(tutorialId);
    }
    bool isActive() const override { return app_.isActive(); }
    const StateBase &state() const override { return app_.state(); }

private:
    TutorialHost &app_;
    std::function<bool(const common::json::Json &)> start_;
};

} // namespace

// Builds the whole configuration in code: one step on the greeting card. The id has to stay
// kTutorialId, since the reset, the queue call and the host's check in startTutorial() all use
// that constant, and the route pattern matches the route passed to enqueueTutorial().
common::json::Json UiCoordinationSimulationCard::simulatedTutorial() {
    using common::json::Json;
    return Json::object(
        {{"id", kTutorialId.toStdString()},
         {"route_pattern", "/dashboard"},
         {"trigger", Json::object({{"type", "programmatic"}})},
         {"show_previous_button", false},
         {"steps",
          Json::array({Json::object(
              {{"step_id", "sim_step_1"},
               {"target_key", "dashboard_greeting_card"},
               {"title", "تور راهنما (اولویت ۴: Low)"},
               {"message",
                "این تور پس از بسته شدن تمام برگه‌ها و بدون هیچ برخوردی ظاهر شده است!"},
               {"tooltip_position", "auto"},
               {"highlight_padding", 8.0},
               {"order", 0}})})}});
}

// Ignores case and surrounding blanks: " Development " matches, while "dev" or an empty name does
// not.
bool UiCoordinationSimulationCard::isDevEnvironment(const QString &environment) {
    return environment.trimmed().toLower() == QLatin1String("development");
}

// The environment is read here only, so shown_ stays the same for the life of the card.
UiCoordinationSimulationCard::UiCoordinationSimulationCard(AppServices &app, SimulationTutorial tutorial,
                                                           QWidget *parent)
    : QWidget(parent), app_(app), tutorial_(std::move(tutorial)), shown_(isDevEnvironment(app.env().environment)) {
    setObjectName(QStringLiteral("uiCoordinationSimulationCard"));
    // Made before the early return below, so runCollisionSimulation() can queue the tutorial on a
    // hidden card too. Without a host simHost_ stays null, and the run checks for that.
    if (tutorial_.host) simHost_ = std::make_shared<SimulationTutorialHost>(*tutorial_.host, tutorial_.start);
    if (!shown_) {
        // A hidden card ends here with toggle_ and logView_ still null. addLog() checks for that;
        // toggleLog() does not and is reached only through the button made further down.
        setFixedSize(0, 0);
        return;
    }
    auto *column = new QVBoxLayout(this);
    // The 72 px on top keep the layout clear of the painted header: the subtitle starts at 14 + 24
    // = 38 and is 20 px high, so it ends at 58, with 14 px to spare. Changing the header in
    // paintEvent() means changing this margin as well.
    column->setContentsMargins(AppSpacing::lg, 72, AppSpacing::lg, AppSpacing::lg);
    column->setSpacing(AppSpacing::sm);
    auto *row = new QHBoxLayout;
    row->setSpacing(AppSpacing::sm);
    auto *run = new AppButton(QStringLiteral("تست برخورد هم‌زمان ۴ جریان"),
                              AppButtonType::primary, AppIcon::play, this);
    run->setObjectName(QStringLiteral("simulationRun"));
    run->setOnPressed([this] { runCollisionSimulation(); });
    toggle_ = new AppButton(QStringLiteral("گزارش وقایع"), AppButtonType::secondary, AppIcon::receiptLong, this);
    toggle_->setObjectName(QStringLiteral("simulationLogToggle"));
    toggle_->setOnPressed([this] { toggleLog(); });
    // The run button takes the spare width; the log button keeps its own size.
    row->addWidget(run, 1);
    row->addWidget(toggle_);
    column->addLayout(row);
    logView_ = new QPlainTextEdit(this);
    logView_->setObjectName(QStringLiteral("simulationLog"));
    logView_->setReadOnly(true);
    logView_->setFixedHeight(140);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(11);
    logView_->setFont(mono);
    logView_->setPlaceholderText(QStringLiteral("هنوز رویدادی ثبت نشده است. روی دکمه تست کلیک کنید."));
    logView_->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid rgba(148, 163, 184, 90); "
                                           "border-radius: 12px; padding: 4px; }"));
    // Starts hidden to agree with logOpen_, which begins as false; toggleLog() keeps the two
    // together from then on.
    logView_->hide();
    column->addWidget(logView_);
}

// Queued closures hold their own reference to this flag, so they can still read it after the card
// is gone and then skip the log.
UiCoordinationSimulationCard::~UiCoordinationSimulationCard() { *alive_ = false; }

// Flips the state first, then derives the label, the icon and the visibility from it, so the three
// cannot disagree.
void UiCoordinationSimulationCard::toggleLog() {
    logOpen_ = !logOpen_;
    toggle_->setLabelAnimated(logOpen_ ? QStringLiteral("بستن گزارش") : QStringLiteral("گزارش وقایع"));
    toggle_->setLeadingIcon(logOpen_ ? AppIcon::chevronUp : AppIcon::receiptLong);
    logView_->setVisible(logOpen_);
    update();
}

void UiCoordinationSimulationCard::addLog(const QString &message) {
    // Cuts the time out of the ISO text: in "2030-01-02T14:05:09" the first 11 characters are the
    // date and the T, and the next 8 give "14:05:09".
    const QString stamp = QDateTime::currentDateTime().toString(Qt::ISODate).mid(11, 8);
    // The newest line comes first, so trimming from the end drops the oldest; at most 20 lines
    // stay.
    log_.prepend(QStringLiteral("[%1] %2").arg(stamp, message));
    while (log_.size() > 20)
        log_.removeLast();
    // The list is kept even without a view, so log() also answers for a hidden card.
    if (logView_) logView_->setPlainText(log_.join(u'\n'));
    // Repaints the card too, which brings the queue chip up to date with the event just logged.
    update();
}

// Queues the dialog, the two sheets and the tutorial without waiting for any of them, then
// returns. Later progress arrives only through the log closure.
void UiCoordinationSimulationCard::runCollisionSimulation() {
    addLog(QStringLiteral(
        "🚀 شروع شبیه‌سازی: ارسال هم‌زمان ۴ جریان مختلف به صف"));
    UiPresentationQueue &queue = app_.presentationQueue();
    const std::shared_ptr<bool> alive = alive_;
    QPointer<UiCoordinationSimulationCard> self(this);
    // Copied into each button handler and into the tutorial's coroutine. The flag turns false at
    // the start of the destructor, before QObject clears the QPointer, so a line arriving during
    // destruction is dropped as well.
    const auto log = [alive, self](const QString &line) {
        if (*alive && self) self->addLog(line);
    };

    // 1. The urgent dialog.
    UiPresentationTask dialog = UiPresentationTask::dialog([log]() -> QWidget * {
        // The box is created without a parent and returned to whoever runs the builder; its
        // children all hang below it.
        auto *box = new QWidget;
        box->setObjectName(QStringLiteral("simulationUrgentDialog"));
        auto *col = new QVBoxLayout(box);
        // The title behind a red warning icon.
        auto *title = new QWidget(box);
        auto *titleRow = new QHBoxLayout(title);
        titleRow->setContentsMargins(0, 0, 0, 0);
        // Equal stretches on both sides keep the icon and the title centred as one group.
        titleRow->addStretch(1);
        auto *warning = new QLabel(title);
        warning->setPixmap(AppIcons::icon(AppIcon::warningRounded, 22, AppTheme::of(box).status.danger).pixmap(22, 22));
        titleRow->addWidget(warning);
        titleRow->addWidget(simText(QStringLiteral("هشدار اضطراری (اولویت ۱: Urgent)"), title));
        titleRow->addStretch(1);
        col->addWidget(title);
        col->addWidget(
            simText(QStringLiteral("این دیالوگ با بالاترین اولویت ثبت شد. دقت کنید که این پنجره باید "
                                   "اولین پنجره‌ای باشد که مشاهده می‌کنید."),
                    box));
        auto *ok = new AppButton(QStringLiteral("تایید و بستن"), AppButtonType::primary, AppIcon::none, box);
        ok->setObjectName(QStringLiteral("simulationUrgentOk"));
        ok->setOnPressed([box, log] {
            // The route is looked up at the press, because the box belongs to none while it is
            // being built. Without a route nothing is closed, but the line is still logged.
            if (ModalRoute *route = ModalRoute::of(box)) route->close(true);
            log(QStringLiteral("✅ دیالوگ اضطراری بسته شد"));
        });
        col->addWidget(ok);
        return box;
    });
    // 2. The high sheet; 3. the normal sheet.
    UiPresentationTask high = simSheet(
        QStringLiteral("dev_sim_permission_sheet"), UiPresentationPriority::high,
        QStringLiteral("برگه درخواست مجوز اعلان‌ها"), [log]() -> QiroBottomSheet * {
            QiroBottomSheet::Params p;
            p.title = QStringLiteral("درخواست مجوز (اولویت ۲: High)");
            p.subtitle = QStringLiteral(
                "شبیه‌سازی برگه درخواست مجوز اعلان یا بهینه‌سازی باتری");
            p.body = simText(QStringLiteral("این برگه پس از بسته شدن دیالوگ اضطراری باز شد. بلافاصله پس از بستن این "
                                            "برگه، برگه خوش‌آمدگویی باز خواهد شد."),
                             nullptr);
            // The footer and the body have no parent yet; both reach the sheet through the params,
            // which are moved into it.
            auto *footer = new QWidget;
            auto *col = new QVBoxLayout(footer);
            auto *yes =
                new AppButton(QStringLiteral("موافقم (بستن و ادامه)"), AppButtonType::primary, AppIcon::none, footer);
            auto *later = new AppButton(QStringLiteral("شاید بعداً"), AppButtonType::text, AppIcon::none, footer);
            yes->setObjectName(QStringLiteral("simulationPermissionOk"));
            col->addWidget(yes);
            col->addWidget(later);
            p.footer = footer;
            auto *sheet = new QiroBottomSheet(std::move(p));
            // The handlers need the sheet, and the sheet needs the finished footer, so the buttons
            // are wired only after the sheet exists. The guard turns null if the sheet is deleted
            // before a press.
            QPointer<QiroBottomSheet> guard(sheet);
            yes->setOnPressed([guard, log] {
                if (guard) guard->closeWith(true);
                log(QStringLiteral("✅ برگه مجوز تایید و بسته شد"));
            });
            // Refusing closes with false instead of true and writes its own line. A sheet closed
            // in another way than by these buttons logs nothing.
            later->setOnPressed([guard, log] {
                if (guard) guard->closeWith(false);
                log(QStringLiteral("ℹ️ برگه مجوز رد شد"));
            });
            return sheet;
        });
    UiPresentationTask normal = simSheet(
        QStringLiteral("dev_sim_welcome_sheet"), UiPresentationPriority::normal,
        QStringLiteral("برگه خوش‌آمدگویی داشبورد"), [log]() -> QiroBottomSheet * {
            QiroBottomSheet::Params p;
            p.title = QStringLiteral("خوش‌آمدگویی (اولویت ۳: Normal)");
            p.subtitle = QStringLiteral("شبیه‌سازی برگه Onboarding و راه‌اندازی اولیه");
            p.body = simText(QStringLiteral("این برگه بدون هیچ تداخلی پس از برگه مجوز ظاهر شد. پس از بستن آن، نوبت به "
                                            "تور راهنمای اسپاتلایت خواهد رسید."),
                             nullptr);
            // Here the button itself is the footer, without a wrapping widget.
            auto *ok =
                new AppButton(QStringLiteral("متوجه شدم (ورود به تور راهنما)"), AppButtonType::primary, AppIcon::none);
            ok->setObjectName(QStringLiteral("simulationWelcomeOk"));
            p.footer = ok;
            auto *sheet = new QiroBottomSheet(std::move(p));
            QPointer<QiroBottomSheet> guard(sheet);
            ok->setOnPressed([guard, log] {
                if (guard) guard->closeWith(true);
                log(QStringLiteral("✅ برگه خوش‌آمدگویی بسته شد"));
            });
            return sheet;
        });
    // Each coroutine takes a copy of its task, because the three locals end with this function
    // while the queue may still be working. The card is passed as a QPointer and read when
    // enqueue() is called, so a deleted card gives a null context, not a dangling one.
    for (UiPresentationTask *task : {&dialog, &high, &normal}) {
        common::spawn(
            [q = &queue, t = *task, context = QPointer<QWidget>(this)]() -> QCoro::Task<void> {
                // The captured copy is const inside the lambda, so a local copy is needed to have
                // something that can be moved into the queue.
                UiPresentationTask queued = t;
                co_await q->enqueue(std::move(queued), context.data());
            },
            QStringLiteral("presentation simulation"));
    }
    // 4. The tutorial, reset first so it can run again (not awaited). While
    // tutorials are switched off its answer (false) comes at once.
    if (tutorial_.reset)
        common::spawn(tutorial_.reset(QStringList{kTutorialId}), QStringLiteral("simulation tutorial reset"));
    // Without a host there is no tutorial to queue, so the closing line is logged at once and the
    // run ends here.
    if (!simHost_) {
        log(QStringLiteral("🎉 تمام ۴ مرحله بدون برخورد و به ترتیب اولویت به پایان رسیدند"));
        return;
    }
    // Sharing simHost_ keeps the wrapper alive until the queue has finished with the tutorial. The
    // result is discarded, so the closing line follows whether or not the tutorial ran.
    common::spawn(
        [q = &queue, host = simHost_, context = QPointer<QWidget>(this), log]() -> QCoro::Task<void> {
            (void)co_await q->enqueueTutorial(kTutorialId, QStringLiteral("/dashboard"), *host, context.data());
            log(QStringLiteral("🎉 تمام ۴ مرحله بدون برخورد و به ترتیب اولویت به پایان رسیدند"));
        },
        QStringLiteral("simulation tutorial"));
}

void UiCoordinationSimulationCard::paintEvent(QPaintEvent *) {
    if (!shown_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeData &t = AppTheme::of(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    p.setPen(QPen(withOpacity(t.colors.outlineVariant, 0.6), 1));
    p.setBrush(t.isDark ? t.colors.surfaceContainerLow : t.colors.surface);
    // The half-pixel inset puts the 1 px outline on pixel centres, which keeps it sharp and inside
    // the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    const QRect in = rect().adjusted(16, 14, -16, -14);
    // QRect::right() is the last pixel inside the rectangle, so right() - 21 makes a 22 px icon
    // end exactly on the edge.
    AppIcons::paint(p, AppIcon::settingsTune, QRect(rtl ? in.right() - 21 : in.left(), in.top() + 4, 22, 22),
                    t.colors.primary, rtl);
    const Qt::Alignment start = rtl ? Qt::AlignRight : Qt::AlignLeft;
    // Leaves 32 px on the icon's side (22 for the icon, 10 as a gap) and 110 px on the other side
    // for the chip; longer text is elided to what remains.
    const QRect text = in.adjusted(rtl ? 110 : 32, 0, rtl ? -32 : -110, 0);
    QFont title = t.text.bodyMedium.font;
    title.setPixelSize(14);
    title.setBold(true);
    p.setFont(title);
    p.setPen(t.colors.onSurface);
    // The start side is already mirrored by hand, so AlignAbsolute is needed to stop Qt from
    // swapping left and right a second time in a right-to-left layout.
    p.drawText(QRect(text.left(), text.top(), text.width(), 22), int(start | Qt::AlignVCenter | Qt::AlignAbsolute),
               QFontMetrics(title).elidedText(
                   QStringLiteral("شبیه‌ساز هماهنگی جریان‌های UI (Dev Only)"), Qt::ElideRight,
                   text.width()));
    QFont sub = t.text.bodySmall.font;
    sub.setPixelSize(12);
    p.setFont(sub);
    p.setPen(t.colors.onSurfaceVariant);
    p.drawText(QRect(text.left(), text.top() + 24, text.width(), 20), int(start | Qt::AlignVCenter | Qt::AlignAbsolute),
               QFontMetrics(sub).elidedText(
                   QStringLiteral("تست عدم برخورد برگه‌ها، اعلان‌ها و تورها"),
                   Qt::ElideRight, text.width()));
    // The queue's state at this paint.
    const bool busy = app_.presentationQueue().currentTaskId().has_value();
    // Any task the queue is showing makes the chip busy, not just one of this simulation. The
    // state is read while painting, so the chip changes only with a repaint.
    const QString chip = busy ? QStringLiteral("در حال نمایش") : QStringLiteral("صف آماده");
    const QColor ink = busy ? ThemeContextX::warningText(t) : ThemeContextX::successText(t);
    // The 20 px are 10 on each side of the text; the radius of 12 is half the pill's height and
    // rounds its ends fully.
    const int w = QFontMetrics(sub).horizontalAdvance(chip) + 20;
    const QRect pill(rtl ? in.left() : in.right() - w, in.top() + 2, w, 24);
    p.setPen(Qt::NoPen);
    p.setBrush(busy ? ThemeContextX::softWarningBackground(t) : ThemeContextX::softSuccessBackground(t));
    p.drawRoundedRect(pill, 12, 12);
    p.setPen(ink);
    p.drawText(pill, Qt::AlignCenter, chip);
}

} // namespace qiro::app::dashboard
