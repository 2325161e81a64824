/*
 * Lays out the branch form's location fields and keeps them in step with text controllers the form
 * owns. State comes in through setParams(); the province and city selects are rebuilt from the
 * controllers' text whenever that text or the location data changes. A tap on the location field
 * runs pick(), which awaits the map picker, reports the point to the form and then awaits a
 * reverse lookup that writes matched names into the controllers. The section can be destroyed
 * while either coroutine is suspended, so both hold a QPointer to it and test it before touching
 * members again.
 */
#include "shared/components/branch_address_location_section.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "common/async/spawn.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/components/app_text_field.h"
#include "shared/components/search_select.h"
#include "shared/widgets/themed_label.h"

namespace qiro::app {

namespace {

// A spacer as a real widget, so that a caller can keep the pointer and hide the space, which plain
// layout spacing does not allow.
QWidget *gap(int h, QWidget *parent) {
    auto *w = new QWidget(parent);
    w->setFixedHeight(h);
    return w;
}

// A 14 px progress ring (stroke 2) in the primary colour.
class SmallSpinner : public QWidget {
public:
    explicit SmallSpinner(QWidget *parent) : QWidget(parent) {
        setFixedSize(14, 14);
        anim_ = new QVariantAnimation(this);
        anim_->setStartValue(0.0);
        anim_->setEndValue(360.0);
        anim_->setDuration(900);
        // A loop count of -1 repeats until stop() is called.
        anim_->setLoopCount(-1);
        connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            angle_ = v.toReal();
            update();
        });
    }

protected:
    // The animation runs only between show and hide, so a hidden ring causes no timer work or
    // repaints.
    void showEvent(QShowEvent *) override { anim_->start(); }
    void hideEvent(QHideEvent *) override { anim_->stop(); }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(AppTheme::of(this).colors.primary, 2);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        // drawArc counts in sixteenths of a degree, counter-clockwise, so the minus sign makes the
        // ring turn clockwise. At angle_ 90 the arc starts at -1440 and spans 4320, three quarters
        // of the circle. The rectangle is inset by 1, half the stroke, so the line is not cut at
        // the widget's edge.
        p.drawArc(QRectF(1, 1, 12, 12), int(-angle_ * 16), 270 * 16);
    }

private:
    QVariantAnimation *anim_;
    qreal angle_ = 0;
};

// Installs or removes a select's change handler only when that changes: the
// form may rebuild us from inside the handler, which must not be replaced
// while it runs. Handlers read the current params when called.
void setSelectHandler(AppSelectInputField *f, bool active, std::function<void(const std::optional<QString> &)> h) {
    // The property does not exist before the first call, so its value is invalid and that call
    // installs or clears the handler whatever active is.
    const QVariant current = f->property("qiroHandlerActive");
    if (current.isValid() && current.toBool() == active) return;
    f->setProperty("qiroHandlerActive", active);
    // An empty function takes the handler's place while the select is inactive, and h is dropped.
    f->setOnChanged(active ? std::move(h) : std::function<void(const std::optional<QString> &)>());
}

// A missing controller reads as empty text, so callers need no null check of their own.
QString trimmedOr(const AppTextController *c) { return c ? c->text().trimmed() : QString(); }

} // namespace

