/*
 * Runs a four-step wizard and sends its answers as one request. The constructor builds all steps
 * at once; step_, types_ and submitting_ hold the state, and refresh() derives the widgets from
 * them, while the branch section gets its share through applySectionParams(). nextStep() checks
 * the present step before setStep() swaps the cards with a slide. On the last step submit() checks
 * everything again, sends the payload, stores the renewed session and moves to the dashboard. A
 * failure is logged and, if the page still exists, shown on the step that its field keys point to.
 */
#include "features/onboarding/presentation/onboarding_page.h"

#include "common/async/spawn.h"
#include "core/errors/app_error.h"
#include "core/networking/api_cache_service.h"
#include "core/networking/cache_invalidation_hub.h"
#include "core/networking/error_logger.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/ui_presentation/router.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/state/auth_controller.h"
#include "features/auth/state/lookups_state.h"
#include "features/onboarding/data/onboarding_repository.h"
#include "features/onboarding/presentation/venue_type_selection_list.h"
#include "shared/components/app_logo.h"
#include "shared/components/app_text_field.h"
#include "shared/components/location_services.h"
#include "shared/components/navigation/animated_horizontal_stepper.h"
#include "shared/components/tabs/app_sliding_tab_bar.h"
#include "shared/utils/clear_layout.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/themed_label.h"

#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace qiro::app {

namespace {

constexpr int kMaxWidth = 760;

// Indexed by step, so the list needs kStepCount entries in step order. refresh() decodes them as
// UTF-8.
const char *const kStepTitles[] = {"اطلاعات حساب", "نوع فعالیت مجموعه", "مشخصات مجموعه", "شعبه"};
const QString kTypesRequired = QStringLiteral("لطفاً حداقل یک نوع فعالیت انتخاب کنید.");

// Centres `child` in a row at most kMaxWidth wide.
QWidget *centred(QWidget *child) {
    auto *row = new QWidget;
    auto *l = new QHBoxLayout(row);
    l->setContentsMargins(AppSpacing::insets(AppSpacing::lg, 0));
    l->addStretch(1);
    child->setMaximumWidth(kMaxWidth);
    child->setSizePolicy(QSizePolicy::Expanding, child->sizePolicy().verticalPolicy());
    // The stretch of 100 against 1 on each side gives the child nearly the whole row until its
    // maximum applies. With 1020 pixels inside the margins its share would be 1000, the maximum
    // cuts that to 760, and the two sides take 130 each.
    l->addWidget(child, 100);
    l->addStretch(1);
    return row;
}

// Fills itself with the theme's page colour. The colour is looked up at each paint, so none is
// stored that a theme change would leave stale.
class PlainBackground : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), AppTheme::of(this).scaffoldBackground);
    }
};

// The step card's change: a picture of the leaving card and one of the
// entering card slide side by side over the real card, then the overlay goes.
class StepSlideOverlay : public QWidget {
public:
    // Both pictures are fixed when the overlay is made, so later changes to the real card do not
    // show during the slide. The animation value runs from 0 to 1 in 340 ms and each change asks
    // for a repaint.
    StepSlideOverlay(QWidget *parent, QPixmap from, QPixmap to, AppTabTransitions::Slide slide)
        : QWidget(parent), from_(std::move(from)), to_(std::move(to)), slide_(slide) {
        setObjectName(QStringLiteral("onboardingStepSlide"));
        anim_ = new QVariantAnimation(this);
        anim_->setStartValue(0.0);
        anim_->setEndValue(1.0);
        anim_->setDuration(340);
        connect(anim_, &QVariantAnimation::valueChanged, this, [this] { update(); });
        // The overlay removes itself when the slide ends; whoever starts it keeps no pointer and
        // has nothing to delete.
        connect(anim_, &QVariantAnimation::finished, this, &QObject::deleteLater);
    }
    // A child added to a parent that is already visible stays hidden until show() is called, and
    // raise() puts it above the card it has to cover.
    void start() {
        show();
        raise();
        anim_->start();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        // The shifts are fractions of the overlay's width: a shift of -0.5 on an overlay 700
        // pixels wide draws that picture at x = -350.
        const qreal v = anim_->currentValue().toReal();
        QPainter p(this);
        p.setClipRect(rect());
        // Covers the real card underneath until the slide ends.
        p.fillRect(rect(), AppTheme::of(this).scaffoldBackground);
        // Top-aligned, the entering card over the leaving one.
        p.drawPixmap(QPointF(slide_.outgoingShift(v) * width(), 0), from_);
        p.drawPixmap(QPointF(slide_.incomingShift(v) * width(), 0), to_);
    }

private:
    QPixmap from_, to_;
    AppTabTransitions::Slide slide_;
    QVariantAnimation *anim_;
};

} // namespace

