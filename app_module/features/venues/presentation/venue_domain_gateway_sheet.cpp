/*
 * Takes a venue through three steps: its own domain, the enamad, and online payment. reload()
 * fetches the domain record, the gateway list and the venue's gateway one after the other, keeps
 * answers and error texts in members, and rebuild() draws the whole column anew from those
 * members. Ticks and choices change a member and redraw; a submission sets a busy flag, redraws,
 * calls the API and ends with reload(). Typed text lives in controllers outside the cards, so it
 * survives the redraws. A shared alive flag tells a resumed coroutine whether the widget still
 * exists.
 */
#include "features/venues/presentation/venue_domain_gateway_sheet.h"

#include "common/async/abandoned.h"
#include "common/async/spawn.h"
#include "core/analytics/interaction_tracker.h"
#include "core/errors/app_error.h"
#include "core/errors/network_exception_mapper.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/ui_presentation/router.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/venues/state/venues_feature.h"
#include "shared/components/app_confirm_dialog.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_switch.h"
#include "shared/components/app_text_field.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_modal_route.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/search_select.h"
#include "shared/utils/clear_layout.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/paint_utils.h"
#include "shared/widgets/themed_label.h"

#include <QClipboard>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

namespace qiro::app {

namespace {

// Wraps by default, so long texts grow in height and do not force the sheet wider. The callback
// address turns this off, because it is elided on one line.
ThemedLabel *label(const QString &text, int size, int weight, ColorRole color, QWidget *parent, bool wrap = true) {
    auto *l = new ThemedLabel(text, AppTypography::font(size, weight), std::move(color), parent);
    l->setWordWrap(wrap);
    return l;
}

// Colours are handed around as functions of the theme, not as fixed values. A widget that calls
// the role while painting gets the colour of the theme in force at that moment.
ColorRole onSurface() {
    return [](const ThemeData &t) { return t.colors.onSurface; };
}
ColorRole muted() {
    return [](const ThemeData &t) { return t.colors.onSurfaceVariant; };
}

// A rounded box in a soft tone with an icon and a text.
class ToneBox : public QWidget {
public:
    // The margin of 40 on the icon's side leaves room for the painted icon: it covers 12 to 32,
    // which leaves a gap of 8 before the text.
    ToneBox(AppIcon icon, const QString &text, ColorRole fg, ColorRole bg, QWidget *parent, bool leftToRight = false)
        : QWidget(parent), icon_(icon), fg_(std::move(fg)), bg_(std::move(bg)) {
        auto *h = new QHBoxLayout(this);
        h->setContentsMargins(40, AppSpacing::m, AppSpacing::md, AppSpacing::m);
        // Uses the member fg_, because the parameter fg was moved from in the initializer list.
        // The label and the painted icon share this colour role.
        auto *l = label(text, 13, 600, fg_, this);
        // For texts such as a web address, which must read from the left even on a right-to-left
        // page. Only the label is turned; the icon's side still follows the box's own direction.
        if (leftToRight) {
            l->setLayoutDirection(Qt::LeftToRight);
            l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        }
        h->addWidget(l, 1);
        // Layout margins name physical sides and are not mirrored by Qt, so the wide margin is
        // moved to the right by hand. It has to agree with the icon position in paintEvent().
        if (layoutDirection() == Qt::RightToLeft)
            h->setContentsMargins(AppSpacing::md, AppSpacing::m, 40, AppSpacing::m);
    }
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        paintRoundedPanel(p, rect(), 12, bg_(t));
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // Right to left, the icon covers width - 32 to width - 12, the mirror of 12 to 32. The
        // height is halved as a floating value, so a box of odd height still centres it exactly.
        const QRectF icon(rtl ? width() - 32 : 12, (height() - 20) / 2.0, 20, 20);
        AppIcons::paint(p, icon_, icon, fg_(t));
    }

private:
    AppIcon icon_;
    ColorRole fg_, bg_;
};

// One of the three stage pills of the header.
class StagePill : public QWidget {
public:
    // The stage is fixed when the pill is made. A change of stage shows because rebuild() makes
    // new pills from stages().
    StagePill(const QString &text, VenueDomainGatewaySheet::Stage stage, QWidget *parent)
        : QWidget(parent), text_(text), stage_(stage) {
        setFixedHeight(34);
        setMinimumWidth(60);
        setObjectName(QStringLiteral("stagePill"));
    }
    void paintEvent(QPaintEvent *) override {
        using Stage = VenueDomainGatewaySheet::Stage;
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Starts with the look of an open stage; the two branches below replace the colours and
        // the icon for a finished or a running one.
        QColor fg = t.colors.onSurfaceVariant, bg = t.colors.surfaceContainerHigh;
        AppIcon icon = AppIcon::radioOff;
        if (stage_ == Stage::done) {
            fg = ThemeContextX::successText(t);
            bg = ThemeContextX::softSuccessBackground(t);
            icon = AppIcon::checkCircleFilled;
        } else if (stage_ == Stage::inProgress) {
            fg = ThemeContextX::warningText(t);
            bg = ThemeContextX::softWarningBackground(t);
            icon = AppIcon::clock;
        }
        QPainterPath path;
        // The radius of 17 is half the fixed height of 34, which gives fully round ends. Changing
        // the height means changing the radius and the icon's offset of 8 too, as (34 - 18) / 2 =
        // 8.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 17, 17);
        p.fillPath(path, bg);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const QRectF iconRect(rtl ? width() - 26 : 8, 8, 18, 18);
        AppIcons::paint(p, icon, iconRect, fg);
        const QFont font = AppTypography::font(11, stage_ == Stage::open ? 500 : 700);
        p.setFont(font);
        p.setPen(fg);
        // The icon takes 8 to 26, then a gap of 4, and the text runs from 30 to 6 before the far
        // edge. That makes its width the pill's width less 36: at the minimum width of 60, 24
        // pixels remain for the name. Right to left, the same areas are mirrored.
        const QRectF textRect = rtl ? QRectF(6, 0, width() - 36, height()) : QRectF(30, 0, width() - 36, height());
        // Painted text neither wraps nor shrinks by itself, so a name too long for the narrow pill
        // is cut with an ellipsis.
        const QString shown = QFontMetrics(font).elidedText(text_, Qt::ElideRight, int(textRect.width()));
        p.drawText(textRect, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), shown);
    }

private:
    QString text_;
    VenueDomainGatewaySheet::Stage stage_;
};

