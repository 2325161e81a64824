#pragma once

#include "core/ui_presentation/router.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace qiro::app {

class AppButton;
class BranchVenueContext;
struct AppPageHeaderServices;

// A page whose feature is not built yet: its header with the way back, and
// a short note. `services` lets the back control ask the shell; with
// `branchSwitch` the header carries the venue and branch chip.
class PlaceholderWorkspacePage : public QWidget {
    Q_OBJECT
public:
    PlaceholderWorkspacePage(const QString &title, const QString &message,
                             const AppPageHeaderServices *services = nullptr,
                             std::optional<QString> location = std::nullopt, QWidget *parent = nullptr,
                             BranchVenueContext *branchSwitch = nullptr);
    QString title() const { return title_; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString title_;
};

// The page of an account that cannot be used: the reason and a sign-out.
class AccountStatusPage : public QWidget {
    Q_OBJECT
public:
    AccountStatusPage(const QString &title, const QString &message, std::function<void()> onSignout,
                      QWidget *parent = nullptr);
    AppButton *signoutButton() const { return signout_; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    AppButton *signout_ = nullptr;
};

// The page of a path that matches no route.
class NoRoutePage : public QWidget {
    Q_OBJECT
public:
    explicit NoRoutePage(const QString &path, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;
};

} // namespace qiro::app