// Searches in three passes, one per target step, so the result follows step order and not the
// map's key order. With "branch.name" and "venue.name" the branch key sorts first, yet the answer
// is 2. Keys are compared in lower case. When nothing matches, as with an empty map, the answer is
// 0.
int OnboardingPage::stepForErrors(const QMap<QString, QString> &errors) {
    const QStringList keys = errors.keys();
    for (const QString &raw : keys) {
        const QString k = raw.toLower();
        // These keys must be tested before the general "venue." prefix, which matches them too:
        // "venue.types.0" belongs to step 1, not step 2.
        if (k == QLatin1String("venue.types") || k == QLatin1String("types") ||
            k.startsWith(QLatin1String("venue.types.")))
            return 1;
    }
    for (const QString &raw : keys)
        if (raw.toLower().startsWith(QLatin1String("venue."))) return 2;
    for (const QString &raw : keys)
        if (raw.toLower().startsWith(QLatin1String("branch."))) return 3;
    return 0;
}

// An empty optional means the text passes. Both rules look at the trimmed text, so 255 letters
// followed by three spaces pass a limit of 255, and blanks alone fail a required field but pass an
// optional one. The limit counts UTF-16 units, as QString::size() does.
std::optional<QString> OnboardingPage::checkText(const QString &text, bool required, int limit) {
    const QString t = text.trimmed();
    if (required && t.isEmpty()) return QStringLiteral("این فیلد الزامی است.");
    if (t.size() > limit)
        return QStringLiteral("حداکثر ") + QString::number(limit) + QStringLiteral(" کاراکتر مجاز است.");
    return std::nullopt;
}

