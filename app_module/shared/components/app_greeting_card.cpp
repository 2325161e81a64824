/*
 * Shows a greeting on the dashboard and runs the sheet in which a name is entered and saved. The
 * card reads the user and the connection state from a shared context and builds its content anew
 * each time that context reports a change. A tap on the button starts a coroutine that opens the
 * sheet, whose submit() awaits the save in the same context. Sheet and card do not call each
 * other: the new name reaches the card through changed(), which the stub emits after a save. Both
 * keep the context by reference, so it has to outlive them.
 */
#include "shared/components/app_greeting_card.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "common/async/spawn.h"
#include "core/errors/app_error.h"
#include "core/errors/network_exception_mapper.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/components/app_images.h"
#include "shared/components/app_text_field.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/responsive/app_breakpoints.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/themed_label.h"

namespace qiro::app {

namespace {

constexpr QColor kWavingHand{0xF5, 0x9E, 0x0B};

// A single icon in a fixed box, coloured by a theme role or a fixed colour.
class IconView : public QWidget {
public:
    // The colour is kept as a function of the theme and evaluated on each paint, so after a theme
    // change a repaint is enough.
    IconView(AppIcon icon, int size, ColorRole color, QWidget *parent = nullptr)
        : QWidget(parent), icon_(icon), color_(std::move(color)) {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        AppIcons::paint(p, icon_, rect(), color_(AppTheme::of(this)), layoutDirection() == Qt::RightToLeft);
    }

private:
    AppIcon icon_;
    ColorRole color_;
};

// The sheet's leading badge: the icon on a soft primary square.
class BadgeMark : public QWidget {
public:
    explicit BadgeMark(QWidget *parent = nullptr) : QWidget(parent) { setFixedSize(40, 40); }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(t.colors.primary, 0.12));
        p.drawRoundedRect(QRectF(rect()), 12, 12);
        // The 22-wide icon box starts at 9, which leaves 9 on the far side too (9 + 22 + 9 = 40)
        // and so centres it.
        AppIcons::paint(p, AppIcon::badge, QRectF(9, 9, 22, 22), t.colors.primary);
    }
};

// The error box above the name fields.
class ErrorBox : public QWidget {
public:
    explicit ErrorBox(QWidget *parent = nullptr) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(ThemeContextX::softDangerBackground(t));
        p.drawRoundedRect(QRectF(rect()), 12, 12);
    }
};

// The footer's buttons, one under the other; as wide as the sheet's footer
// slot allows (the frame caps it on wide windows).
class FooterColumn : public QWidget {
public:
    // 10000 is not a real width: it asks for more than the slot will give, so that the slot's own
    // limit decides. The height still comes from the layout.
    QSize sizeHint() const override { return {10000, QWidget::sizeHint().height()}; }
};

// Shows the state it was given and does not follow later changes; rebuild() makes a new line
// instead. The text takes the remaining width and elides, while the dot keeps its size.
QWidget *statusLine(bool online, QWidget *parent) {
    auto *w = new QWidget(parent);
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(AppSpacing::s);
    l->addWidget(new AppStatusDot(online, 8, w), 0, Qt::AlignVCenter);
    auto *text = new ThemedLabel(online ? QStringLiteral("سیستم آنلاین و فعال") : QStringLiteral("سیستم آفلاین"),
                                 AppTypography::font(12, 400), roles::onSurfaceVariant, w);
    text->setObjectName(QStringLiteral("greeting_status"));
    text->setElide(true);
    l->addWidget(text, 1);
    return w;
}

} // namespace

// ---- Stub context -------------------------------------------------------------------

