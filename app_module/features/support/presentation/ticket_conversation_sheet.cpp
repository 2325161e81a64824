/*
 * Shows one ticket's conversation as a sheet and keeps it in step with a TicketConversation owned
 * by the support state. Data flows one way: loading, polling, sending and retrying go to the
 * conversation, its changed signal calls rebuild(), and rebuild() makes the banners and bubbles
 * again from what the conversation holds. User input leaves through sendReply() and
 * retryMessage(), coroutines that may finish after the sheet is gone, so they hold guarded
 * pointers across the wait. Further sheets (information, closing question, picture preview) are
 * handed to the host, which must outlive them.
 */
#include "features/support/presentation/support_sheet_common.h"
#include "features/support/presentation/support_sheets.h"

#include "common/async/abandoned.h"
#include "common/async/clock.h"
#include "common/json/lenient.h"
#include "core/analytics/interaction_tracker.h"
#include "core/errors/app_error.h"
#include "core/networking/foundation_providers.h"
#include "core/platform/media/image_picker.h"
#include "core/theme/app_spacing.h"
#include "core/ui_presentation/toast_service.h"
#include "features/feature_kit/app_services.h"
#include "features/support/presentation/support_ui.h"
#include "shared/components/app_images.h"
#include "shared/components/app_motion.h"
#include "shared/components/network_image_loader.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/search_select.h"
#include "shared/responsive/qiro_scroll_controller.h"
#include "shared/utils/app_date_formatter.h"
#include "shared/utils/clear_layout.h"
#include "shared/utils/url_utils.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/page_states.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>

namespace lenient = qiro::common::json::lenient;

namespace qiro::app::support {

namespace {

// A message's picture, whole, zoomed with the wheel and panned by dragging.
class SupImagePreview : public QWidget {
public:
    // Builds the viewer with the placeholder glyph and starts the download; the picture replaces
    // the glyph when it arrives. `url` may be relative, as it goes through UrlUtils::getFullUrl
    // first.
    SupImagePreview(const QString &url, SupportSheetHost &host, QWidget *parent = nullptr) : QWidget(parent) {
        setObjectName(QStringLiteral("support_image_preview"));
        auto *v = new QVBoxLayout(this);
        v->setContentsMargins(AppSpacing::all(AppSpacing::md));
        v->setSpacing(AppSpacing::sm);
        auto *head = new QHBoxLayout;
        head->addStretch(1);
        auto *close = new AppIconButton(AppIcon::close, 28, 40, {}, this);
        close->setObjectName(QStringLiteral("support_image_preview_close"));
        close->setTooltip(QStringLiteral("بستن"));
        // A pointer to the host is captured, not the reference parameter's name, so the handler
        // stays valid after the constructor returns.
        SupportSheetHost *h = &host;
        connect(close, &QAbstractButton::clicked, this, [h, this] { h->closeSheet(this); });
        head->addWidget(close);
        v->addLayout(head);
        scroll_ = new QScrollArea(this);
        scroll_->setFrameShape(QFrame::NoFrame);
        scroll_->setAlignment(Qt::AlignCenter);
        scroll_->setMinimumHeight(320);
        picture_ = new QLabel(scroll_);
        picture_->setObjectName(QStringLiteral("support_image_preview_picture"));
        picture_->setAlignment(Qt::AlignCenter);
        scroll_->setWidget(picture_);
        // Wheel and mouse events over the picture reach the scroll area's viewport, not this
        // widget, so they are caught there.
        scroll_->viewport()->installEventFilter(this);
        // Its wheel zooms and its drag pans both ways: the app-wide scrolling stays out.
        scroll_->setProperty(kKeepsMouseDragProperty, true);
        scroll_->setProperty(kKeepsWheelProperty, true);
        v->addWidget(scroll_, 1);
        // The download can end after the preview was closed; the guarded pointer turns the late
        // callback into a no-op.
        QPointer<SupImagePreview> self(this);
        NetworkImageLoader::shared().load(QUrl(UrlUtils::getFullUrl(url)), this, [self](const QImage &img) {
            if (!self) return;
            self->image_ = img;
            self->fit();
        });
        // Fills the view at once, before any picture has come. fit() reads image_, so it is right
        // whichever of the two calls runs last.
        fit();
    }

protected:
    // Handles zooming and panning. Returning true keeps the event from the scroll area, which
    // would otherwise scroll on the wheel by itself.
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched != scroll_->viewport()) return QWidget::eventFilter(watched, event);
        if (event->type() == QEvent::Wheel && !image_.isNull()) {
            const int dy = static_cast<QWheelEvent *>(event)->angleDelta().y();
            // One step in and one step out cancel each other, since 1.25 × 0.8 = 1. The lower
            // bound 1.0 is the whole picture fitted to the view; the upper bound is five times
            // that.
            zoom_ = std::clamp(zoom_ * (dy > 0 ? 1.25 : 0.8), 1.0, 5.0);
            fit();
            return true;
        }
        if (event->type() == QEvent::MouseButtonPress) {
            // An empty drag_ means no button is held, which lets MouseMove ignore plain hovering.
            drag_ = static_cast<QMouseEvent *>(event)->position().toPoint();
            return true;
        }
        if (event->type() == QEvent::MouseMove && drag_) {
            const QPoint now = static_cast<QMouseEvent *>(event)->position().toPoint();
            const QPoint by = now - *drag_;
            scroll_->horizontalScrollBar()->setValue(scroll_->horizontalScrollBar()->value() - by.x());
            scroll_->verticalScrollBar()->setValue(scroll_->verticalScrollBar()->value() - by.y());
            // The start point moves along with the pointer, so each move scrolls by the latest
            // step alone. Keeping the first point would add the earlier distance again on every
            // event. The scroll bars clamp values beyond their range.
            drag_ = now;
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) drag_.reset();
        return QWidget::eventFilter(watched, event);
    }
    // The zoom is relative to the view, so a new size needs a new scaling; zoom_ itself is kept.
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        fit();
    }

