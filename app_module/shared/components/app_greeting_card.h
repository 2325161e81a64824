#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace qiro::app {

class AppButton;
class AppCard;
class AppTextField;
class QiroBottomSheet;
class ThemedLabel;

// The signed-in user as the greeting shows it.
struct GreetingUser {
    QString firstName;
    QString lastName;
    QString avatarUrl;
};

// What the greeting reads of the session and connectivity, and how it saves
// a name. The auth and connectivity features implement it; changed() fires
// when the user or the connection state moves.
class GreetingCardContext : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual std::optional<GreetingUser> currentUser() const = 0;
    virtual bool isOffline() const = 0;
    // Saves the names through the cloud and updates the current user; throws
    // the cloud's error on failure.
    virtual QCoro::Task<void> updateProfile(QString firstName, QString lastName) = 0;

signals:
    void changed();
};

// In-memory context for previews and tests: a save fails with `failWith`
// when set, and otherwise stores the names; with `holdSaves` each save waits
// until release() is called.
class StubGreetingCardContext : public GreetingCardContext {
    Q_OBJECT
public:
    using GreetingCardContext::GreetingCardContext;
    std::optional<GreetingUser> user;
    bool offline = false;
    std::optional<QString> failWith;
    bool holdSaves = false;
    QList<QPair<QString, QString>> saves;

    std::optional<GreetingUser> currentUser() const override { return user; }
    bool isOffline() const override { return offline; }
    QCoro::Task<void> updateProfile(QString firstName, QString lastName) override;
    void setOffline(bool v) {
        offline = v;
        emit changed();
    }
    void release() { emit released(); }

signals:
    void released();
};

// The small card at the top of the dashboard: greets the user by name and
// tells whether the system is online; without a name it offers to enter one.
class AppGreetingCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidthWide = 560;

    explicit AppGreetingCard(GreetingCardContext &context, QWidget *parent = nullptr);

    // The name to greet with, or none for the name-missing form.
    static std::optional<QString> displayName(const QString &firstName, const QString &lastName);

    bool showsNameMissing() const { return nameMissing_; }
    QString greetingText() const;
    AppCard *card() const { return card_; }
    AppButton *enterNameButton() const; // none in the greeting form

    // Opens the name sheet; completes when it has closed.
    QCoro::Task<void> showNameEntryBottomSheet();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void showEvent(QShowEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    void rebuild();
    void applyColors();
    void placeCard();
    int cardWidthFor(int available) const;

    GreetingCardContext &ctx_;
    AppCard *card_ = nullptr;
    QWidget *content_ = nullptr;
    QPointer<AppButton> enterName_;
    QPointer<ThemedLabel> greeting_;
    bool nameMissing_ = false;
};

// The state of one opening of the name sheet: two fields, a saving flag and
// an error text. It lives as a child of the sheet it fills.
class AppGreetingNameSheet : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kErrorPrefix = "خطایی در ثبت اطلاعات رخ داد: ";

    // Builds the sheet (title, fields, buttons) for `context`'s current user.
    static QiroBottomSheet *build(GreetingCardContext &context);
    static AppGreetingNameSheet *of(QWidget *sheet);

    AppTextField *firstNameField() const { return first_; }
    AppTextField *lastNameField() const { return last_; }
    AppButton *saveButton() const { return save_; }
    AppButton *cancelButton() const { return cancel_; }
    bool isSaving() const { return saving_; }
    std::optional<QString> errorText() const { return error_; }

    // The save button's action.
    QCoro::Task<void> submit();

private:
    explicit AppGreetingNameSheet(GreetingCardContext &context);
    void refresh();

    GreetingCardContext &ctx_;
    QPointer<QiroBottomSheet> sheet_;
    QWidget *body_ = nullptr;
    QWidget *footer_ = nullptr;
    AppTextField *first_ = nullptr;
    AppTextField *last_ = nullptr;
    AppButton *save_ = nullptr;
    AppButton *cancel_ = nullptr;
    QWidget *errorBox_ = nullptr;
    ThemedLabel *errorLabel_ = nullptr;
    bool saving_ = false;
    std::optional<QString> error_;
};

} // namespace qiro::app