AppCard *card(QWidget *parent) {
    auto *c = new AppCard(parent, QMargins(14, 14, 14, 14));
    return c;
}

// A step's picture: a white 40 px tile with a light border and a faint
// shadow; a picture that does not load leaves the tile empty.
class StepThumbnail : public QWidget {
public:
    StepThumbnail(const QString &assetPath, QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("stepThumbnail"));
        setFixedSize(44, 44); // 40 and the shadow's margin
        // The path is given relative to the app's resource root, so "assets/images/x.png" is read
        // from ":/qiro/app/assets/images/x.png". A failed load leaves the pixmap null, which
        // paintEvent() tests for.
        picture_.load(QStringLiteral(":/qiro/app/") + assetPath);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The tile sits 2 from the left and 1 from the top of the 44 px widget, which leaves 3
        // below it. The shadow is shifted down by 1.5 and ends at 42.5, still inside the widget.
        const QRectF box(2, 1, 40, 40);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(AppTheme::of(this).colors.shadow, 0.055));
        p.drawRoundedRect(box.translated(0, 1.5), 8, 8);
        QPainterPath shape;
        shape.addRoundedRect(box, 8, 8);
        p.fillPath(shape, Qt::white);
        if (!picture_.isNull()) {
            p.save();
            // Clips the picture to the tile's rounded corners. The state is restored before the
            // border is drawn, so the border is not cut by the same clip.
            p.setClipPath(shape);
            // Scales the picture to fit inside the tile without distortion and centres it. A
            // picture of 200 by 100 becomes 40 by 20 and is drawn from (2, 11), as the tile's
            // centre is (22, 21).
            const QSizeF fitted = QSizeF(picture_.size()).scaled(box.size(), Qt::KeepAspectRatio);
            p.drawPixmap(QRectF(box.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), picture_,
                         QRectF(picture_.rect()));
            p.restore();
        }
        p.setPen(QPen(AppTheme::of(this).colors.outlineVariant, 1));
        p.setBrush(Qt::NoBrush);
        // Moved in by half a pixel, so that the 1 px line lies wholly inside the tile's edge.
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }

private:
    QPixmap picture_;
};

// A tick-box row: the box and the whole row toggle it, only when enabled.
class TickRow : public QWidget {
public:
    TickRow(const QString &title, bool value, bool enabled, std::function<void(bool)> onChanged, QWidget *parent)
        : QWidget(parent), on_(value), onChanged_(std::move(onChanged)) {
        setObjectName(QStringLiteral("tickRow"));
        // Mirrors on_ as a dynamic property, which makes the state readable from outside this
        // file-local class. mouseReleaseEvent() keeps the two in step.
        setProperty("checked", value);
        setEnabled(enabled);
        setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
        auto *row = new QHBoxLayout(this);
        // The box is painted at the row's start, in the margin kept for it.
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // The box covers 14 to 32 from the start edge, so 42 leaves a gap of 10 before the text.
        // The sides are swapped by hand for right to left and must match the box drawn in
        // paintEvent().
        row->setContentsMargins(rtl ? AppSpacing::md : 42, AppSpacing::m, rtl ? 42 : AppSpacing::md, AppSpacing::m);
        auto *text = new ThemedLabel(title, AppTypography::font(14, 600), onSurface(), this);
        text->setWordWrap(true);
        row->addWidget(text, 1);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override {
        // A release outside the row cancels the click, as with a button: pressing and then
        // dragging away changes nothing.
        if (!isEnabled() || e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint())) return;
        on_ = !on_;
        setProperty("checked", on_);
        update();
        // After the click: the sheet rebuilds its cards, this row among them.
        const auto changed = onChanged_;
        const bool on = on_;
        // The zero timer lets this event handler return before the callback redraws the sheet and
        // removes this row. The callback and the value are captured as copies, so the call does
        // not read them from a row that is going away. With the row as context, the timer does
        // nothing if the row is deleted first.
        QTimer::singleShot(0, this, [changed, on] {
            if (changed) changed(on);
        });
    }
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(t.colors.outlineVariant, 1));
        p.setBrush(t.colors.surface);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const QRectF box(rtl ? width() - 32 : 14, (height() - 18) / 2.0, 18, 18);
        const QColor accent = isEnabled() ? t.colors.primary : withOpacity(t.colors.onSurface, 0.38);
        if (on_) {
            p.setPen(Qt::NoPen);
            p.setBrush(accent);
            p.drawRoundedRect(box, 4, 4);
            AppIcons::paint(p, AppIcon::check, box.adjusted(2, 2, -2, -2), t.colors.onPrimary);
        } else {
            // The outline is 1.6 wide, so moving it in by 0.8, half of that, keeps it within the
            // same 18 px box that the ticked state fills.
            p.setPen(QPen(isEnabled() ? t.colors.outline : accent, 1.6));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box.adjusted(0.8, 0.8, -0.8, -0.8), 4, 4);
        }
    }

private:
    bool on_;
    std::function<void(bool)> onChanged_;
};

QWidget *toggleRow(const QString &title, bool value, bool enabled, std::function<void(bool)> onChanged,
                   QWidget *parent) {
    return new TickRow(title, value, enabled, std::move(onChanged), parent);
}

} // namespace