private:
    // Redraws the label from image_, zoom_ and the viewport size. Call it after any of the three
    // changes.
    void fit() {
        if (image_.isNull()) {
            // Loading, or a picture that could not be read: the broken-picture glyph.
            QPixmap glyph(48, 48);
            glyph.fill(Qt::transparent);
            QPainter p(&glyph);
            AppIcons::paint(p, AppIcon::noPhotography, QRectF(0, 0, 48, 48), AppTheme::of(this).colors.onSurfaceVariant,
                            true);
            p.end();
            picture_->setPixmap(glyph);
            picture_->resize(scroll_->viewport()->size());
            return;
        }
        // Scaling starts from the stored original each time, so repeated zooming does not add
        // blur. With a 400×300 view, zoom 1.25 and a 1000×500 picture, the room is 500×375 and the
        // result 500×250.
        const QSize room = scroll_->viewport()->size() * zoom_;
        const QPixmap shown = QPixmap::fromImage(image_.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        picture_->setPixmap(shown);
        // The scroll area does not size its widget here, so the label is resized by hand. It is
        // never smaller than the view, which keeps the picture centred: 500×250 in a 400×300 view
        // gives a 500×300 label that scrolls sideways only.
        picture_->resize(shown.size().expandedTo(scroll_->viewport()->size()));
    }

    QScrollArea *scroll_ = nullptr;
    QLabel *picture_ = nullptr;
    QImage image_;
    double zoom_ = 1.0;
    std::optional<QPoint> drag_;
};

// The conversation's bottom bars ease their changes over 200 ms: `w` fades to
// `shown` (it keeps its place while it fades out, so the thread does not jump).
constexpr int kSupBarEaseMs = 200;
// Fades `w` through an opacity effect. The first call without `from` just installs the effect at
// its end value, with no animation, which suits a widget's starting state. Later calls fade from
// the present opacity, or from `from` when it is given. Visibility is left to the caller.
void supEaseOpacity(QWidget *w, bool shown, std::optional<qreal> from = std::nullopt, bool dropAtEnd = false) {
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(w->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(w);
        effect->setOpacity(from.value_or(shown ? 1.0 : 0.0));
        w->setGraphicsEffect(effect);
        if (!from) return;
    }
    // Two fades writing the same opacity would fight, so the one in progress is stopped first. The
    // new one then starts from the opacity reached so far, and a quick reversal shows no jump.
    if (auto *running =
            w->findChild<QVariantAnimation *>(QStringLiteral("support_bar_ease"), Qt::FindDirectChildrenOnly))
        running->stop(); // deletes itself
    if (from) effect->setOpacity(*from);
    const qreal target = shown ? 1.0 : 0.0;
    auto *ease = new QVariantAnimation(w);
    ease->setObjectName(QStringLiteral("support_bar_ease"));
    ease->setDuration(appMotionDuration(w, kSupBarEaseMs));
    ease->setEasingCurve(QEasingCurve::InOutCubic);
    ease->setStartValue(effect->opacity());
    ease->setEndValue(target);
    // The effect is the receiver, so the connection ends with it when the effect is removed or
    // replaced.
    QObject::connect(ease, &QVariantAnimation::valueChanged, effect,
                     [effect](const QVariant &v) { effect->setOpacity(v.toDouble()); });
    // A bar with a text field inside goes back to plain drawing once it is in.
    if (dropAtEnd) QObject::connect(ease, &QVariantAnimation::finished, w, [w] { w->setGraphicsEffect(nullptr); });
    ease->start(QAbstractAnimation::DeleteWhenStopped);
}