OnboardingPage::OnboardingPage(OnboardingPageContext context, QWidget *parent)
    : QWidget(parent), ctx_(std::move(context)) {
    setObjectName(QStringLiteral("onboardingPage"));
    // These four must exist before the steps are built, because the branch step hands them to its
    // address section. They are not in controllers_, so controller() maps their keys by hand.
    address_ = new AppTextController(QString(), this);
    province_ = new AppTextController(QString(), this);
    city_ = new AppTextController(QString(), this);
    branchPhone_ = new AppTextController(QString(), this);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    header_ = new QWidget;
    header_->setFixedHeight(140);
    auto *headerLayout = new QVBoxLayout(header_);
    logo_ = new AppLogo(48, Qt::AlignCenter);
    logo_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // onScroll() looks this effect up on the logo and changes its opacity; without it the logo
    // would still shrink but not fade.
    logo_->setGraphicsEffect(new QGraphicsOpacityEffect(logo_));
    headerLayout->addWidget(logo_, 0, Qt::AlignCenter);
    root->addWidget(header_);

    scroll_ = new QScrollArea;
    scroll_->setObjectName(QStringLiteral("onboardingScroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    auto *content = new PlainBackground;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, AppSpacing::lg);
    column->setSpacing(AppSpacing::ml);

    auto *stepperCard = new AppCard(nullptr, QMargins(8, 8, 8, 8));
    // The icons stand in step order, since refresh() passes step_ as the stepper's index.
    stepper_ = new AnimatedHorizontalStepper(
        {AppIcon::personOutline, AppIcon::restaurantMenu, AppIcon::storefront, AppIcon::locationOn}, 0);
    stepperCard->contentLayout()->addWidget(stepper_);
    column->addWidget(centred(stepperCard));

    auto *stepCard = new AppCard(nullptr, QMargins(20, 20, 20, 20));
    stepCard_ = stepCard;
    stepCard->setObjectName(QStringLiteral("onboardingStepCard"));
    title_ =
        new ThemedLabel(QString(), AppTypography::font(22, 700), [](const ThemeData &t) { return t.colors.onSurface; });
    title_->setObjectName(QStringLiteral("onboardingStepTitle"));
    stepCard->contentLayout()->addWidget(title_);
    stepCard->contentLayout()->addSpacing(12);
    // Holds the error banner above the step's fields. It stays hidden while there is no message,
    // so its bottom margin takes no room then.
    errorSlot_ = new QWidget;
    new QVBoxLayout(errorSlot_);
    errorSlot_->layout()->setContentsMargins(0, 0, 0, AppSpacing::md);
    errorSlot_->hide();
    stepCard->contentLayout()->addWidget(errorSlot_);
    // All steps are built now and stay in the card, with refresh() showing one of them. That is
    // why texts survive moving back and forth, and why payload() can read fields of steps that are
    // out of sight.
    for (int i = 0; i < kStepCount; ++i) {
        steps_ << buildStep(i);
        stepCard->contentLayout()->addWidget(steps_.last());
    }
    column->addWidget(centred(stepCard));
    column->addStretch(1);
    scroll_->setWidget(content);
    root->addWidget(scroll_, 1);
    QScrollBar *bar = scroll_->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &OnboardingPage::onScroll);
    // A shorter step clamps the offset without always saying so.
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar] { onScroll(bar->value()); });

    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("onboardingBottomPanel"));
    auto *panelColumn = new QVBoxLayout(panel);
    panelColumn->setContentsMargins(0, AppSpacing::sm, 0, AppSpacing::md);
    panelColumn->setSpacing(AppSpacing::s);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(AppSpacing::md);
    previous_ = new AppButton(QStringLiteral("قبلی"), AppButtonType::outline);
    previous_->setObjectName(QStringLiteral("onboardingPrevious"));
    previous_->setMinimumWidth(120);
    // Hidden explicitly, so that the isHidden() test in refresh() agrees with step 0 and the first
    // refresh starts no fade.
    previous_->hide();
    connect(previous_, &AppButton::clicked, this, [this] { previousStep(); });
    primary_ = new PrimaryButton(QStringLiteral("ادامه"));
    primary_->setObjectName(QStringLiteral("onboardingPrimary"));
    // One button does both jobs: steps 0 to 2 advance, step 3 submits. A click during a running
    // submit is dropped.
    connect(primary_, &AppButton::clicked, this, [this] {
        if (submitting_) return;
        if (step_ < kStepCount - 1)
            nextStep();
        else
            common::spawn(submit(), QStringLiteral("onboarding submit"));
    });
    buttons->addWidget(previous_);
    buttons->addWidget(primary_, 1);
    panelColumn->addLayout(buttons);
    signin_ = new AppButton(QStringLiteral("بازگشت به ورود"), AppButtonType::dangerText);
    signin_->setObjectName(QStringLiteral("onboardingBackToSignin"));
    signin_->setLeadingIcon(AppIcon::arrowBack);
    connect(signin_, &AppButton::clicked, this, [this] {
        if (!submitting_) common::spawn(ctx_.auth.signout(), QStringLiteral("onboarding sign-out"));
    });
    panelColumn->addWidget(signin_, 0, Qt::AlignHCenter);
    root->addWidget(centred(panel));

    // The signed-in user's own name to start with.
    if (const auto &session = ctx_.auth.session(); session && session->user) {
        // Has to come after the steps are built, since makeField() puts these controllers into the
        // map and a lookup before that would give null. A missing name leaves the field empty.
        controllers_.value(QStringLiteral("profile.first_name"))->setText(session->user->firstName.value_or(QString()));
        controllers_.value(QStringLiteral("profile.last_name"))->setText(session->user->lastName.value_or(QString()));
    }
    // The first refresh sets the title and hides steps 1 to 3, which are all still showable up to
    // this point.
    refresh();
}