BranchAddressLocationSection::BranchAddressLocationSection(Params params, BranchAddressLocationServices services,
                                                           QWidget *parent)
    : QWidget(parent), p_(std::move(params)), services_(std::move(services)) {
    setObjectName(QStringLiteral("branch_address_location_section"));
    // A picker passed in by the caller wins; the default is built from the services given here,
    // once, and setParams() does not change it.
    if (!services_.picker)
        services_.picker =
            BranchLocationPickerSheet::picker(services_.tiles, services_.geocoder, services_.deviceLocation);

    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);

    location_ = new AppLocationPickerField(services_.tiles.urlTemplates, this);
    // The slot cannot await, so spawn() runs the coroutine on its own; the text names it.
    connect(location_, &AppLocationPickerField::tapped, this,
            [this] { common::spawn(pick(), QStringLiteral("BranchAddressLocationSection: pick")); });
    connect(location_, &AppLocationPickerField::cleared, this, [this] {
        if (!p_.enabled) return;
        shown_.reset();
        location_->setPoint(shown_);
    });
    l->addWidget(location_);

    // Kept as a member because it is shown and hidden together with the progress row; otherwise 8
    // px of empty space would stay behind.
    progressGap_ = gap(8, this);
    l->addWidget(progressGap_);
    progress_ = new QWidget(this);
    progress_->setObjectName(QStringLiteral("branch_address_lookup_progress"));
    auto *pr = new QHBoxLayout(progress_);
    pr->setContentsMargins(0, 0, 0, 0);
    pr->setSpacing(AppSpacing::sm);
    pr->addWidget(new SmallSpinner(progress_));
    QFont f = AppTheme::of(this).text.labelSmall.font;
    f.setWeight(AppTypography::qtWeight(600));
    pr->addWidget(
        new ThemedLabel(QStringLiteral("در حال دریافت خودکار آدرس و استان/شهر..."), f, roles::primary, progress_), 1);
    l->addWidget(progress_);
    progressGap_->hide();
    progress_->hide();

    l->addWidget(gap(16, this));
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(AppSpacing::sm);
    province_ = new AppSelectInputField(this);
    province_->setObjectName(QStringLiteral("branch_province_select"));
    province_->setLabel(QStringLiteral("استان"));
    province_->setPlaceholder(QStringLiteral("انتخاب استان"));
    province_->setTitle(QStringLiteral("انتخاب استان"));
    province_->setSearchHint(QStringLiteral("جستجوی استان..."));
    province_->setShowSearch(true);
    city_ = new AppSelectInputField(this);
    city_->setObjectName(QStringLiteral("branch_city_select"));
    city_->setLabel(QStringLiteral("شهر"));
    city_->setTitle(QStringLiteral("انتخاب شهر"));
    city_->setSearchHint(QStringLiteral("جستجوی شهر..."));
    city_->setShowSearch(true);
    row->addWidget(province_, 1, Qt::AlignTop);
    row->addWidget(city_, 1, Qt::AlignTop);
    l->addLayout(row);

    l->addWidget(gap(16, this));
    address_ = new AppTextField(p_.addressController, this);
    address_->setObjectName(QStringLiteral("branch_address_field"));
    address_->setLabel(QStringLiteral("آدرس کامل"));
    address_->setHint(QStringLiteral("خیابان، کوچه، پلاک، واحد..."));
    address_->setMaxLines(2);
    // The text is trimmed first, so an address made of blanks alone is rejected too.
    address_->setValidator([](const QString &text) -> std::optional<QString> {
        if (text.trimmed().isEmpty()) return QStringLiteral("وارد کردن آدرس الزامی است.");
        return std::nullopt;
    });
    l->addWidget(address_);

    l->addWidget(gap(16, this));
    phone_ = new AppTextField(p_.phoneController, this);
    phone_->setObjectName(QStringLiteral("branch_phone_field"));
    phone_->setLabel(QStringLiteral("شماره تماس شعبه"));
    phone_->setHint(QStringLiteral("۰۲۱xxxxxxxx"));
    phone_->setKeyboardType(AppKeyboardType::phone);
    phone_->setMaxLines(1);
    l->addWidget(phone_);

    if (services_.locations) {
        // Connected before ensureLoaded(), so a change signalled during that call is not missed.
        connect(services_.locations, &StateBase::changed, this, [this] { refreshSelects(); });
        services_.locations->ensureLoaded();
    }
    connectControllers();
    // Comes last because it writes to every field created above.
    applyParams(true);
}

// Drops the connections to the former controllers before making new ones, so an old controller can
// no longer refresh the selects. Only province and city are watched, being the two texts
// refreshSelects() reads; the address and phone fields are given their controllers directly.
void BranchAddressLocationSection::connectControllers() {
    for (const auto &c : controllerConns_)
        disconnect(c);
    controllerConns_.clear();
    for (AppTextController *c : {p_.provinceController, p_.cityController}) {
        if (c) controllerConns_.append(connect(c, &AppTextController::textChanged, this, [this] { refreshSelects(); }));
    }
}