// The support agent's small round mark beside a support message.
class SupAgentAvatar : public QWidget {
public:
    explicit SupAgentAvatar(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("support_agent_avatar"));
        setFixedSize(20, 20);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kSupportAccent);
        p.drawEllipse(QRectF(rect()));
        AppIcons::paint(p, AppIcon::person, QRectF(4, 4, 12, 12), Qt::white, true);
    }
};

// One message of the thread: a centred line for the system, otherwise a head (sender, time,
// delivery state), the text and its pictures. It is built once and does not follow later changes;
// rebuild() makes a new bubble instead.
class SupBubble : public QWidget {
public:
    SupBubble(const SupportMessage &m, std::function<void()> retry, std::function<void(QString)> openImage,
              QWidget *parent)
        : QWidget(parent), m_(m) {
        setObjectName(QStringLiteral("support_message_") + m.id);
        auto *v = new QVBoxLayout(this);
        v->setContentsMargins(AppSpacing::insets(AppSpacing::md, AppSpacing::sm));
        v->setSpacing(AppSpacing::xs);
        // System lines have no sender, time, delivery mark or pictures, so the constructor ends
        // here.
        if (m.isSystem()) {
            auto *t = new SupLabel(m.message, this, SupLabel::Tone::muted, 11);
            t->setAlignment(Qt::AlignCenter);
            v->addWidget(t);
            return;
        }
        auto *head = new QHBoxLayout;
        head->setSpacing(AppSpacing::s);
        if (!m.isVendor()) head->addWidget(new SupAgentAvatar(this));
        head->addWidget(m.isVendor() ? new SupLabel(QStringLiteral("شما"), this, SupLabel::Tone::accent, 11, true)
                                     : new SupLabel(m.senderName, this, SupLabel::Tone::normal, 11, true));
        head->addWidget(
            new SupLabel(AppDateFormatter::formatTime(QVariant(m.createdAt)), this, SupLabel::Tone::muted, 9));
        head->addStretch(1);
        if (m.isVendor()) {
            // Delivery state is shown on the vendor's own messages only. A failed one gets a
            // button that runs `retry`; the rest get a passive mark: clock while sending, two
            // ticks once read, one tick otherwise.
            if (m.delivery == DeliveryStatus::failed) {
                auto *retryButton = new AppIconButton(
                    AppIcon::errorOutline, 14, 22, [](const ThemeData &t) { return t.colors.error; }, this);
                retryButton->setObjectName(QStringLiteral("support_retry_") + m.id);
                retryButton->setTooltip(QStringLiteral("خطا در ارسال. برای تلاش مجدد ضربه بزنید."));
                connect(retryButton, &QAbstractButton::clicked, this, [retry] {
                    if (retry) retry();
                });
                head->addWidget(retryButton);
            } else {
                // Drawn glyphs: the text font has no clock or tick and showed empty boxes.
                const bool sending = m.delivery == DeliveryStatus::sending;
                // Sending wins over a read time, so a message still on its way cannot show two
                // ticks.
                const bool read = !sending && m.readAt.has_value();
                const AppIconView::ColorRole grey = [](const ThemeData &t) { return t.colors.onSurfaceVariant; };
                const AppIconView::ColorRole green = [](const ThemeData &) { return kSupportAccent; };
                auto *mark = new QWidget(this);
                mark->setObjectName(QStringLiteral("support_mark_") + m.id);
                mark->setToolTip(sending ? QStringLiteral("در حال ارسال...")
                                 : read  ? QStringLiteral("خوانده شده")
                                         : QStringLiteral("ارسال شده"));
                mark->setAccessibleName(mark->toolTip());
                if (sending) {
                    mark->setFixedSize(13, 13);
                    new AppIconView(AppIcon::clock, 13, grey, mark);
                } else if (read) {
                    // Two ticks, the second a little ahead of the first.
                    mark->setFixedSize(19, 14);
                    // Two 14 px ticks set 5 px apart fill the 19 px width fixed above.
                    new AppIconView(AppIcon::check, 14, green, mark);
                    (new AppIconView(AppIcon::check, 14, green, mark))->move(5, 0);
                } else {
                    mark->setFixedSize(14, 14);
                    new AppIconView(AppIcon::check, 14, grey, mark);
                }
                // The glyphs let the mouse through, so hovering reaches the mark, which carries
                // the tooltip.
                for (QWidget *w : mark->findChildren<QWidget *>())
                    w->setAttribute(Qt::WA_TransparentForMouseEvents);
                head->addWidget(mark);
            }
        }
        v->addLayout(head);
        auto *text = new SupLabel(m.message, this, SupLabel::Tone::normal, 12);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        v->addWidget(text);
        // Attachments without a url are left out, and if none remains no picture row is added.
        QList<QString> urls;
        for (const Json &a : m.attachments)
            if (!lenient::textOr(a, "url").isEmpty()) urls << lenient::textOr(a, "url");
        if (!urls.isEmpty()) {
            auto *pics = new QHBoxLayout;
            pics->setSpacing(AppSpacing::xs);
            for (const QString &u : urls) {
                auto *thumb = new SupThumb({}, u, 80, this);
                thumb->setObjectName(QStringLiteral("support_message_picture"));
                // The url is copied into the handler, since the loop variable is gone by the time
                // of a click.
                if (openImage) thumb->setOnTap([openImage, u] { openImage(u); });
                pics->addWidget(thumb);
            }
            pics->addStretch(1);
            v->addLayout(pics);
        }
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = t.colors.surfaceContainerLowest;
        QColor line = t.dividerColor;
        // System lines become capsules in a neutral tone, vendor messages are tinted with the
        // accent or, when failed, the danger colour, and support messages keep the plain surface
        // set above.
        if (m_.isSystem()) {
            fill = t.colors.surfaceContainerHigh;
        } else if (m_.isVendor()) {
            const QColor c = m_.delivery == DeliveryStatus::failed ? t.status.danger : kSupportAccent;
            fill = c;
            fill.setAlphaF(m_.delivery == DeliveryStatus::failed ? (t.isDark ? 0.20 : 0.08) : (t.isDark ? 0.25 : 0.12));
            line = c;
            line.setAlphaF(m_.delivery == DeliveryStatus::failed ? 0.5 : 0.35);
        }
        p.setPen(QPen(line, 1));
        p.setBrush(fill);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.drawRoundedRect(r, m_.isSystem() ? r.height() / 2 : 12, m_.isSystem() ? r.height() / 2 : 12);
    }

private:
    SupportMessage m_;
};

} // namespace