OnboardingPage::~OnboardingPage() = default;

// The key does triple duty: object name, key in controllers_ and fields_, and the name under which
// setFieldErrors() looks for a message. It therefore has to match the cloud's field name. The
// controller is owned by the page, and the validator copies the two limits, so it depends on no
// local.
AppTextField *OnboardingPage::makeField(const QString &key, const QString &label, const QString &hint, bool required,
                                        int limit, int lines) {
    auto *controller = new AppTextController(QString(), this);
    auto *field = new AppTextField(controller);
    field->setObjectName(key);
    field->setLabel(label);
    field->setHint(hint);
    if (lines > 1) {
        field->setMaxLines(lines);
        field->setMinLines(lines);
    }
    field->setTextInputAction(lines > 1 ? AppTextInputAction::none : AppTextInputAction::next);
    field->setValidator([required, limit](const QString &t) { return checkText(t, required, limit); });
    controllers_.insert(key, controller);
    fields_.insert(key, field);
    return field;
}

// Meant to run once per step, because it also fills the page's maps and sets typeList_ and
// section_; a second run would replace those entries while the first widgets still exist.
QWidget *OnboardingPage::buildStep(int step) {
    auto *page = new QWidget;
    auto *l = new QVBoxLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(AppSpacing::ml);
    switch (step) {
    case 0:
        l->addWidget(makeField(QStringLiteral("profile.first_name"), QStringLiteral("نام"), QStringLiteral("مثلاً: علی"),
                               true, 255, 1));
        l->addWidget(makeField(QStringLiteral("profile.last_name"), QStringLiteral("نام خانوادگی"),
                               QStringLiteral("مثلاً: محمدی"), true, 255, 1));
        break;
    case 1: {
        auto *subtitle = new ThemedLabel(
            QStringLiteral(
                "زمینه یا زمینه‌های فعالیت مجموعه خود را انتخاب کنید (امکان انتخاب هم‌زمان چند مورد "
                "وجود دارد):"),
            AppTypography::font(14), [](const ThemeData &t) { return t.colors.onSurfaceVariant; });
        subtitle->setWordWrap(true);
        l->addWidget(subtitle);
        // types_ is the page's own copy of the selection. The list reports a new choice here, and
        // refresh() hands the stored one back to it.
        typeList_ = new VenueTypeSelectionList(types_, [this](const QList<VenueType> &next) {
            types_ = next;
            refresh();
        });
        l->addWidget(typeList_);
        break;
    }
    case 2:
        l->addWidget(makeField(QStringLiteral("venue.name"), QStringLiteral("نام مجموعه"),
                               QStringLiteral("مثلاً: کافه رستوران ملل"), true, 255, 1));
        l->addWidget(makeField(QStringLiteral("venue.description"), QStringLiteral("توضیحات"),
                               QStringLiteral("توضیحاتی در مورد مجموعه خود بنویسید..."), false, 1000, 3));
        break;
    default: {
        l->addWidget(makeField(QStringLiteral("branch.name"), QStringLiteral("نام شعبه"),
                               QStringLiteral("مثلاً: شعبه مرکزی"), true, 255, 1));
        BranchAddressLocationSection::Params params;
        params.addressController = address_;
        params.provinceController = province_;
        params.cityController = city_;
        params.phoneController = branchPhone_;
        // Goes through the page, so the position is stored for the payload before the section gets
        // it back.
        params.onLocationChanged = [this](double lat, double lng) { setPickedLocation(lat, lng); };
        // The same prefix that this step's keys carry in the error map, as in "branch.province".
        params.errorKeyPrefix = QStringLiteral("branch.");
        BranchAddressLocationServices services;
        if (ctx_.locationServices) {
            services = ctx_.locationServices(this);
        } else {
            services.locations = makeIranLocationsProvider(IranLocationsService::sampleProvinces(), this);
        }
        section_ = new BranchAddressLocationSection(params, services);
        l->addWidget(section_);
        break;
    }
    }
    return page;
}

