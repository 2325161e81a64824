#pragma once

#include "core/ui_presentation/router.h"

#include <QWidget>

#include <functional>

namespace qiro::app {

class AppButton;

// A page whose feature is not built yet: its title and a short note.
class PlaceholderWorkspacePage : public QWidget {
    Q_OBJECT
public:
    PlaceholderWorkspacePage(const QString &title, const QString &message, QWidget *parent = nullptr);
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