// Builds the fixed skeleton once, connects it, and leaves everything that depends on the ticket to
// rebuild(). The ticket is moved into opened_ before conv_ looks up its id; that holds because
// opened_ is declared before conv_, and swapping the two members would read an unset id.
TicketConversationSheet::TicketConversationSheet(SupportSheetDeps deps, SupportTicket ticket, QWidget *parent)
    : compact::LayerSheet(parent), d_(deps), opened_(std::move(ticket)), conv_(deps.state.conversation(opened_.id)) {
    setObjectName(QStringLiteral("support_conversation_sheet"));
    QHBoxLayout *actions = nullptr;
    QVBoxLayout *texts = nullptr;
    QVBoxLayout *v = supSheetFrame(this, &texts, &actions);
    addHeader(texts, objectName(), opened_.subject, categoryLabel(opened_.category));
    statusBox_ = new QWidget(this);
    auto *sb = new QHBoxLayout(statusBox_);
    sb->setContentsMargins(0, 0, 0, 0);
    actions->addWidget(statusBox_);
    auto *info = new AppIconButton(AppIcon::infoOutline, 20, 36, {}, this);
    info->setObjectName(QStringLiteral("support_conversation_info"));
    info->setTooltip(QStringLiteral("اطلاعات تیکت"));
    actions->addWidget(info);
    auto *close = new AppIconButton(AppIcon::close, 20, 36, {}, this);
    close->setObjectName(QStringLiteral("support_conversation_close"));
    close->setTooltip(QStringLiteral("بستن"));
    actions->addWidget(close);
    connect(close, &QAbstractButton::clicked, this, [this] { d_.host.closeSheet(this); });
    connect(info, &QAbstractButton::clicked, this, [this] {
        // The information sheet keeps this callback for later use, so it holds a guarded pointer
        // instead of `this`.
        QPointer<TicketConversationSheet> self(this);
        d_.host.presentSheet(new TicketInfoSheet(d_, shownTicket(), [self](std::function<void()> done) {
            if (self) self->askToClose(std::move(done));
        }));
    });
    admin_ = new QWidget(this);
    v->addWidget(admin_);
    meta_ = new QWidget(this);
    v->addWidget(meta_);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("support_conversation_scroll"));
    // The scroll area stretches thread_ to its own width, so long messages wrap; that is why the
    // horizontal bar can be switched off.
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setMinimumHeight(220);
    thread_ = new QWidget(scroll_);
    thread_->setObjectName(QStringLiteral("support_conversation_thread"));
    // rebuild() casts this layout back to QVBoxLayout, so the type must stay the same in both
    // places.
    new QVBoxLayout(thread_);
    scroll_->setWidget(thread_);
    v->addWidget(scroll_, 1);
    // A rule over the bottom bar while part of the thread lies below the view.
    moreBelow_ = new SupPanel(this, 0, [](const ThemeData &t) { return qMakePair(t.dividerColor, QColor()); });
    moreBelow_->setObjectName(QStringLiteral("support_conversation_more_below"));
    moreBelow_->setFixedHeight(1);
    // Starts the rule at opacity 0 without animating. It stays in the layout all the time and
    // holds its one pixel, so the thread does not move when the rule appears.
    supEaseOpacity(moreBelow_, false);
    v->addWidget(moreBelow_);
    const auto followScroll = [this] {
        const QScrollBar *bar = scroll_->verticalScrollBar();
        const bool below = bar->maximum() - bar->value() > 0;
        // Acts only when the answer flips. With maximum 500, the values 480 and 490 both mean
        // "more below", and starting a fade on each scroll step would never let one finish.
        if (below != moreBelowShown_) {
            moreBelowShown_ = below;
            supEaseOpacity(moreBelow_, below);
        }
    };
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, followScroll);
    // New messages change the range without necessarily moving the value, so valueChanged alone
    // would miss them.
    connect(scroll_->verticalScrollBar(), &QScrollBar::rangeChanged, this, followScroll);
    closedBar_ = new SupPanel(this, 12);
    closedBar_->setObjectName(QStringLiteral("support_conversation_closed"));
    auto *cb = new QHBoxLayout(closedBar_);
    cb->addWidget(new AppIconView(
        AppIcon::lock, 16, [](const ThemeData &t) { return t.colors.onSurfaceVariant; }, closedBar_));
    cb->addWidget(new SupLabel(QStringLiteral("این تیکت حل شده و بسته است."), closedBar_, SupLabel::Tone::muted, 12));
    cb->addStretch(1);
    auto *again = supButton(QStringLiteral("ارسال پیام جدید"), QStringLiteral("support_conversation_new_message"),
                            closedBar_, AppButtonType::secondary, 34);
    cb->addWidget(again);
    v->addWidget(closedBar_);
    dock_ = new QWidget(this);
    dock_->setObjectName(QStringLiteral("support_reply_dock"));
    auto *dv = new QVBoxLayout(dock_);
    dv->setContentsMargins(0, 0, 0, 0);
    // Pictures are uploaded under the ticket's id as they are picked, before the reply is sent.
    attachments_ = new AttachmentPicker(d_.app, opened_.id, true, dock_);
    dv->addWidget(attachments_);
    auto *row = new QHBoxLayout;
    reply_ = new QPlainTextEdit(dock_);
    reply_->setObjectName(QStringLiteral("support_reply_text"));
    reply_->setPlaceholderText(QStringLiteral("پاسخ خود را بنویسید..."));
    // Room for two lines of text plus 18 px for the frame and margins; longer replies scroll
    // inside the field.
    reply_->setFixedHeight(reply_->fontMetrics().lineSpacing() * 2 + 18);
    row->addWidget(reply_, 1);
    send_ = supButton(QStringLiteral("ارسال"), QStringLiteral("support_reply_send"), dock_, AppButtonType::primary, 40);
    row->addWidget(send_);
    dv->addLayout(row);
    v->addWidget(dock_);
    connect(again, &QAbstractButton::clicked, this,
            [this] { reply_->setPlainText(QStringLiteral("درخواست بازگشایی تیکت: ")); });
    connect(send_, &QAbstractButton::clicked, this,
            [this] { common::spawn(sendReply(), QStringLiteral("support reply")); });
    // Keeps the button off while a picture uploads, so a click cannot send a reply whose pictures
    // are not ready. The check lives in this button, not in sendReply().
    connect(attachments_, &AttachmentPicker::changed, this,
            [this] { send_->setEnabled(!attachments_->isUploading()); });
    // This connection is what redraws the sheet; code that alters the conversation has no need to
    // call rebuild() itself.
    connect(&conv_, &TicketConversation::changed, this, [this] { rebuild(); });
    // The team's answers arrive while the sheet is open.
    poll_ = d_.app.clock().createTimer();
    // The timer's handler captures the conversation rather than the sheet. The timer itself
    // belongs to the sheet through poll_, so polling ends with it.
    QPointer<TicketConversation> conv(&conv_);
    connect(poll_.get(), &common::Timer::timeout, this, [conv] {
        if (conv) common::spawn(conv->refresh(true), QStringLiteral("support conversation poll"));
    });
    poll_->start(std::chrono::seconds(10));
    d_.app.interactionTracker().trackView(opened_.id, QStringLiteral("support_ticket"));
    // Runs before any request so that the sheet opens with something to show: the messages already
    // held, or the loading spinner.
    rebuild();
    // A conversation that already has its data is refreshed in place, while any other phase,
    // including an earlier error, starts a full load.
    if (conv_.phase() == LoadPhase::data)
        common::spawn(conv_.refresh(true), QStringLiteral("support conversation"));
    else
        common::spawn(conv_.load(), QStringLiteral("support conversation"));
}

