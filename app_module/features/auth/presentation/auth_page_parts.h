#pragma once

#include "features/auth/presentation/auth_page_context.h"
#include "shared/components/auth_page_frame.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace qiro::app {

class AppTextField;
class Router;
class ThemeController;

// Pieces every sign-in and password page uses alike.
namespace authpage {

// The required rule of the sign-in and password pages.
std::optional<QString> required(const QString &text);
// The frame's theme toggle over the app's theme controller.
AuthThemeControl themeControl(ThemeController &theme);
// The router of the page's context, or null (previews).
Router *router(const AuthPageContext &context);
// Fills the page with the scaffold colour behind the frame.
void paintScaffold(QWidget *page);
// `path`, with "?phone_number=<phone>" when there is a number.
QString withPhone(const QString &path, const QString &phone);
// The frame of a password page: back button always shown, theme toggle.
AuthPageFrame::Params frameParams(const AuthPageContext &context, const QString &title, const QString &subtitle,
                                  QWidget *form);
// Back pops the router's stack, else goes to what `fallback` answers then.
void backTo(AuthPageFrame *frame, const AuthPageContext &context, std::function<QString()> fallback);
// Hides the password field's text and puts an eye button at its end that
// shows and hides it again (crossed out while hidden); the button is named
// after the field with "Visibility".
void addVisibilityToggle(AppTextField *field);

} // namespace authpage

// The place of a page's error banner: empty and hidden without a message.
class AuthErrorSlot : public QWidget {
    Q_OBJECT
public:
    // `bannerName` is the banner's object name (tests find it by that).
    explicit AuthErrorSlot(QString bannerName, QWidget *parent = nullptr);
    void setMessage(const QString &message);
    const QString &message() const { return message_; }

private:
    QString bannerName_;
    QString message_;
};

} // namespace qiro::app
