#pragma once

#include "features/onboarding/domain/onboarding_payload.h"
#include "features/venues/domain/venue_type.h"
#include "shared/components/branch_address_location_section.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;

namespace qiro::app {

class AnimatedHorizontalStepper;
class ApiCacheService;
class AppButton;
class AppLogo;
class AppTextController;
class AppTextField;
class AuthController;
class AuthRepository;
class BranchAddressLocationSection;
class BranchesLookup;
class CacheInvalidationRegistry;
class IranLocationsService;
class OnboardingRepository;
class Router;
class VenueTypeSelectionList;

// What the onboarding uses of the app's services.
struct OnboardingPageContext {
    OnboardingRepository &repository;
    AuthRepository &authRepository;
    AuthController &auth;
    ApiCacheService *apiCache = nullptr;
    CacheInvalidationRegistry *invalidation = nullptr;
    BranchesLookup *branches = nullptr;
    std::function<Router *()> router;
    // Provinces, geocoder and map picker of the branch section; none: the
    // built-in provinces, no address lookup.
    std::function<BranchAddressLocationServices(QObject *owner)> locationServices;
};

// "/onboarding": the four steps a new vendor goes through (the owner's name,
// the kinds of business, the venue, the first branch), sent in one request.
class OnboardingPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kStepCount = 4;

    explicit OnboardingPage(OnboardingPageContext context, QWidget *parent = nullptr);
    ~OnboardingPage() override;

    // The step that shows the first of the cloud's field errors.
    static int stepForErrors(const QMap<QString, QString> &errors);
    // Trimmed text: required and length rule of the wizard's fields.
    static std::optional<QString> checkText(const QString &text, bool required, int limit);

    int currentStep() const { return step_; }
    bool isSubmitting() const { return submitting_; }
    QString pageError() const { return pageError_; }
    const QMap<QString, QString> &fieldErrors() const { return fieldErrors_; }
    const QList<VenueType> &selectedTypes() const { return types_; }
    std::optional<double> latitude() const { return latitude_; }

    // Fields by their key ("profile.first_name", "venue.name", ...).
    AppTextField *field(const QString &key) const;
    AppTextController *controller(const QString &key) const;
    VenueTypeSelectionList *typeList() const { return typeList_; }
    BranchAddressLocationSection *branchSection() const { return section_; }
    AnimatedHorizontalStepper *stepper() const { return stepper_; }
    AppButton *primaryButton() const { return primary_; }
    AppButton *previousButton() const { return previous_; }
    AppButton *signinButton() const { return signin_; }
    QScrollArea *scrollArea() const { return scroll_; }
    // The position the map picker chose.
    void setPickedLocation(double latitude, double longitude);
    // The payload the present texts give (trimmed).
    OnboardingPayload payload() const;

    void nextStep();
    void previousStep();
    QCoro::Task<void> submit();

private:
    QWidget *buildStep(int step);
    AppTextField *makeField(const QString &key, const QString &label, const QString &hint, bool required, int limit,
                            int lines);
    bool validateStep(int step);
    void setStep(int step);
    void setPageError(const QString &message);
    void setFieldErrors(QMap<QString, QString> errors);
    void setSubmitting(bool submitting);
    void refresh();
    void applySectionParams();
    void onScroll(int offset);
    void showPrevious(bool shown);

    OnboardingPageContext ctx_;
    int step_ = 0;
    int previousStep_ = 0;
    bool submitting_ = false;
    QString pageError_;
    QMap<QString, QString> fieldErrors_;
    QList<VenueType> types_{VenueType::restaurant};
    std::optional<double> latitude_;
    std::optional<double> longitude_;
    QMap<QString, AppTextController *> controllers_;
    QMap<QString, AppTextField *> fields_;
    AppTextController *address_ = nullptr;
    AppTextController *province_ = nullptr;
    AppTextController *city_ = nullptr;
    AppTextController *branchPhone_ = nullptr;

    QWidget *header_ = nullptr;
    AppLogo *logo_ = nullptr;
    QScrollArea *scroll_ = nullptr;
    AnimatedHorizontalStepper *stepper_ = nullptr;
    QWidget *stepCard_ = nullptr;
    QLabel *title_ = nullptr;
    QWidget *errorSlot_ = nullptr;
    QList<QWidget *> steps_;
    VenueTypeSelectionList *typeList_ = nullptr;
    BranchAddressLocationSection *section_ = nullptr;
    AppButton *previous_ = nullptr;
    AppButton *primary_ = nullptr;
    AppButton *signin_ = nullptr;
};

} // namespace qiro::app
