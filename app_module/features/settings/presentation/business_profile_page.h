#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QWidget>

#include <memory>
#include <optional>

namespace qiro::app {
class AppButton;
class AppServices;
class AppTextField;
class ThemedLabel;
struct Venue;
template <class T>
class AsyncState;
class AppScrollablePageScaffold;
struct AppPageHeaderServices;
} // namespace qiro::app

namespace qiro::app::settings {

// "/settings/business-profile": who the business is, its legal name and tax
// id (editable with the manage right), its venues, and the doors to staff,
// activity history and the venues' domains and gateways.
class BusinessProfilePage : public QWidget {
    Q_OBJECT
public:
    // `venues` may be null (no venues section rows).
    BusinessProfilePage(AppServices &app, AsyncState<QList<Venue>> *venues,
                        const AppPageHeaderServices *header = nullptr, QWidget *parent = nullptr);
    ~BusinessProfilePage() override;

    bool isFormDirty() const;
    bool isSaving() const { return saving_; }
    QCoro::Task<void> save();

protected:
    void showEvent(QShowEvent *) override;

private:
    void rebuild();
    void refreshControls();
    void showFieldErrors();
    void open(const QString &path);
    QWidget *buildVenues(QWidget *parent);

    AppServices &app_;
    AsyncState<QList<Venue>> *venues_;
    QString savedCompanyName_;
    QString savedTaxId_;
    QString companyName_;
    QString taxId_;
    bool saving_ = false;
    QMap<QString, QString> fieldErrors_;
    AppScrollablePageScaffold *scaffold_ = nullptr;
    QWidget *content_ = nullptr;
    QWidget *body_ = nullptr;
    AppTextField *companyField_ = nullptr;
    AppTextField *taxField_ = nullptr;
    AppButton *saveButton_ = nullptr;
    ThemedLabel *nameLabel_ = nullptr;
    bool viewed_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace qiro::app::settings
