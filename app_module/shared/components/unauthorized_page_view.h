#pragma once

#include <QWidget>

#include <functional>

namespace qiro::app {

class AppButton;

// What a page shows instead of its content when the user's role may not see
// it: a lock, the section's name and the way back to the dashboard.
class UnauthorizedPageView : public QWidget {
    Q_OBJECT
public:
    // `onDashboard` goes to "/dashboard".
    explicit UnauthorizedPageView(const QString &sectionName, std::function<void()> onDashboard = {},
                                  QWidget *parent = nullptr);

    // The way to the dashboard of a view whose page gave none: the running
    // app's router, installed by the app's root while it stands.
    static void setDefaultDashboard(const void *owner, std::function<void()> go);
    static void clearDefaultDashboard(const void *owner);

    static QString titleFor(const QString &sectionName);
    static QString message();
    AppButton *dashboardButton() const { return button_; }

private:
    AppButton *button_;
};

} // namespace qiro::app