TicketConversationSheet::~TicketConversationSheet() = default;

// Until the detail is loaded, the copy passed to the constructor stands in, so title, status and
// category are known from the first frame. Returned by value, so a later refresh cannot change it
// under the caller.
SupportTicket TicketConversationSheet::shownTicket() const { return conv_.detail() ? conv_.detail()->ticket : opened_; }

// Redraws all that depends on the ticket. It runs on every change of the conversation, polls
// included, so it must bear being called repeatedly: each part drops its old widgets before making
// new ones. The reply dock is only shown or hidden, never rebuilt, so a half-written answer
// survives.
void TicketConversationSheet::rebuild() {
    const SupportTicket t = shownTicket();
    setHeaderTexts(t.subject, categoryLabel(t.category));
    // Old widgets are hidden at once and deleted later. Hiding keeps them from showing beside
    // their successors until the event loop frees them, and the delay protects a widget whose own
    // signal may have led here.
    for (QWidget *w : statusBox_->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        w->hide();
        w->deleteLater();
    }
    auto *pill = new SupPill(statusLabel(t.status), statusColour(t.status, AppTheme::of(this)), statusBox_);
    pill->setObjectName(QStringLiteral("support_conversation_status"));
    statusBox_->layout()->addWidget(pill);
    // A child added to a parent already on screen is not visible straight away, so it is shown
    // explicitly.
    pill->show();
    // Agent and metadata banners.
    delete admin_->layout();
    // Deleting a layout leaves its widgets alive, so they are removed on their own. The layout had
    // to go first, as a widget accepts no second one. Direct children suffice, because deeper ones
    // die with their parents.
    for (QWidget *w : admin_->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        w->hide();
        w->deleteLater();
    }
    auto *al = new QHBoxLayout(admin_);
    al->setContentsMargins(0, 0, 0, 0);
    if (t.assignedAdmin) {
        // A name of blanks counts as missing and gets the general support name.
        const QString name = t.assignedAdmin->name.trimmed();
        al->addWidget(new SupLabel(QStringLiteral("● ") + (name.isEmpty() ? QStringLiteral("پشتیبانی قیرو") : name),
                                   admin_, SupLabel::Tone::normal, 12, true));
        al->addWidget(new SupLabel(QStringLiteral("● پاسخگوی تیکت"), admin_, SupLabel::Tone::accent, 11));
        al->addStretch(1);
    }
    // Without an assigned agent the banner is hidden, so it takes no space in the sheet.
    admin_->setVisible(t.assignedAdmin.has_value());
    delete meta_->layout();
    for (QWidget *w : meta_->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        w->hide();
        w->deleteLater();
    }
    auto *ml = new QVBoxLayout(meta_);
    ml->setContentsMargins(0, 0, 0, 0);
    auto *metaPanel = new SupPanel(meta_, 12);
    metaPanel->setObjectName(QStringLiteral("support_conversation_meta"));
    auto *mp = new QVBoxLayout(metaPanel);
    mp->setContentsMargins(AppSpacing::insets(AppSpacing::m, AppSpacing::s));
    auto *line = new QHBoxLayout;
    line->setSpacing(AppSpacing::s);
    line->addWidget(new AppIconView(
        supportCategoryIcon(t.category), 16, [](const ThemeData &) { return kSupportAccent; }, metaPanel));
    line->addWidget(new SupLabel(QStringLiteral("دسته: ") + categoryLabel(t.category), metaPanel,
                                 SupLabel::Tone::normal, 12, true));
    line->addStretch(1);
    line->addWidget(new SupLabel(QStringLiteral("ثبت: ") + AppDateFormatter::formatDateTime(QVariant(t.createdAt)),
                                 metaPanel, SupLabel::Tone::muted, 11));
    mp->addLayout(line);
    if (t.branchName && !t.branchName->isEmpty())
        mp->addWidget(new SupLabel(QStringLiteral("شعبه: ") + *t.branchName, metaPanel, SupLabel::Tone::muted, 11));
    ml->addWidget(metaPanel);
    // The thread.
    auto *tl = static_cast<QVBoxLayout *>(thread_->layout());
    clearLayout(tl);
    // Messages are drawn only when the phase is data and a detail exists; data without a detail
    // ends up at the spinner below.
    if (conv_.phase() == LoadPhase::data && conv_.detail()) {
        for (const SupportMessage &m : conv_.detail()->messages) {
            std::function<void()> retry;
            if (m.delivery == DeliveryStatus::failed) {
                QPointer<TicketConversationSheet> self(this);
                // The id is copied because `m` refers into the conversation's list, which may be
                // replaced before the button is clicked.
                const QString id = m.id;
                retry = [self, id] {
                    if (self) common::spawn(self->retryMessage(id), QStringLiteral("support retry"));
                };
            }
            // The picture handler needs the host alone, so it captures that and does not depend on
            // the sheet.
            SupportSheetHost *host = &d_.host;
            auto *bubble = new SupBubble(
                m, retry, [host](const QString &url) { host->presentSheet(new SupImagePreview(url, *host)); }, thread_);
            // Bubbles take at most 78 % of the sheet but are allowed at least 240 px: a 600 px
            // sheet gives 468, a 300 px one gives 240 instead of 234. The width is read now, so a
            // resize counts from the next rebuild.
            bubble->setMaximumWidth(std::max(240, int(width() * 0.78)));
            auto *row = new QHBoxLayout;
            // Vendor messages at the right edge, support's at the left, whatever the direction.
            const bool right = m.isVendor();
            const bool rtl = layoutDirection() == Qt::RightToLeft;
            if (m.isSystem()) {
                row->addStretch(1);
                row->addWidget(bubble);
                row->addStretch(1);
            } else if (right == rtl) {
                row->addWidget(bubble);
                row->addStretch(1);
            } else {
                row->addStretch(1);
                row->addWidget(bubble);
            }
            // Each row gets a holder widget, so the thread's layout contains plain widgets and a
            // row's bubble goes away with its holder.
            auto *holder = new QWidget(thread_);
            holder->setLayout(row);
            row->setContentsMargins(0, 0, 0, 0);
            tl->addWidget(holder);
        }
    } else if (conv_.phase() == LoadPhase::error) {
        auto *error =
            new SupLabel(QStringLiteral("خطا در بارگذاری پیام‌های تیکت پشتیبانی."),
                         thread_, SupLabel::Tone::danger, 13);
        error->setObjectName(QStringLiteral("support_conversation_error"));
        tl->addWidget(error);
        auto *again = supButton(QStringLiteral("تلاش مجدد"), QStringLiteral("support_conversation_retry"), thread_,
                                AppButtonType::secondary);
        // Guarded, as the button could be clicked after the conversation object has gone.
        QPointer<TicketConversation> conv(&conv_);
        connect(again, &QAbstractButton::clicked, thread_, [conv] {
            if (conv) common::spawn(conv->refresh(false), QStringLiteral("support conversation again"));
        });
        tl->addWidget(again);
    } else {
        auto *loading = new AppSpinner(28, thread_);
        loading->setObjectName(QStringLiteral("support_conversation_loading"));
        tl->addWidget(loading, 0, Qt::AlignCenter);
    }
    // Takes up the spare height, so a short thread stays at the top instead of spreading out.
    tl->addStretch(1);
    const bool closed = t.status == TicketStatus::closed;
    // A change of bar (closed or reopened) fades the new one in.
    const bool swapped = barsShown_ && closedBar_->isVisibleTo(this) != closed;
    closedBar_->setVisible(closed);
    dock_->setVisible(!closed);
    barsShown_ = true;
    if (swapped) {
        // Starts from 0 and removes the effect at the end, so the reply field goes back to normal
        // drawing and the next swap begins with a fresh effect.
        supEaseOpacity(closed ? closedBar_ : dock_, true, 0.0, true);
    }
}