AppTextField *OnboardingPage::field(const QString &key) const { return fields_.value(key); }

// The address section's four controllers are found by name, the rest in the map. An unknown key
// gives null, so check the result unless the key is known to exist.
AppTextController *OnboardingPage::controller(const QString &key) const {
    if (key == QLatin1String("branch.address")) return address_;
    if (key == QLatin1String("branch.province")) return province_;
    if (key == QLatin1String("branch.city")) return city_;
    if (key == QLatin1String("branch.phone_number")) return branchPhone_;
    return controllers_.value(key);
}

// Sets both halves together, so the payload holds either a whole position or none.
void OnboardingPage::setPickedLocation(double latitude, double longitude) {
    latitude_ = latitude;
    longitude_ = longitude;
    applySectionParams();
}

// A snapshot of all steps without any check. Latitude and longitude stay empty until a position is
// picked, and the venue kinds go out as their codes in the order of types_.
OnboardingPayload OnboardingPage::payload() const {
    const auto text = [this](const char *key) { return controller(QString::fromLatin1(key))->text().trimmed(); };
    OnboardingPayload p;
    p.firstName = text("profile.first_name");
    p.lastName = text("profile.last_name");
    p.venueName = text("venue.name");
    for (VenueType t : types_)
        p.venueTypes << venue_type::code(t);
    p.branchName = text("branch.name");
    p.address = text("branch.address");
    p.province = text("branch.province");
    p.city = text("branch.city");
    p.latitude = latitude_;
    p.longitude = longitude_;
    p.description = text("venue.description");
    p.phoneNumber = text("branch.phone_number");
    return p;
}

// Step 1 has no text fields, so its list is empty and the result is true; the callers test types_
// themselves. Province and city are not covered either, submit() checks those.
bool OnboardingPage::validateStep(int step) {
    QList<AppTextField *> list;
    if (step == 0) list = {fields_.value("profile.first_name"), fields_.value("profile.last_name")};
    if (step == 2) list = {fields_.value("venue.name"), fields_.value("venue.description")};
    if (step == 3) list = {fields_.value("branch.name"), section_->addressField()};
    bool ok = true;
    // validate() stands before "&& ok" so that it runs for each field even after one has failed.
    // The other way round, an empty first name would keep the last name from being checked.
    for (AppTextField *f : list)
        ok = !f->validate().has_value() && ok;
    return ok;
}

// Expects to be on step 0 to 2, as there is no step after 3; the primary button calls submit()
// there instead. A failed check leaves the step as it is.
void OnboardingPage::nextStep() {
    if (step_ == 1) {
        if (types_.isEmpty()) {
            setPageError(kTypesRequired);
            return;
        }
    } else if (!validateStep(step_)) {
        return;
    }
    setPageError({});
    setStep(step_ + 1);
}

// Going back checks nothing and keeps the texts, but drops the page's error message, which
// belonged to the step being left.
void OnboardingPage::previousStep() {
    if (submitting_ || step_ == 0) return;
    setPageError({});
    setStep(step_ - 1);
}

// The order matters: picture the leaving card, change step_, refresh, let the layouts settle, then
// picture the entering card. Asking for the present step does nothing, so no slide runs.
void OnboardingPage::setStep(int step) {
    if (step == step_) return;
    // Otherwise a field on the step about to be hidden could keep the keyboard focus.
    if (QWidget *focused = focusWidget()) focused->clearFocus();
    // The scroll signal also brings the logo back to full size and opacity through onScroll().
    scroll_->verticalScrollBar()->setValue(0);
    // Only a card that is on screen slides; a hidden page just changes.
    const bool slide = stepCard_->isVisible() && stepCard_->width() > 0;
    const QPixmap from = slide ? stepCard_->grab() : QPixmap();
    // Kept from before the refresh, because the card may have another height afterwards.
    const QRect fromRect = stepCard_->geometry();
    previousStep_ = step_;
    step_ = step;
    refresh();
    if (!slide) return;
    // The entering card is photographed once every nested layout has settled.
    for (int i = 0; i < 4; ++i)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QPixmap to = stepCard_->grab();
    // A jump counts as well as a single step: a submit that fails on the profile goes from 3 to 0
    // and slides backwards.
    const bool forward = step_ >= previousStep_;
    auto *overlay = new StepSlideOverlay(stepCard_->parentWidget(), from, to,
                                         AppTabTransitions::contiguousSideSlide(forward, isRightToLeft()));
    // Covers the taller of the two cards. If one 400 pixels high gives way to one of 600 at the
    // same top, the overlay is 600 high. Both rectangles are in the coordinates of the card's
    // parent, which is the overlay's parent too.
    overlay->setGeometry(fromRect.united(stepCard_->geometry()));
    overlay->start();
}

