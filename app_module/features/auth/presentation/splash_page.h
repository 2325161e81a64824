#pragma once

#include "features/auth/presentation/auth_page_context.h"

#include <QWidget>

class QLabel;

namespace qiro::app {

class AppLogo;

// The page of "/": the brand logo while the app warms up, then the splash is
// marked completed (after the 1500 ms intro, at the latest after 2500 ms);
// the route guards then move the user on.
class SplashPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kIntroMs = 1500;
    static constexpr int kSafetyMs = 2500;

    explicit SplashPage(AuthPageContext context, QWidget *parent = nullptr);
    ~SplashPage() override;

    // "نسخه " and the version in Persian digits.
    static QString versionLabel(const QString &version);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    AuthPageContext ctx_;
    AppLogo *logo_ = nullptr;
    QLabel *version_ = nullptr;
};

} // namespace qiro::app