void BranchAddressLocationSection::setParams(Params params) {
    // Compared before the move below, which overwrites the old pointers.
    const bool controllersChanged =
        params.provinceController != p_.provinceController || params.cityController != p_.cityController;
    p_ = std::move(params);
    if (controllersChanged) connectControllers();
    // A null address or phone controller leaves the field with the one it already has.
    if (address_->controller() != p_.addressController && p_.addressController)
        address_->setController(p_.addressController);
    if (phone_->controller() != p_.phoneController && p_.phoneController) phone_->setController(p_.phoneController);
    applyParams(false);
}

// With the prefix "branch." and the key "city", an entry for "branch.city" hides one for "city".
// An entry that is present but empty still counts as found, and nullopt means that neither key
// exists.
std::optional<QString> BranchAddressLocationSection::errorFor(const QString &key) const {
    const auto prefixed = p_.errors.constFind(p_.errorKeyPrefix + key);
    if (prefixed != p_.errors.constEnd()) return *prefixed;
    const auto plain = p_.errors.constFind(key);
    if (plain != p_.errors.constEnd()) return *plain;
    return std::nullopt;
}

void BranchAddressLocationSection::applyParams(bool first) {
    // The shown point follows the form whenever it passes both coordinates
    // and they differ; missing coordinates leave it alone.
    if (p_.latitude && p_.longitude) {
        const GeoPoint given{*p_.latitude, *p_.longitude};
        if (first || !shown_ || *shown_ != given) shown_ = given;
    }
    location_->setPoint(shown_);
    location_->setEnabledField(p_.enabled);

    address_->setErrorText(errorFor(QStringLiteral("address")));
    address_->setEnabled(p_.enabled);
    address_->setContentPadding(p_.contentPadding);
    phone_->setErrorText(errorFor(QStringLiteral("phone_number")));
    phone_->setEnabled(p_.enabled);
    phone_->setContentPadding(p_.contentPadding);
    province_->setErrorText(errorFor(QStringLiteral("province")));
    city_->setErrorText(errorFor(QStringLiteral("city")));
    refreshSelects();
}

// Rebuilds both selects from the controllers and the location data. The controllers hold the
// truth, so this can run at any time and any number of times; it runs on text changes, on state
// changes of the data and at the end of applyParams().
void BranchAddressLocationSection::refreshSelects() {
    // Two levels can be null: the pointer, when the data is not in its loaded state, and the
    // shared pointer it points to. Both are tested before use, and the lists stay empty until the
    // data is there.
    const std::shared_ptr<const IranLocationsService> *svc =
        services_.locations && services_.locations->state().isData() ? services_.locations->valueOrNull() : nullptr;
    const QString province = trimmedOr(p_.provinceController);
    const QString city = trimmedOr(p_.cityController);

    QList<SearchSelectItem> provinces;
    if (svc && *svc) {
        for (const QString &name : (*svc)->getProvinceNames()) {
            SearchSelectItem item;
            item.value = item.label = name;
            provinces.append(item);
        }
    }
    province_->setItems(provinces);
    // The value is set even when the list is still empty, so a province already in the form is
    // passed on before the data arrives.
    province_->setValue(province.isEmpty() ? std::nullopt : std::optional<QString>(province));
    province_->setEnabled(p_.enabled);
    setSelectHandler(province_, p_.enabled, [this](const std::optional<QString> &v) {
        if (p_.provinceController) p_.provinceController->setText(v.value_or(QString()));
        // A city belongs to its province, so choosing a province, or clearing it, empties the city
        // as well. This happens only for a choice made in the select, not when other code writes
        // the province controller.
        if (p_.cityController) p_.cityController->clear();
    });

    QList<SearchSelectItem> cities;
    if (svc && *svc && !province.isEmpty()) {
        for (const QString &name : (*svc)->getCityNamesForProvince(province)) {
            SearchSelectItem item;
            item.value = item.label = name;
            cities.append(item);
        }
    }
    city_->setItems(cities);
    city_->setPlaceholder(province.isEmpty() ? QStringLiteral("ابتدا استان") : QStringLiteral("انتخاب شهر"));
    city_->setValue(city.isEmpty() ? std::nullopt : std::optional<QString>(city));
    // Without a province there are no cities to offer, so the city select is disabled and, through
    // the same flag, loses its handler.
    const bool cityEnabled = p_.enabled && !province.isEmpty();
    city_->setEnabled(cityEnabled);
    setSelectHandler(city_, cityEnabled, [this](const std::optional<QString> &v) {
        if (p_.cityController) p_.cityController->setText(v.value_or(QString()));
    });
}