// The API pointer is taken from the member ctx_, not from the parameter, which has been moved from
// by then. It belongs to the venues feature; the sheet only borrows it.
VenueDomainGatewaySheet::VenueDomainGatewaySheet(VenuePageContext ctx, QString venueId, QString venueName,
                                                 QWidget *parent)
    : QWidget(parent),
      ctx_(std::move(ctx)),
      venueId_(std::move(venueId)),
      venueName_(std::move(venueName)),
      api_(&ctx_.venues.domains()) {
    setObjectName(QStringLiteral("venueDomainGatewaySheet"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(AppSpacing::md);
    // Made once and owned by the sheet, not by a card. Each redraw makes new text fields on these
    // same controllers, and so the typed text and the values read by the submit methods are kept.
    domainText_ = new AppTextController({}, this);
    phoneText_ = new AppTextController({}, this);
    merchantText_ = new AppTextController({}, this);
    if (ctx_.tracker)
        ctx_.tracker->trackView(venueId_, QStringLiteral("venue_domain_gateway"),
                                common::json::Json{{"venue_name", venueName_.toStdString()}});
    // Draws once before the answers are in, then starts loading; reload() draws again when its
    // three requests have settled.
    rebuild();
    common::spawn(reload(), QStringLiteral("domain and gateway"));
}

// A running coroutine holds its own copy of alive_, so the flag outlives the widget. A request
// that returns after the sheet has closed finds false there and the coroutine ends without
// drawing.
VenueDomainGatewaySheet::~VenueDomainGatewaySheet() { *alive_ = false; }

bool VenueDomainGatewaySheet::canManage() const {
    return ctx_.vendorContext.state().canManage(QStringLiteral("venues"));
}

// Completes when the bottom sheet's own show() does. The builder captures copies of its arguments,
// so it does not depend on the caller's variables. Full screen is set twice, once for the sheet's
// own layout parameters and once for the options it is shown with.
QCoro::Task<void> VenueDomainGatewaySheet::show(QWidget *context, VenuePageContext ctx, QString venueId,
                                                QString venueName) {
    auto builder = [ctx, venueId, venueName]() -> QWidget * {
        QiroBottomSheet::Params params;
        params.title = QStringLiteral("دامنه و درگاه پرداخت");
        params.subtitle =
            QStringLiteral("تنظیمات اتصال دامنه اختصاصی، اینماد و درگاه پرداخت آنلاین مجموعه «%1»").arg(venueName);
        params.isFullScreen = true;
        params.body = new VenueDomainGatewaySheet(ctx, venueId, venueName);
        return new QiroBottomSheet(std::move(params));
    };
    QiroBottomSheetShowOptions options;
    options.isFullScreen = true;
    co_await QiroBottomSheet::show(context, builder, options);
}

// Runs three requests in turn, and a failure of one does not stop the next: its message is stored
// and the following request still goes out. The column is redrawn once, at the end. Loading flags
// are cleared here but not set, so a later reload leaves the present cards standing until the new
// ones replace them.
QCoro::Task<void> VenueDomainGatewaySheet::reload() {
    const auto alive = alive_;
    // Copied into the coroutine's frame, so the id used by the requests does not hang on the
    // widget's lifetime.
    const QString venue = venueId_;
    std::exception_ptr failure;
    try {
        auto loaded = co_await api_->getCustomDomain(venue);
        if (!*alive) co_return;
        domain_ = std::move(loaded);
        // A success removes the message of an earlier failure; otherwise rebuild() would go on
        // showing the error card in place of the steps.
        domainError_.reset();
    } catch (const common::WaitAbandoned &) {
        throw; // the app's services went away: stop here
    } catch (...) {
        // The message is not stored here but after the check below, since the widget may have been
        // deleted while the request was out.
        failure = std::current_exception();
    }
    // Needed besides the check inside the try block, which is skipped when the request throws.
    if (!*alive) co_return;
    if (failure) domainError_ = userMessage(failure);
    domainLoading_ = false;
    // Reset before the next request. A domain failure left in here would be reported again as a
    // failure of the gateway list.
    failure = nullptr;
    try {
        auto list = co_await api_->getSupportedGateways();
        if (!*alive) co_return;
        gateways_ = std::move(list);
        gatewaysError_.reset();
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive) co_return;
    if (failure) gatewaysError_ = userMessage(failure);
    gatewaysLoading_ = false;
    failure = nullptr;
    try {
        auto g = co_await api_->getPaymentGateway(venue);
        if (!*alive) co_return;
        gateway_ = std::move(g);
        gatewayError_.reset();
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive) co_return;
    if (failure) {
        gatewayError_ = userMessage(failure);
        // Unlike the domain and the list, which keep their last good value, the venue's gateway is
        // dropped on failure. stages() then shows the third step as open.
        gateway_.reset();
    }
    gatewayLoading_ = false;
    // The single redraw for all three results. A caller that changed a busy flag just before
    // reload() relies on this to make the change visible.
    rebuild();
}

// Answers one stage per step in the order domain, enamad, gateway, which pipeline() matches to its
// names by index. Without a record the step stays open, and so does a rejected domain. An approved
// domain with enamad help asked for and no gateway gives done, inProgress, open.
QList<VenueDomainGatewaySheet::Stage> VenueDomainGatewaySheet::stages() const {
    QList<Stage> out{Stage::open, Stage::open, Stage::open};
    if (domain_) {
        if (domain_->isApproved())
            out[0] = Stage::done;
        else if (domain_->isPending())
            out[0] = Stage::inProgress;
        // Completed is tested first, so an old request for help does not hold a finished step back
        // at in progress.
        if (domain_->isEnamadCompleted())
            out[1] = Stage::done;
        else if (domain_->isEnamadInProgress() || domain_->needsEnamadAssistance)
            out[1] = Stage::inProgress;
    }
    if (gateway_) {
        // An active gateway is not enough: a merchant id of blanks only counts as missing. Such a
        // gateway shows as in progress if help was asked for, and otherwise as open.
        if (gateway_->isActive && gateway_->merchantId && !gateway_->merchantId->trimmed().isEmpty())
            out[2] = Stage::done;
        else if (gateway_->needsGatewayAssistance)
            out[2] = Stage::inProgress;
    }
    return out;
}

// This and the three setters below keep an answer in a member and redraw, because the answer
// decides which fields the cards contain and what their buttons say. Nothing is sent until a
// submit method reads the members.
void VenueDomainGatewaySheet::setHasOwnDomain(bool on) {
    hasOwnDomain_ = on;
    rebuild();
}
void VenueDomainGatewaySheet::setRequestEnamadAssistance(bool on) {
    requestEnamad_ = on;
    rebuild();
}
void VenueDomainGatewaySheet::setHasMerchantId(bool on) {
    hasMerchantId_ = on;
    rebuild();
}
// Changes only the pending choice. It reaches the server when saveGateway() sends it.
void VenueDomainGatewaySheet::setOnlinePaymentEnabled(bool on) {
    onlinePayment_ = on;
    rebuild();
}

// Lists the non-empty label texts first and the chips' texts after them, so the order is not the
// one on screen. The stage pills paint their names themselves and are not included.
QStringList VenueDomainGatewaySheet::shownTexts() const {
    QStringList out;
    for (auto *l : findChildren<QLabel *>())
        if (!l->text().isEmpty()) out << l->text();
    // A chip is read through the "label" property that the card methods set beside it. A new chip
    // without that property would add an empty string here.
    for (auto *c : findChildren<AppStatusChip *>())
        out << c->property("label").toString();
    return out;
}

// Empties the column and makes the cards again from the members, so state kept in a card's widgets
// is lost and must live in the sheet. Loading and a domain error each take the place of all steps;
// errors of the gateway requests appear only in the third step's slot.
void VenueDomainGatewaySheet::rebuild() {
    clearLayout(column_);
    if (domainLoading_) {
        column_->addWidget(new SectionLoadingView(QStringLiteral("در حال بارگذاری..."), this));
        return;
    }
    if (domainError_) {
        auto *c = card(this);
        c->setChild(label(
            QStringLiteral("خطا در دریافت اطلاعات دامنه: ") + *domainError_, 13, 600,
            [](const ThemeData &t) { return t.colors.error; }, c));
        column_->addWidget(c);
        return;
    }
    // The pills and the cards keep the order in which the steps depend on one another. The stretch
    // at the end holds them at the top when the sheet is taller than they are.
    column_->addWidget(pipeline());
    column_->addWidget(domainCard());
    column_->addWidget(enamadCard());
    // A null slot means the gateway data has not settled yet, and the column then goes without a
    // third card.
    if (QWidget *slot = gatewaySlot()) column_->addWidget(slot);
    column_->addStretch(1);
}

QWidget *VenueDomainGatewaySheet::pipeline() {
    auto *row = new QWidget(this);
    row->setObjectName(QStringLiteral("domainGatewayPipeline"));
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(AppSpacing::xs);
    const QStringList names{QStringLiteral("۱. دامنه"), QStringLiteral("۲. اینماد"), QStringLiteral("۳. درگاه آنلاین")};
    // Taken once, so the three pills come from the same state. Its length and order must match the
    // names above.
    const auto now = stages();
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            auto *chevron = new ThemedLabel(QStringLiteral("‹"), AppTypography::font(14), muted(), row);
            h->addWidget(chevron);
        }
        // The stretch of 1 gives the pills the free width in equal shares, while the chevrons
        // between them keep their own width.
        h->addWidget(new StagePill(names[i], now[i], row), 1);
    }
    return row;
}