QCoro::Task<void> StubGreetingCardContext::updateProfile(QString firstName, QString lastName) {
    // Taken before the wait, since the context can be destroyed while the coroutine is suspended.
    // Members are touched again only after this pointer was checked.
    QPointer<StubGreetingCardContext> self(this);
    // The flag is read once, on entry. Clearing it later does not free a save that already waits;
    // that takes release(), and one call resumes all the saves waiting at that moment.
    if (holdSaves) co_await qCoro(this, &StubGreetingCardContext::released);
    if (!self) co_return;
    // Recorded before the failure check, so the list holds failed attempts as well as successful
    // ones.
    saves.append({firstName, lastName});
    // Leaves the user as it was and emits no changed(), so a card on this context keeps its
    // present form.
    if (failWith) throw AppError(AppErrorCode::serverError, *failWith, 500);
    GreetingUser next;
    next.firstName = firstName;
    next.lastName = lastName;
    // The call carries only names, so the picture address is copied over; otherwise saving a name
    // would drop the avatar. With no current user, a new one is made without a picture.
    if (user) next.avatarUrl = user->avatarUrl;
    user = next;
    emit changed();
}

// ---- Card ---------------------------------------------------------------------------

std::optional<QString> AppGreetingCard::displayName(const QString &firstName, const QString &lastName) {
    // The first name decides. " A " with "B" gives "A B", "A" with blanks gives "A", and a blank
    // first name gives none even when a last name is there.
    const QString first = firstName.trimmed();
    if (first.isEmpty()) return std::nullopt;
    const QString last = lastName.trimmed();
    return last.isEmpty() ? first : first + u' ' + last;
}