// Replaces the banner instead of adding to it; an empty message removes it and hides the slot.
void OnboardingPage::setPageError(const QString &message) {
    pageError_ = message;
    auto *l = errorSlot_->layout();
    clearLayout(l, ClearedWidgets::detached);
    if (!message.isEmpty()) {
        auto *banner = new ErrorBanner(message);
        banner->setObjectName(QStringLiteral("onboardingErrorBanner"));
        l->addWidget(banner);
    }
    errorSlot_->setVisible(!message.isEmpty());
}

// The map is the complete new set: a field without an entry has its error cleared, so an empty map
// clears them all. The branch section gets the same map through its parameters.
void OnboardingPage::setFieldErrors(QMap<QString, QString> errors) {
    fieldErrors_ = std::move(errors);
    for (auto it = fields_.constBegin(); it != fields_.constEnd(); ++it) {
        const auto found = fieldErrors_.constFind(it.key());
        it.value()->setErrorText(found == fieldErrors_.constEnd() ? std::nullopt : std::optional<QString>(*found));
    }
    applySectionParams();
}

// Starts from the section's present parameters, so the controllers, the key prefix and the
// location callback set in buildStep() are kept. Before the branch step is built there is nothing
// to update.
void OnboardingPage::applySectionParams() {
    if (!section_) return;
    BranchAddressLocationSection::Params p = section_->params();
    p.latitude = latitude_;
    p.longitude = longitude_;
    p.enabled = !submitting_;
    p.errors = fieldErrors_;
    section_->setParams(p);
}

// refresh() does not reach into the branch section, so that has to be enabled or disabled
// separately.
void OnboardingPage::setSubmitting(bool submitting) {
    submitting_ = submitting;
    refresh();
    applySectionParams();
}

// Brings the widgets in line with step_, types_ and submitting_. It changes none of the three, so
// call it after changing one of them.
void OnboardingPage::refresh() {
    title_->setText(QString::fromUtf8(kStepTitles[step_]));
    for (int i = 0; i < steps_.size(); ++i)
        steps_[i]->setVisible(i == step_);
    stepper_->setCurrentStep(step_);
    if (typeList_) {
        typeList_->setSelected(types_);
        typeList_->setInteractive(!submitting_);
    }
    // isHidden() tells whether the button itself was hidden, even while the page is not on screen;
    // isVisible() would be false then and set off a needless fade.
    if ((step_ > 0) != !previous_->isHidden()) showPrevious(step_ > 0);
    previous_->setEnabled(!submitting_ && step_ > 0);
    // The cast holds because the constructor makes primary_ a PrimaryButton; the member has the
    // base type.
    auto *primary = static_cast<PrimaryButton *>(primary_);
    const QString label =
        step_ < kStepCount - 1 ? QStringLiteral("ادامه") : QStringLiteral("تکمیل راه‌اندازی");
    if (primary->text() != label) primary->setLabel(label);
    primary_->setLoading(submitting_);
    signin_->setEnabled(!submitting_);
    for (AppTextField *f : std::as_const(fields_))
        f->setEnabled(!submitting_);
}