// Stands in for the enamad and the gateway card until the domain is approved. It holds texts and
// icons but no controls, so the step cannot be started from it.
QWidget *VenueDomainGatewaySheet::lockedCard(AppIcon icon, const QString &number, const QString &title) {
    auto *c = card(this);
    auto *inner = new QWidget(c);
    auto *row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(AppSpacing::md);
    // The theme's disabled tone: the step waits for the domain.
    const ColorRole disabled = [](const ThemeData &t) { return withOpacity(t.colors.onSurface, 0.38); };
    const ColorRole faint = [](const ThemeData &t) { return withOpacity(t.colors.onSurfaceVariant, 0.5); };
    row->addWidget(new AppIconView(icon, 22, faint, inner), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(AppSpacing::xxs);
    texts->addWidget(label(number + QStringLiteral(". ") + title, 15, 700, disabled, inner));
    texts->addWidget(label(QStringLiteral("نیازمند تأیید دامنه اختصاصی این مجموعه"), 12, 500, disabled, inner));
    row->addLayout(texts, 1);
    auto *lock = new AppIconView(AppIcon::lock, 20, disabled, inner);
    lock->setObjectName(QStringLiteral("lockedStepLock"));
    row->addWidget(lock, 0, Qt::AlignVCenter);
    c->setChild(inner);
    c->setObjectName(QStringLiteral("lockedStep"));
    // The effect dims the whole card on top of the already faint colours: 0.38 times 0.6 leaves
    // the title at about 0.23. The card takes ownership of the effect.
    auto *effect = new QGraphicsOpacityEffect(c);
    effect->setOpacity(0.6);
    c->setGraphicsEffect(effect);
    return c;
}

// Has three forms. An approved domain shows its address and, for managers, the delete button; a
// pending one shows a notice without controls; no domain or one in another state shows the request
// form.
QWidget *VenueDomainGatewaySheet::domainCard() {
    auto *c = card(this);
    c->setObjectName(QStringLiteral("customDomainCard"));
    auto *inner = new QWidget(c);
    auto *v = new QVBoxLayout(inner);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(AppSpacing::m);
    auto *header = new QHBoxLayout;
    header->addWidget(new StepThumbnail(QStringLiteral("assets/images/onboarding/step_01_domain.png"), inner), 0,
                      Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->addWidget(label(QStringLiteral("۱. دامنه اختصاصی"), 15, 700, onSurface(), inner));
    titles->addWidget(label(QStringLiteral("آدرس وبسایت برند این مجموعه"), 12, 500, muted(), inner));
    header->addLayout(titles, 1);
    if (domain_) {
        // Whatever is neither approved nor pending gets the error tone, a rejected domain among
        // them. Without a record there is no chip at all.
        const auto type = domain_->isApproved()  ? AppStatusChipType::success
                          : domain_->isPending() ? AppStatusChipType::warning
                                                 : AppStatusChipType::error;
        auto *chip = new AppStatusChip(domain_->statusLabel, type, AppIcon::none, inner);
        // The text is repeated as a property for shownTexts(), which reads chips that way.
        chip->setProperty("label", domain_->statusLabel);
        header->addWidget(chip, 0, Qt::AlignTop);
    }
    v->addLayout(header);
    const bool manage = canManage();
    if (domain_ && domain_->isApproved()) {
        auto *row = new QHBoxLayout;
        // The last argument makes the address read from left to right. A record without a domain
        // name would show the scheme alone.
        row->addWidget(new ToneBox(
                           AppIcon::checkCircleFilled, QStringLiteral("https://") + domain_->domain.value_or(QString()),
                           [](const ThemeData &t) { return ThemeContextX::successText(t); },
                           [](const ThemeData &t) { return ThemeContextX::softSuccessBackground(t); }, inner, true),
                       1);
        // Users who may only view get no button here, whereas the form's controls are shown to
        // them disabled.
        if (manage) {
            auto *del = new AppButton(QString(), AppButtonType::dangerText, AppIcon::deleteOutline, inner);
            del->setObjectName(QStringLiteral("deleteDomainButton"));
            del->setToolTip(QStringLiteral("حذف دامنه"));
            connect(del, &AppButton::clicked, this,
                    [this] { common::spawn(confirmDeleteDomain(), QStringLiteral("delete domain")); });
            row->addWidget(del);
        }
        v->addLayout(row);
    } else if (domain_ && domain_->isPending()) {
        // When the domain is to be registered for the venue there may be no name to show, so the
        // text speaks of the request instead of the domain.
        const QString text = domain_->needsDomainAssistance
                                 ? QStringLiteral("درخواست ثبت دامنه توسط پشتیبانی ثبت شد")
                                 : QStringLiteral("دامنه ") + domain_->domain.value_or(QString()) +
                                       QStringLiteral(" در انتظار تأیید است");
        v->addWidget(new ToneBox(
            AppIcon::timer, text, [](const ThemeData &t) { return ThemeContextX::warningText(t); },
            [](const ThemeData &t) { return ThemeContextX::softWarningBackground(t); }, inner));
    } else {
        // The reason stands above the form, so a rejected venue can read it and send a new request
        // from the same card.
        if (domain_ && domain_->isRejected() && domain_->adminNotes)
            v->addWidget(label(
                QStringLiteral("علت عدم تأیید: ") + *domain_->adminNotes, 12, 600,
                [](const ThemeData &t) { return t.colors.error; }, inner));
        v->addWidget(toggleRow(
            QStringLiteral("دامنه اختصاصی خریده‌ام"), hasOwnDomain_, manage,
            [this](bool on) { setHasOwnDomain(on); }, inner));
        auto *field = new AppTextField(domainText_, inner);
        field->setObjectName(QStringLiteral("customDomainField"));
        field->setLabel(QStringLiteral("آدرس دامنه"));
        field->setHint(hasOwnDomain_ ? QStringLiteral("مثال: naranjcafe.ir")
                                     : QStringLiteral("دامنه توسط قیرو ثبت می‌شود"));
        field->setTextDirection(Qt::LeftToRight);
        field->setKeyboardType(AppKeyboardType::url);
        field->setPrefixIcon(AppIcon::link);
        // Without a domain of their own the user has nothing to type here, and the field is
        // locked. Text typed earlier stays in the controller, but submitDomain() then sends no
        // domain name.
        field->setEnabled(hasOwnDomain_ && manage);
        v->addWidget(field);
        // The phone number is asked for only when the domain still has to be arranged. It is
        // optional: submitDomain() does not check it and sends an empty text if it is left blank.
        if (!hasOwnDomain_) {
            auto *phone = new AppTextField(phoneText_, inner);
            phone->setObjectName(QStringLiteral("domainContactField"));
            phone->setLabel(QStringLiteral("شماره تماس جهت هماهنگی (اختیاری)"));
            phone->setHint(QStringLiteral("شماره همراه در دسترس"));
            phone->setKeyboardType(AppKeyboardType::phone);
            phone->setPrefixIcon(AppIcon::phone);
            phone->setTextDirection(Qt::LeftToRight);
            phone->setEnabled(manage);
            v->addWidget(phone);
        }
        auto *submit = new AppButton(hasOwnDomain_ ? QStringLiteral("ثبت دامنه اختصاصی")
                                                   : QStringLiteral("نیاز به دامنه دارم (تماس با من)"),
                                     AppButtonType::primary, AppIcon::none, inner);
        submit->setObjectName(QStringLiteral("submitDomainButton"));
        submit->setFullWidth(true);
        // The busy state lives in a member because each redraw makes a new button, which has to be
        // told again that a request is out.
        submit->setLoading(submittingDomain_);
        submit->setEnabled(manage);
        connect(submit, &AppButton::clicked, this,
                [this] { common::spawn(submitDomain(), QStringLiteral("submit domain")); });
        v->addWidget(submit);
    }
    c->setChild(inner);
    return c;
}

// Shows the locked card unless the domain is approved, so the code below may read domain_ without
// further checks. The chip tells how far the enamad is, while the box under it speaks only of the
// menu.
QWidget *VenueDomainGatewaySheet::enamadCard() {
    if (!domain_ || !domain_->isApproved())
        return lockedCard(AppIcon::verifiedUser, QStringLiteral("۲"), QStringLiteral("اینماد و نماد اعتماد"));
    auto *c = card(this);
    c->setObjectName(QStringLiteral("enamadCard"));
    auto *inner = new QWidget(c);
    auto *v = new QVBoxLayout(inner);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(AppSpacing::m);
    // A record without catalogue figures counts as zero active foods, which shows the request to
    // add foods. One active food is enough to count as ready.
    const int activeFoods = domain_->catalogReadiness ? domain_->catalogReadiness->activeFoodsCount : 0;
    const bool ready = activeFoods > 0;
    auto *header = new QHBoxLayout;
    header->addWidget(new StepThumbnail(QStringLiteral("assets/images/onboarding/step_02_enamad.png"), inner), 0,
                      Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->addWidget(label(QStringLiteral("۲. اینماد (نماد الکترونیکی)"), 15, 700, onSurface(), inner));
    titles->addWidget(label(QStringLiteral("پیش‌نیاز قانونی دریافت درگاه بانکی"), 12,
                            500, muted(), inner));
    header->addLayout(titles, 1);
    // Starts from "needs food"; the branches are ordered from the furthest state back. With an
    // enamad in progress and no foods the chip says it is under review, while the box below still
    // asks for foods.
    QString chipText = QStringLiteral("نیازمند غذا");
    AppStatusChipType chipType = AppStatusChipType::warning;
    if (domain_->isEnamadCompleted()) {
        chipText = QStringLiteral("اینماد تأیید شده");
        chipType = AppStatusChipType::success;
    } else if (domain_->isEnamadInProgress() || domain_->needsEnamadAssistance) {
        // The chip keeps the warning tone set above; only the text changes.
        chipText = QStringLiteral("در حال بررسی");
    } else if (ready) {
        chipText = QStringLiteral("منو آماده است");
        chipType = AppStatusChipType::success;
    }
    auto *chip = new AppStatusChip(chipText, chipType, AppIcon::none, inner);
    chip->setProperty("label", chipText);
    header->addWidget(chip, 0, Qt::AlignTop);
    v->addLayout(header);
    if (ready) {
        v->addWidget(new ToneBox(
            AppIcon::checkCircleFilled,
            QStringLiteral("منوی این مجموعه با ") + QString::number(activeFoods) +
                QStringLiteral(" آیتم فعال آماده ارزیابی است"),
            [](const ThemeData &t) { return ThemeContextX::successText(t); },
            [](const ThemeData &t) { return ThemeContextX::softSuccessBackground(t); }, inner));
    } else {
        v->addWidget(new ToneBox(
            AppIcon::infoOutline, QStringLiteral("برای اخذ اینماد، حداقل چند غذا در منوی این مجموعه ثبت کنید"),
            [](const ThemeData &t) { return ThemeContextX::warningText(t); },
            [](const ThemeData &t) { return ThemeContextX::softWarningBackground(t); }, inner));
        auto *foods = new AppButton(QStringLiteral("ثبت غذا"), AppButtonType::text, AppIcon::add, inner);
        foods->setObjectName(QStringLiteral("enamadAddFoodButton"));
        connect(foods, &AppButton::clicked, this, [this] {
            // Closes the sheet before the app goes to the foods page, so the sheet does not stay
            // open over it.
            if (auto *route = QiroModalRoute::of(this)) route->pop(std::nullopt);
            if (auto *r = ctx_.router ? ctx_.router() : nullptr) r->go(QStringLiteral("/foods"));
        });
        v->addWidget(foods, 0, Qt::AlignLeading);
    }
    const bool manage = canManage();
    // The same flag has two uses: it reveals the button below, and submitDomain() sends it along
    // with a domain request.
    v->addWidget(toggleRow(
        QStringLiteral("درخواست راهنمایی یا دریافت اینماد توسط قیرو"), requestEnamad_, manage,
        [this](bool on) { setRequestEnamadAssistance(on); }, inner));
    if (requestEnamad_) {
        auto *ask =
            new AppButton(QStringLiteral("ثبت درخواست مشاوره اینماد"), AppButtonType::secondary, AppIcon::none, inner);
        ask->setObjectName(QStringLiteral("enamadAssistanceButton"));
        ask->setFullWidth(true);
        // Set from the member again at each redraw, like the domain card's button.
        ask->setLoading(submittingEnamad_);
        ask->setEnabled(manage);
        connect(ask, &AppButton::clicked, this,
                [this] { common::spawn(submitEnamadAssistance(), QStringLiteral("enamad assistance")); });
        v->addWidget(ask);
    }
    c->setChild(inner);
    return c;
}

// Answers the third step's card, or null while either gateway request is still loading. The order
// of the tests matters: a failed request shows its error even when the domain is not approved, and
// the lock comes after that.
QWidget *VenueDomainGatewaySheet::gatewaySlot() {
    const auto errorCard = [this](const QString &text) {
        auto *c = card(this);
        c->setChild(label(
            text, 13, 600, [](const ThemeData &t) { return t.colors.error; }, c));
        return c;
    };
    if (gatewaysLoading_) return nullptr;
    if (gatewaysError_)
        return errorCard(QStringLiteral("خطا در دریافت لیست درگاه‌ها: ") + *gatewaysError_);
    if (gatewayLoading_) return nullptr;
    if (gatewayError_) return errorCard(QStringLiteral("خطا در دریافت درگاه پرداخت: ") + *gatewayError_);
    if (!domain_ || !domain_->isApproved())
        return lockedCard(AppIcon::business, QStringLiteral("۳"), QStringLiteral("درگاه پرداخت آنلاین"));
    // A venue without a saved gateway is treated as one with a default record, so the code below
    // needs no null checks.
    const VenuePaymentGateway g = gateway_.value_or(VenuePaymentGateway{});
    // Fills in the saved id only while the field is empty, so a redraw does not overwrite what the
    // user is typing. A field that was emptied by hand gets the saved id back at the next redraw.
    if (merchantText_->text().isEmpty() && g.merchantId) merchantText_->setText(*g.merchantId);
    // Chooses a provider once: the saved one, else the first of the list, else none. With
    // providers a and b and b saved, b is chosen; with nothing saved, a. Later redraws keep the
    // user's own choice, because the member is then set.
    if (!selectedGateway_) {
        if (g.supportedPaymentGatewayId)
            selectedGateway_ = g.supportedPaymentGatewayId;
        else if (!gateways_.isEmpty())
            selectedGateway_ = gateways_.first().id;
    }
    const bool manage = canManage();
    auto *c = card(this);
    c->setObjectName(QStringLiteral("paymentGatewayCard"));
    auto *inner = new QWidget(c);
    auto *v = new QVBoxLayout(inner);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(AppSpacing::m);
    auto *header = new QHBoxLayout;
    header->addWidget(new StepThumbnail(QStringLiteral("assets/images/onboarding/step_03_gateway.png"), inner), 0,
                      Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->addWidget(label(QStringLiteral("۳. درگاه پرداخت آنلاین"), 15, 700, onSurface(), inner));
    titles->addWidget(label(QStringLiteral("اتصال درگاه زیبال و تسویه حساب این مجموعه"), 12, 500, muted(), inner));
    header->addLayout(titles, 1);
    // The chip needs just a saved, active record, while the third pill in the header also asks for
    // a merchant id. The two can therefore differ.
    if (g.id && g.isActive) {
        auto *chip = new AppStatusChip(QStringLiteral("فعال"), AppStatusChipType::success, AppIcon::none, inner);
        chip->setProperty("label", QStringLiteral("فعال"));
        header->addWidget(chip, 0, Qt::AlignTop);
    } else if (g.needsGatewayAssistance) {
        auto *chip = new AppStatusChip(QStringLiteral("درخواست راهنمایی درگاه"), AppStatusChipType::warning,
                                       AppIcon::none, inner);
        chip->setProperty("label", QStringLiteral("درخواست راهنمایی درگاه"));
        header->addWidget(chip, 0, Qt::AlignTop);
    }
    v->addLayout(header);
    v->addWidget(toggleRow(
        QStringLiteral("کد مرچنت درگاه دارم"), hasMerchantId_, manage, [this](bool on) { setHasMerchantId(on); },
        inner));
    // With a merchant id the provider, the id and the callback address are shown. Without one a
    // note says the setup is arranged by phone, and saving becomes a request for help.
    if (hasMerchantId_) {
        auto *provider = new AppSelectInputField(inner);
        provider->setObjectName(QStringLiteral("paymentGatewayField"));
        provider->setLabel(QStringLiteral("درگاه پرداخت"));
        provider->setShowSearch(false);
        QList<SearchSelectItem> items;
        for (const SupportedPaymentGateway &s : gateways_)
            items << SearchSelectItem{s.id, s.name};
        provider->setItems(items);
        provider->setValue(selectedGateway_);
        provider->setEnabled(manage);
        if (manage)
            provider->setOnChanged([this](const std::optional<QString> &id) {
                // A cleared choice is ignored, so the last provider remains selected.
                if (!id) return;
                selectedGateway_ = *id;
                QTimer::singleShot(0, this, [this] { rebuild(); }); // not while the field handles its choice
            });
        v->addWidget(provider);
        auto *merchant = new AppTextField(merchantText_, inner);
        merchant->setObjectName(QStringLiteral("merchantIdField"));
        merchant->setLabel(QStringLiteral("کد مرچنت زیبال"));
        merchant->setHint(QStringLiteral("Merchant ID"));
        merchant->setTextDirection(Qt::LeftToRight);
        merchant->setEnabled(manage);
        v->addWidget(merchant);
        v->addWidget(label(QStringLiteral("آدرس بازگشت (Callback URL):"), 12, 700, onSurface(), inner));
        // A missing address and one of blanks only are treated alike: the note in the else branch
        // takes the place of the row.
        const QString callback = g.callbackUrl.value_or(QString()).trimmed();
        if (!callback.isEmpty()) {
            auto *row = new QHBoxLayout;
            auto *url = label(callback, 12, 700, onSurface(), inner, false);
            url->setObjectName(QStringLiteral("gatewayCallbackUrl"));
            url->setLayoutDirection(Qt::LeftToRight);
            url->setTextInteractionFlags(Qt::TextSelectableByMouse);
            // A long address must not widen the sheet past a phone-wide window.
            url->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            // With its width hint ignored, the label gets what the copy button leaves in the row,
            // and the address is shortened to fit there.
            url->setElide(true);
            row->addWidget(url, 1);
            auto *copy = new AppButton(QString(), AppButtonType::text, AppIcon::copy, inner);
            copy->setObjectName(QStringLiteral("gatewayCallbackCopy"));
            // Copies the captured full address, not the label's text, so shortening on screen does
            // not affect what lands on the clipboard.
            connect(copy, &AppButton::clicked, this, [this, callback] {
                QGuiApplication::clipboard()->setText(callback);
                QiroToast::showMinimal(QStringLiteral("آدرس بازگشت کپی شد."), this);
            });
            row->addWidget(copy);
            v->addLayout(row);
        } else {
            v->addWidget(
                label(QStringLiteral("آدرس بازگشت پس از تنظیم مجموعه در دسترس خواهد بود"), 12, 500, muted(), inner));
        }
    } else {
        auto *phoneBox = new ToneBox(
            AppIcon::phone,
            QStringLiteral(
                "مراحل دریافت درگاه به صورت تلفنی برای شما انجام می‌شود."),
            [](const ThemeData &t) { return t.colors.primary; },
            [](const ThemeData &t) { return withOpacity(t.colors.primary, 0.08); }, inner);
        phoneBox->setObjectName(QStringLiteral("gatewayAssistanceNote"));
        v->addWidget(phoneBox);
    }
    // Shown with and without a merchant id, since saveGateway() sends the choice in both cases.
    auto *online = new AppSwitchListTile(QStringLiteral("فعال‌سازی پرداخت آنلاین سفارشات"),
                                         onlinePayment_, inner);
    online->setObjectName(QStringLiteral("onlinePaymentSwitch"));
    if (manage) online->setOnChanged([this](bool on) { setOnlinePaymentEnabled(on); });
    online->setEnabled(manage);
    v->addWidget(online);
    auto *save = new AppButton(hasMerchantId_ ? QStringLiteral("ذخیره تنظیمات درگاه")
                                              : QStringLiteral("درخواست راه‌اندازی درگاه"),
                               AppButtonType::primary, AppIcon::none, inner);
    save->setObjectName(QStringLiteral("saveGatewayButton"));
    save->setFullWidth(true);
    // Stays on until the redraw at the end of reload(), which follows the save.
    save->setLoading(savingGateway_);
    save->setEnabled(manage);
    connect(save, &AppButton::clicked, this, [this] { common::spawn(saveGateway(), QStringLiteral("save gateway")); });
    v->addWidget(save);
    c->setChild(inner);
    return c;
}

// Sends the domain request in one of two forms, a domain the user owns or a request to have one
// arranged. The input is checked before the busy flag is set, so an early return leaves no button
// loading.
QCoro::Task<void> VenueDomainGatewaySheet::submitDomain() {
    const QString domain = domainText_->text().trimmed();
    if (hasOwnDomain_ && domain.isEmpty()) {
        QiroToast::showError(QStringLiteral("خطا"), this, QStringLiteral("نام دامنه اختصاصی را وارد نمایید."));
        co_return;
    }
    // The flag is set before the redraw, which makes the new submit button show its loading state
    // while the request is out.
    submittingDomain_ = true;
    rebuild();
    const auto alive = alive_;
    std::exception_ptr failure;
    try {
        // With an own domain "naranjcafe.ir" the call carries that name and false for help;
        // without one it carries no name and true. The two arguments come from the same flag and
        // so cannot contradict each other.
        const std::optional<QString> sent = hasOwnDomain_ ? std::optional(domain) : std::nullopt;
        co_await api_->submitCustomDomain(venueId_, phoneText_->text().trimmed(), sent, !hasOwnDomain_, requestEnamad_);
        if (ctx_.tracker)
            ctx_.tracker->trackAction(
                QStringLiteral("submit_domain"), venueId_, QStringLiteral("venue_domain_gateway"),
                common::json::Json{{"has_domain", hasOwnDomain_}, {"domain", domain.toStdString()}});
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        // Kept until after the alive check, since the toast needs the widget.
        failure = std::current_exception();
    }
    if (!*alive) co_return;
    if (failure)
        QiroToast::showError(QStringLiteral("خطا"), this,
                             QStringLiteral("خطا در ثبت درخواست دامنه: ") + userMessage(failure));
    // Cleared after a failure too, so the user can try again. The button changes only when
    // reload() redraws, which keeps it loading until the fresh data is there.
    submittingDomain_ = false;
    co_await reload();
}

// Asks first and deletes only after a yes. The alive flag is copied before the dialog opens,
// because the sheet can close while the question is still on screen.
QCoro::Task<void> VenueDomainGatewaySheet::confirmDeleteDomain() {
    const auto alive = alive_;
    const bool ok = co_await AppConfirmDialog::show(
        this, QStringLiteral("حذف"), QStringLiteral("آیا از حذف این دامنه اطمینان دارید؟"),
        QStringLiteral("حذف دامنه اختصاصی"), QStringLiteral("انصراف"), true);
    // The widget's life is tested first; a refusal then ends the method without a request or a
    // reload.
    if (!*alive || !ok) co_return;
    std::exception_ptr failure;
    try {
        co_await api_->deleteCustomDomain(venueId_);
        if (ctx_.tracker)
            ctx_.tracker->trackAction(QStringLiteral("delete_domain"), venueId_,
                                      QStringLiteral("venue_domain_gateway"));
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive) co_return;
    if (failure)
        QiroToast::showError(QStringLiteral("خطا"), this, QStringLiteral("خطا در حذف دامنه: ") + userMessage(failure));
    // Reads the records again instead of clearing domain_ here, so the cards follow what the
    // server holds, after a failed deletion as well.
    co_await reload();
}

// Asks for enamad help by sending the domain request again with the help flag set. Name, phone and
// domain-help flag are taken from the loaded record, not from the form's fields, so text left in
// those fields does not slip into the request.
QCoro::Task<void> VenueDomainGatewaySheet::submitEnamadAssistance() {
    // Without a request yet only the help is asked for.
    const VenueCustomDomain current = domain_.value_or(VenueCustomDomain{});
    submittingEnamad_ = true;
    rebuild();
    const auto alive = alive_;
    std::exception_ptr failure;
    try {
        const QString contactPhone = current.contactPhone.value_or(QString());
        // For an approved "naranjcafe.ir" without domain help this sends the same name and false
        // again, then true for the enamad. Leaving the stored values out would submit a request
        // without them.
        co_await api_->submitCustomDomain(venueId_, contactPhone, current.domain, current.needsDomainAssistance, true);
        if (ctx_.tracker)
            ctx_.tracker->trackAction(QStringLiteral("submit_enamad_assistance"), venueId_,
                                      QStringLiteral("venue_domain_gateway"));
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive) co_return;
    if (failure)
        QiroToast::showError(QStringLiteral("خطا"), this,
                             QStringLiteral("خطا در ثبت درخواست: ") + userMessage(failure));
    // Cleared whether or not the request succeeded; the reload below makes it visible and brings
    // the new enamad state.
    submittingEnamad_ = false;
    co_await reload();
}

// Saves the gateway settings, or asks for help with the setup when the user has no merchant id. An
// id of blanks only is refused before the busy flag is set, and only in the first case.
QCoro::Task<void> VenueDomainGatewaySheet::saveGateway() {
    const QString merchant = merchantText_->text().trimmed();
    if (hasMerchantId_ && merchant.isEmpty()) {
        QiroToast::showError(QStringLiteral("خطا"), this, QStringLiteral("کد مرچنت زیبال را وارد نمایید."));
        co_return;
    }
    savingGateway_ = true;
    rebuild();
    const auto alive = alive_;
    std::exception_ptr failure;
    try {
        // With an id the call carries it and false for help; without one it carries no id and
        // true, even if text is still in the field. The online payment choice and the selected
        // provider go along in both cases.
        const std::optional<QString> code = hasMerchantId_ ? std::optional(merchant) : std::nullopt;
        co_await api_->savePaymentGateway(venueId_, onlinePayment_, code, !hasMerchantId_, selectedGateway_);
        if (ctx_.tracker)
            ctx_.tracker->trackAction(
                QStringLiteral("save_payment_gateway"), venueId_, QStringLiteral("venue_domain_gateway"),
                common::json::Json{{"has_merchant_id", hasMerchantId_},
                                   {"gateway_id", selectedGateway_.value_or(QString()).toStdString()},
                                   {"is_active", onlinePayment_}});
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    // From here on members are written and the widget is drawn, so a sheet that closed during the
    // save ends here.
    if (!*alive) co_return;
    if (failure)
        QiroToast::showError(QStringLiteral("خطا"), this,
                             QStringLiteral("خطا در ذخیره درگاه: ") + userMessage(failure));
    savingGateway_ = false;
    // The venue's readiness reads the same records.
    ctx_.venues.readiness(venueId_).invalidate();
    // Runs after a failed save as well. As merchantText_ and selectedGateway_ are set by then, the
    // redraw keeps the user's input for another try.
    co_await reload();
}

} // namespace qiro::app