// Sends the typed text and the picked pictures as one reply. The input is emptied before the
// request starts; from then on the conversation holds the message, and a failure is repeated from
// its bubble through retryMessage(), not by typing again.
QCoro::Task<void> TicketConversationSheet::sendReply() {
    const QString text = reply_->toPlainText().trimmed();
    // Pictures alone make a valid reply; blank text with no pictures does nothing.
    if (text.isEmpty() && attachments_->pending().isEmpty()) co_return;
    // Must be taken before attachments_->clear() below, which empties the list it is made from.
    const QList<Json> payloads = attachments_->payloads();
    // Microseconds since the epoch, never the same twice in one run.
    static qint64 lastLocalId = 0;
    qint64 micros = QDateTime::currentDateTimeUtc().toMSecsSinceEpoch() * 1000;
    // Two replies in the same millisecond would get equal numbers, as the clock value is just
    // multiplied by 1000. If the last id was 5000000 and the clock gives 5000000 again, this one
    // becomes 5000001. A clock set back is covered the same way. The counter is static, so it is
    // shared by all conversation sheets.
    if (micros <= lastLocalId) micros = lastLocalId + 1;
    lastLocalId = micros;
    const QString localId = QStringLiteral("temp-") + QString::number(micros);
    reply_->clear();
    attachments_->clear();
    // From here the sheet may be closed while something is still pending, so later steps check
    // this pointer first.
    QPointer<TicketConversationSheet> self(this);
    // After the new bubble is laid out: a short glide to the end (250 ms, ease-out).
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        QScrollBar *bar = self->scroll_->verticalScrollBar();
        // Owned by the scroll bar, so it cannot outlive the object it moves. The end value is read
        // inside the timer, when the layout has already counted the new bubble.
        auto *glide = new QVariantAnimation(bar);
        glide->setDuration(250);
        glide->setEasingCurve(QEasingCurve::OutCubic);
        glide->setStartValue(bar->value());
        glide->setEndValue(bar->maximum());
        QObject::connect(glide, &QVariantAnimation::valueChanged, bar,
                         [bar](const QVariant &v) { bar->setValue(v.toInt()); });
        glide->start(QAbstractAnimation::DeleteWhenStopped);
    });
    d_.app.interactionTracker().trackAction(QStringLiteral("reply_support_ticket"), opened_.id,
                                            QStringLiteral("support"));
    // Fetched before the wait: d_ is a member and would be gone if the sheet closed meanwhile,
    // whereas the services live on.
    AppServices &app = d_.app;
    QPointer<TicketConversation> conv(&conv_);
    try {
        co_await conv_.sendOptimisticReply(payloads, localId, text);
    } catch (const common::WaitAbandoned &) {
        // An abandoned wait is not a failed delivery, so it passes on without a message to the
        // user. This handler must stay ahead of the catch-all.
        throw;
    } catch (...) {
        // The toast is attached to this sheet, so it is skipped when the sheet no longer exists.
        if (self)
            app.toastService().showError(
                this, QStringLiteral("خطا در ارسال پیام"),
                QStringLiteral("ارسال پیام با خطا مواجه شد. برای تلاش مجدد روی آیکون خطا ضربه بزنید."));
    }
}