AppGreetingCard::AppGreetingCard(GreetingCardContext &context, QWidget *parent) : QWidget(parent), ctx_(context) {
    setObjectName(QStringLiteral("app_greeting_card"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The card's width depends on the window's width too, so a resize event of this widget alone
    // would not cover every case.
    new WindowResizeWatch(this, [this] { placeCard(); });
    card_ = new AppCard(this, QMargins(14, 12, 14, 12));
    card_->setObjectName(QStringLiteral("greeting_card_frame"));
    card_->setBorderRadius(AppRadius::lgBorder);
    connect(&ctx_, &GreetingCardContext::changed, this, [this] { rebuild(); });
    // Needs card_ and its content layout, so it comes after the frame is made.
    rebuild();
    applyColors();
}

AppButton *AppGreetingCard::enterNameButton() const { return enterName_.data(); }

QString AppGreetingCard::greetingText() const { return greeting_ ? greeting_->text() : QString(); }

// Replaces the whole content instead of updating single widgets, because the two forms differ in
// avatar, text and button. The frame stays, so its colours and border survive.
void AppGreetingCard::rebuild() {
    if (content_) {
        // The old content stays in the layout until its deferred deletion. Qt layouts skip hidden
        // widgets, so hiding it keeps both contents from sharing the space until then.
        content_->hide();
        content_->deleteLater(); // a tap on its button may still be on the stack
    }
    content_ = new QWidget(card_);
    card_->contentLayout()->addWidget(content_);
    auto *row = new QHBoxLayout(content_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(AppSpacing::md);

    const auto user = ctx_.currentUser();
    // No user and a blank first name lead to the same name-missing form.
    const auto name = user ? displayName(user->firstName, user->lastName) : std::nullopt;
    const bool online = !ctx_.isOffline();
    nameMissing_ = !name.has_value();

    auto *col = new QVBoxLayout;
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(AppSpacing::xxs);
    if (name) {
        auto *avatar = new AppUserAvatar(user->avatarUrl, *name, 40, AvatarShape::rectangle, AppIcon::person, content_);
        avatar->setRadius(AppRadius::mdBorder);
        row->addWidget(avatar, 0, Qt::AlignVCenter);

        auto *first = new QHBoxLayout;
        first->setSpacing(AppSpacing::xs);
        greeting_ = new ThemedLabel(QStringLiteral("سلام، ") + *name + QStringLiteral(" عزیز"),
                                    AppTypography::font(15, 700), roles::onSurface, content_);
        greeting_->setObjectName(QStringLiteral("greeting_title"));
        greeting_->setElide(true);
        // Its natural width, shrinking with an ellipsis; the hand follows the text.
        greeting_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
        first->addWidget(greeting_, 0);
        first->addWidget(new IconView(
                             AppIcon::wavingHand, 18, [](const ThemeData &) { return kWavingHand; }, content_),
                         0, Qt::AlignVCenter);
        // Takes up the leftover width, so the icon stays beside a short text instead of drifting
        // away from it.
        first->addStretch(1);
        col->addLayout(first);
        // The old button still exists until its deferred deletion, so the QPointer would not be
        // null yet. Clearing it makes enterNameButton() answer null right away.
        enterName_ = nullptr;
    } else {
        auto *avatar =
            new AppUserAvatar(QString(), QString(), 38, AvatarShape::rectangle, AppIcon::personOutline, content_);
        avatar->setRadius(AppRadius::mdBorder);
        // Takes the place of the painter that the avatar's constructor installed. The avatar
        // itself stores this function, so the captured pointer does not outlive it.
        avatar->setPlaceholderPainter([avatar](QPainter &p, const QRectF &r) {
            const ThemeData &t = AppTheme::of(avatar);
            p.fillRect(r, t.colors.surfaceContainerHighest);
            AppIcons::paint(p, AppIcon::personOutline, QRectF(r.center().x() - 11, r.center().y() - 11, 22, 22),
                            t.colors.onSurfaceVariant);
        });
        row->addWidget(avatar, 0, Qt::AlignVCenter);
        greeting_ =
            new ThemedLabel(QStringLiteral("خوش آمدید"), AppTypography::font(15, 700), roles::onSurface, content_);
        greeting_->setObjectName(QStringLiteral("greeting_title"));
        greeting_->setElide(true);
        col->addWidget(greeting_);
    }
    col->addWidget(statusLine(online, content_));
    row->addLayout(col, 1);

    if (!name) {
        enterName_ = new AppButton(QStringLiteral("ثبت اسم"), AppButtonType::primary, AppIcon::edit, content_);
        enterName_->setObjectName(QStringLiteral("greeting_enter_name"));
        enterName_->setHeight(38);
        // A click handler cannot await, so the coroutine is handed to spawn() to run on its own.
        connect(enterName_, &QAbstractButton::clicked, this,
                [this] { common::spawn(showNameEntryBottomSheet(), QStringLiteral("AppGreetingCard")); });
        row->addWidget(enterName_, 0, Qt::AlignVCenter);
    }
    // A child created under a visible parent starts hidden. Showing it here puts it up at once,
    // without waiting for the layout to do so in a later event loop pass.
    content_->show();
    // The size hint comes from the frame's content, which has just changed, so the surrounding
    // layout has to ask for it again.
    updateGeometry();
    placeCard();
}

QCoro::Task<void> AppGreetingCard::showNameEntryBottomSheet() {
    // The builder captures the context and not the card, so building the sheet does not depend on
    // the card. Nothing after the await touches the card either.
    GreetingCardContext *ctx = &ctx_;
    const std::function<QWidget *()> builder = [ctx]() -> QWidget * { return AppGreetingNameSheet::build(*ctx); };
    co_await QiroBottomSheet::show(this, builder);
}

// Copies colours out of the current theme into the frame, which therefore has to be repeated
// whenever the theme may have changed: on a palette change and on show.
void AppGreetingCard::applyColors() {
    const ThemeData &t = AppTheme::of(this);
    card_->setBackgroundColor(t.isDark ? t.colors.surfaceContainerHigh : t.colors.surface);
    card_->setBorderColor(withOpacity(t.colors.outlineVariant, t.isDark ? 0.4 : 0.6));
}

// The cap follows the window, not the space on offer: 900 available in a tablet or desktop window
// gives 560, while in a narrower window class the full width is used.
int AppGreetingCard::cardWidthFor(int available) const {
    if (AppBreakpoints::isTabletOrDesktop(AppBreakpoints::windowWidth(this))) return std::min(available, kMaxWidthWide);
    return available;
}

void AppGreetingCard::placeCard() {
    const int w = cardWidthFor(width());
    // Puts a capped card at the side where reading starts. With a width of 900 and a card of 560,
    // x is 340 from right to left and 0 otherwise.
    const int x = layoutDirection() == Qt::RightToLeft ? width() - w : 0;
    card_->setGeometry(x, 0, w, height());
}

// The frame is placed by hand and not by a layout, so its hint has to be passed on explicitly.
QSize AppGreetingCard::sizeHint() const { return card_->sizeHint(); }
// A minimum width of 0 lets the parent squeeze the card, whose labels then elide; the height is
// still kept.
QSize AppGreetingCard::minimumSizeHint() const { return QSize(0, card_->sizeHint().height()); }

void AppGreetingCard::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    placeCard();
}

void AppGreetingCard::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::PaletteChange) applyColors();
    if (e->type() == QEvent::LayoutDirectionChange) placeCard();
}