void BranchAddressLocationSection::setLookingUp(bool on) {
    lookingUp_ = on;
    progressGap_->setVisible(on);
    progress_->setVisible(on);
}

QCoro::Task<void> BranchAddressLocationSection::pick() {
    if (!p_.enabled) co_return;
    QPointer<BranchAddressLocationSection> self(this);
    // The picker opens at the point on show, else at the form's coordinates if both are set, else
    // with no point.
    std::optional<GeoPoint> start = shown_;
    if (!start && p_.latitude && p_.longitude) start = GeoPoint{*p_.latitude, *p_.longitude};
    // The copy lives in the coroutine's frame, so the callable and its captures survive even if
    // the section is destroyed while the picker is open.
    const BranchLocationPicker picker = services_.picker;
    const std::optional<GeoPoint> picked = co_await picker(this, start);
    // No point means the picker ended without a choice; the shown point and the form then stay as
    // they were.
    if (!self || !picked) co_return;
    shown_ = picked;
    location_->setPoint(shown_);
    // Copied because the form may call setParams() from inside the callback, replacing p_ and the
    // function being run. The callback may also delete the section, hence the second check of
    // self.
    const auto onLocationChanged = p_.onLocationChanged;
    if (onLocationChanged) onLocationChanged(picked->latitude, picked->longitude);
    if (!self) co_return;
    co_await performReverseGeocode(*picked);
}

// Turns a point into province, city and address text. Without the location data or a geocoder it
// returns before the progress row appears, and lookupFinished() is not emitted.
QCoro::Task<void> BranchAddressLocationSection::performReverseGeocode(GeoPoint point) {
    if (!p_.enabled || !services_.locations || !services_.geocoder) co_return;
    QPointer<BranchAddressLocationSection> self(this);
    IranLocationsProvider *locations = services_.locations;
    GavrelGeocodingService *geocoder = services_.geocoder;
    setLookingUp(true);
    try {
        // The names must be loaded before the answer can be matched against them, so this waits
        // for the data first.
        const std::shared_ptr<const IranLocationsService> svc = co_await locations->future();
        if (!self) co_return;
        const std::optional<ReverseGeocodeResult> answer =
            co_await geocoder->reverseGeocode(point.latitude, point.longitude);
        if (self && answer && svc) {
            if (answer->province && !answer->province->trimmed().isEmpty() && p_.provinceController) {
                // The geocoder's spelling is replaced by the matching name from the list, so that
                // the select's value equals one of its items. Without a match the controller keeps
                // its text.
                const auto match = svc->findMatchingProvince(answer->province);
                if (match && !match->isEmpty()) p_.provinceController->setText(*match);
            }
            if (answer->city && !answer->city->trimmed().isEmpty() && p_.cityController) {
                // Matched against the province controller, which the step above may just have
                // updated, so province has to be handled before city.
                const auto match = svc->findMatchingCity(trimmedOr(p_.provinceController), answer->city);
                if (match && !match->isEmpty()) p_.cityController->setText(*match);
            }
            if (answer->address && !answer->address->trimmed().isEmpty() && p_.addressController)
                p_.addressController->setText(answer->address->trimmed());
        }
    } catch (const std::exception &e) {
        // The user fills the fields by hand; nothing to show.
        qDebug().noquote() << "BranchAddressLocationSection: reverse lookup failed:" << e.what();
    } catch (...) {
        qDebug().noquote() << "BranchAddressLocationSection: reverse lookup failed";
    }
    // Both the normal path and the caught failures arrive here, so the progress row is taken down
    // after an error too. The section may have gone during the awaits.
    if (!self) co_return;
    setLookingUp(false);
    // Emitted after the flag is cleared, so a listener already sees isLookingUp() as false.
    emit lookupFinished();
}

} // namespace qiro::app