// Sends a failed message again under the id it already has. The id is taken by value because the
// coroutine outlasts the click handler that supplied it. Exceptions are treated as in sendReply():
// an abandoned wait passes on, and anything else becomes a toast if the sheet is still open.
QCoro::Task<void> TicketConversationSheet::retryMessage(QString id) {
    QPointer<TicketConversationSheet> self(this);
    AppServices &app = d_.app;
    try {
        co_await conv_.retryReply(id);
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        if (self)
            app.toastService().showError(
                this, QStringLiteral("خطا در ارسال مجدد"),
                QStringLiteral("تلاش مجدد با خطا مواجه شد. لطفا اتصال اینترنت خود را بررسی کنید."));
    }
}

// Returns as soon as the question is on screen; nothing is closed here. `done` may be empty and is
// handed on to the question, which also gets the conversation to act on.
void TicketConversationSheet::askToClose(std::function<void()> done) {
    d_.host.presentSheet(new CloseTicketQuestion(d_, conv_, std::move(done)));
}

// The sheet is created without a parent and handed to the host. It copies `deps`, which holds
// references, so the state, the services and the host must outlive the sheet. The ticket is copied
// too, and the caller's object may go away.
void openTicketConversation(SupportSheetDeps deps, const SupportTicket &ticket) {
    deps.host.presentSheet(new TicketConversationSheet(deps, ticket));
}

} // namespace qiro::app::support