void AppGreetingCard::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    // Colours and position are worked out again here, because the constructor may have run before
    // the widget was placed in its window.
    applyColors();
    placeCard();
}

// ---- Name sheet ---------------------------------------------------------------------

AppGreetingNameSheet::AppGreetingNameSheet(GreetingCardContext &context) : ctx_(context) {
    // Read once, as starting text for the fields. A later change of the user does not overwrite
    // what is being typed.
    const auto user = ctx_.currentUser();

    // Body and footer start without a parent; build() passes them to the sheet.
    body_ = new QWidget;
    auto *col = new QVBoxLayout(body_);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(AppSpacing::lg);

    errorBox_ = new ErrorBox(body_);
    errorBox_->setObjectName(QStringLiteral("greeting_name_error"));
    auto *el = new QHBoxLayout(errorBox_);
    el->setContentsMargins(AppSpacing::card());
    errorLabel_ = new ThemedLabel(QString(), AppTypography::font(13, 500), ThemeContextX::dangerText, errorBox_);
    errorLabel_->setWordWrap(true);
    el->addWidget(errorLabel_);
    errorBox_->hide();
    col->addWidget(errorBox_);

    first_ = new AppTextField(new AppTextController(user ? user->firstName : QString(), body_), body_);
    first_->setObjectName(QStringLiteral("greeting_name_first"));
    first_->setLabel(QStringLiteral("نام"));
    first_->setHint(QStringLiteral("مثلاً: علی"));
    // Blanks count as empty, in line with displayName(), which would find no name in them. The
    // last name gets no validator, since the greeting works without it.
    first_->setValidator([](const QString &text) -> std::optional<QString> {
        if (text.trimmed().isEmpty()) return QStringLiteral("وارد کردن نام الزامی است");
        return std::nullopt;
    });
    col->addWidget(first_);

    last_ = new AppTextField(new AppTextController(user ? user->lastName : QString(), body_), body_);
    last_->setObjectName(QStringLiteral("greeting_name_last"));
    last_->setLabel(QStringLiteral("نام خانوادگی (اختیاری)"));
    last_->setHint(QStringLiteral("مثلاً: محمدی"));
    col->addWidget(last_);

    footer_ = new FooterColumn;
    auto *fl = new QVBoxLayout(footer_);
    fl->setContentsMargins(0, 0, 0, 0);
    fl->setSpacing(AppSpacing::sm);
    save_ = new AppButton(QStringLiteral("ذخیره اسم"), AppButtonType::primary, AppIcon::none, footer_);
    save_->setObjectName(QStringLiteral("greeting_name_save"));
    cancel_ = new AppButton(QStringLiteral("انصراف"), AppButtonType::text, AppIcon::none, footer_);
    cancel_->setObjectName(QStringLiteral("greeting_name_cancel"));
    for (AppButton *b : {save_, cancel_}) {
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        fl->addWidget(b);
    }
    connect(save_, &QAbstractButton::clicked, this,
            [this] { common::spawn(submit(), QStringLiteral("AppGreetingNameSheet")); });
    connect(cancel_, &QAbstractButton::clicked, this, [this] {
        // Cancel does nothing while a save is running, or once the sheet is gone.
        if (saving_ || !sheet_) return;
        sheet_->closeWith(std::nullopt);
    });
}