// The opacity effect is made at the first call and reused. Each call gets its own animation, which
// deletes itself when it stops. When fading out, the button is hidden after the animation and not
// before, or there would be nothing to see.
void OnboardingPage::showPrevious(bool shown) {
    // Fades in beside the main button when the user leaves the first step.
    auto *fade = qobject_cast<QGraphicsOpacityEffect *>(previous_->graphicsEffect());
    if (!fade) {
        fade = new QGraphicsOpacityEffect(previous_);
        previous_->setGraphicsEffect(fade);
    }
    auto *anim = new QVariantAnimation(previous_);
    anim->setDuration(300);
    anim->setStartValue(shown ? 0.0 : 1.0);
    anim->setEndValue(shown ? 1.0 : 0.0);
    connect(anim, &QVariantAnimation::valueChanged, fade, [fade](const QVariant &v) { fade->setOpacity(v.toReal()); });
    if (!shown)
        connect(anim, &QVariantAnimation::finished, previous_, [this] {
            if (step_ == 0) previous_->hide();
        });
    if (shown) previous_->show();
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

// The logo starts to fade after 15 pixels and is done at 115. At an offset of 65, t is 0.5, which
// gives an opacity of 0.65 and a scale of 0.97; from 115 on they stay at 0.3 and 0.94.
void OnboardingPage::onScroll(int offset) {
    const qreal t = std::clamp((offset - 15) / 100.0, 0.0, 1.0);
    if (auto *effect = qobject_cast<QGraphicsOpacityEffect *>(logo_->graphicsEffect()))
        effect->setOpacity(std::max(0.3, 1 - 0.7 * t));
    logo_->setScale(std::max(0.94, 1 - 0.06 * t));
}

// The page may be destroyed while a call is awaited, so self is tested before the page is touched
// again. After success the app moves on if the page still lives or the dashboard is already shown;
// if the user has gone elsewhere, they stay there.
QCoro::Task<void> OnboardingPage::submit() {
    QPointer<OnboardingPage> self(this);
    if (submitting_) co_return;
    const OnboardingPayload p = payload();
    if (p.firstName.isEmpty() || p.lastName.isEmpty()) {
        // The step is shown first and validated second, so the messages appear on fields the user
        // can see.
        setStep(0);
        validateStep(0);
        co_return;
    }
    if (types_.isEmpty()) {
        setPageError(kTypesRequired);
        setStep(1);
        co_return;
    }
    if (p.venueName.isEmpty()) {
        setStep(2);
        validateStep(2);
        co_return;
    }
    if (!validateStep(3)) co_return;
    // Both are checked before returning, so a user who picked neither sees two messages at once.
    if (p.province.isEmpty() || p.city.isEmpty()) {
        setPageError(QStringLiteral("لطفاً استان و شهر شعبه را انتخاب کنید."));
        QMap<QString, QString> errors;
        if (p.province.isEmpty())
            errors.insert(QStringLiteral("branch.province"), QStringLiteral("انتخاب استان الزامی است."));
        if (p.city.isEmpty()) errors.insert(QStringLiteral("branch.city"), QStringLiteral("انتخاب شهر الزامی است."));
        setFieldErrors(errors);
        co_return;
    }
    // Set before the first await, so a second click finds submitting_ true and is turned away.
    setSubmitting(true);
    setPageError({});
    setFieldErrors({});

    // Everything used after an await is held here, not in the page.
    AuthController &auth = ctx_.auth;
    AuthRepository &authRepository = ctx_.authRepository;
    OnboardingRepository &repository = ctx_.repository;
    ApiCacheService *cache = ctx_.apiCache;
    CacheInvalidationRegistry *invalidation = ctx_.invalidation;
    BranchesLookup *branches = ctx_.branches;
    // Fetched now, because the function that gives the router is stored in the page.
    Router *router = ctx_.router ? ctx_.router() : nullptr;
    std::optional<AppError> appError;
    std::optional<QString> otherError;
    try {
        const AuthSession current = auth.session().value_or(AuthSession{});
        const AuthSession answered = co_await repository.complete(p, current);
        Q_UNUSED(answered);
        AuthSession keep = co_await authRepository.me();
        // Read again after the two calls, since the tokens may have changed while they ran; the
        // session from the start is the fallback.
        const AuthSession now = auth.session().value_or(current);
        // The tokens and their expiry are filled in one by one where me() left them out. If it
        // answers with a user and no access token, the present token is kept instead of being
        // overwritten with nothing.
        if (!keep.accessToken) keep.accessToken = now.accessToken;
        if (!keep.refreshToken) keep.refreshToken = now.refreshToken;
        if (!keep.expiresAt) keep.expiresAt = now.expiresAt;
        if (!keep.refreshExpiresAt) keep.refreshExpiresAt = now.refreshExpiresAt;
        if (!keep.tokenType) keep.tokenType = now.tokenType;
        co_await auth.setSession(keep);
        // Venue and branch data stored earlier does not contain the new venue, so it is dropped
        // before the dashboard opens.
        if (cache) {
            cache->invalidateGroup(QStringLiteral("/v1/vendor/venues"));
            cache->invalidateGroup(QStringLiteral("/v1/vendor/branches"));
        }
        if (invalidation) AppCacheInvalidationWidgetRef(*invalidation).invalidateVenues();
        if (branches) branches->invalidate();
        // The guards may already have left "/onboarding" for the dashboard.
        if (router && (self || router->currentPath() == QStringLiteral("/dashboard")))
            router->go(QStringLiteral("/dashboard?show_onboarding_success=1"));
    } catch (const AppError &e) {
        appError = e;
    } catch (const std::exception &e) {
        otherError = QString::fromUtf8(e.what());
    }
    if (appError) {
        const AppError &e = *appError;
        common::json::Json context = common::json::Json::object();
        context["error_code"] = appErrorCodeName(e.code()).toStdString();
        context["status_code"] = e.statusCode() ? common::json::Json(*e.statusCode()) : common::json::Json();
        common::json::Json fields = common::json::Json::array();
        // The log gets the names of the rejected fields, not their messages.
        for (const QString &f : e.errors().fields())
            fields.push_back(f.toStdString());
        context["validation_fields"] = fields;
        context["venue_name"] = p.venueName.toStdString();
        context["branch_name"] = p.branchName.toStdString();
        context["province"] = p.province.toStdString();
        context["city"] = p.city.toStdString();
        ErrorLogOptions options;
        options.context = context;
        // Rejected input is logged as a warning, other failures as errors.
        options.level = e.code() == AppErrorCode::validation ? QStringLiteral("warning") : QStringLiteral("error");
        options.message = QStringLiteral("Vendor onboarding failed: ") + e.message();
        options.route = QStringLiteral("/onboarding");
        ErrorLogger::log(e, std::nullopt, options);
        // The log entry above is written even if the page is gone. The errors are set before
        // setStep(), so the picture of the entering card already contains them; if the step stays
        // the same they simply appear in place.
        if (self) {
            QMap<QString, QString> errors;
            for (const auto &[field, message] : e.errors().entries())
                errors.insert(field, message);
            setPageError(e.message());
            setFieldErrors(errors);
            setStep(stepForErrors(errors));
        }
    } else if (otherError) {
        // The raw text goes to the log, while the user sees a general message and stays on the
        // same step.
        common::json::Json context = common::json::Json::object();
        context["venue_name"] = p.venueName.toStdString();
        context["branch_name"] = p.branchName.toStdString();
        ErrorLogOptions options;
        options.context = context;
        options.message = QStringLiteral("Unexpected error during vendor onboarding: ") + *otherError;
        options.route = QStringLiteral("/onboarding");
        ErrorLogger::logText(*otherError, QStringLiteral("Exception"), std::nullopt, options);
        if (self) setPageError(QStringLiteral("خطایی رخ داد. لطفاً دوباره تلاش کنید."));
    }
    // Reached after success and failure alike. The early returns above come before
    // setSubmitting(true), so they have nothing to undo.
    if (self) setSubmitting(false);
}

} // namespace qiro::app