QiroBottomSheet *AppGreetingNameSheet::build(GreetingCardContext &context) {
    // The state comes first because the sheet's parameters need its body and footer. Only when the
    // sheet exists can the state point back to it and become its child, which ties its lifetime to
    // the sheet.
    auto *state = new AppGreetingNameSheet(context);
    QiroBottomSheet::Params p;
    p.title = QStringLiteral("ثبت اسم شما");
    p.subtitle =
        QStringLiteral("نام خود را برای شخصی‌سازی پنل مدیریت وارد کنید.");
    p.leading = new BadgeMark;
    p.body = state->body_;
    p.footer = state->footer_;
    p.hasUnsavedChanges = false;
    auto *sheet = new QiroBottomSheet(std::move(p));
    sheet->setObjectName(QStringLiteral("greeting_name_sheet"));
    state->sheet_ = sheet;
    state->setParent(sheet);
    return sheet;
}

AppGreetingNameSheet *AppGreetingNameSheet::of(QWidget *sheet) {
    // build() makes the state a direct child, so deeper levels need no search. The answer is null
    // for a null widget or one without such a state.
    return sheet ? sheet->findChild<AppGreetingNameSheet *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

// Brings the button and the error box in line with saving_ and error_; it has to be called after
// either of them changes.
void AppGreetingNameSheet::refresh() {
    save_->setLoading(saving_);
    errorLabel_->setText(error_.value_or(QString()));
    errorBox_->setVisible(error_.has_value());
    // The body sits in a scroll area, which keeps layout changes to itself:
    // tell the sheet so it can grow around the error box.
    if (sheet_) QCoreApplication::postEvent(sheet_, new QEvent(QEvent::LayoutRequest));
}

QCoro::Task<void> AppGreetingNameSheet::submit() {
    // Drops a second click while the first save is still awaited.
    if (saving_) co_return;
    // A set result is the field's error, so a blank first name ends here, before any state
    // changes.
    if (first_->validate()) co_return;
    QPointer<AppGreetingNameSheet> self(this);
    GreetingCardContext *ctx = &ctx_;
    // The trimmed names are copied before the await, so the save does not depend on fields that
    // may vanish with the sheet.
    const QString firstName = first_->text().trimmed();
    const QString lastName = last_->text().trimmed();
    // Set before the await, which is what makes the check at the top work. Clearing the error also
    // hides the message of an earlier attempt.
    saving_ = true;
    error_.reset();
    refresh();

    // Keeps the exception until it is known whether the sheet still exists. If it was closed, the
    // failure is dropped, as there is nowhere left to show it.
    std::exception_ptr failure;
    try {
        co_await ctx->updateProfile(firstName, lastName);
    } catch (...) {
        failure = std::current_exception();
    }
    // The sheet may have been closed meanwhile; the save itself still counts.
    if (!self) co_return;
    if (failure) {
        // Allows another attempt; the typed names stay in the fields. After a success the flag
        // remains set, so no second save can start while the sheet closes.
        saving_ = false;
        error_ = QString::fromUtf8(kErrorPrefix) + userMessage(failure);
        refresh();
        co_return;
    }
    // Closes without a result, just as cancel does. The card does not need one, because it learns
    // the new name from the context.
    if (sheet_) sheet_->closeWith(std::nullopt);
}

} // namespace qiro::app
