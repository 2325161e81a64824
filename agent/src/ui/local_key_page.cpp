/*
 * Shows the local pairing key in a masked, read-only field and lets the user reveal it, copy it or
 * have a new one made. activate() starts load(), and the confirmed rotate button starts rotate();
 * both await a registry command and pass the reply to setKey(), which keeps m_key, the field and
 * the copy button in step. Both coroutines test a QPointer after the await, since the page may be
 * gone by then.
 */
#include "ui/local_key_page.h"

#include "common/async/spawn.h"
#include "ui/page_support.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qiro::agent::ui {

LocalKeyPage::LocalKeyPage(CommandRegistry &registry, AgentStatusModel &model, QWidget *parent)
    : AgentPage(QStringLiteral("localKeyPage"), QStringLiteral("کلید محلی"),
                QStringLiteral(
                    "برنامهٔ قیرو روی رایانه‌های همین شبکه با این کلید به "
                    "عامل "
                    "چاپ "
                    "وصل "
                    "می‌شود. "
                    "آن "
                    "را "
                    "فقط "
                    "در برنامهٔ قیرو وارد کنید."),
                registry, model, parent) {
    auto *card = makeCard();
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(10);
    layout->addWidget(makeLabel(QStringLiteral("کلید فعلی"), QStringLiteral("fieldName")));
    auto *row = new QHBoxLayout;
    m_field = new QLineEdit;
    m_field->setObjectName(QStringLiteral("localKeyField"));
    m_field->setReadOnly(true);
    // The key starts out masked; the show button switches the echo mode, and loading another key
    // leaves that choice as it is.
    m_field->setEchoMode(QLineEdit::Password);
    m_field->setLayoutDirection(Qt::LeftToRight);
    m_field->setMinimumWidth(280); // the key scrolls in its field; the row fits the narrowest window
    row->addWidget(m_field, 1);
    m_show = makeButton(QStringLiteral("نمایش"), QString(), QStringLiteral("showKeyButton"));
    m_copy = makeButton(QStringLiteral("کپی"), QString(), QStringLiteral("copyKeyButton"));
    row->addWidget(m_show);
    row->addWidget(m_copy);
    layout->addLayout(row);
    auto *rotateRow = new QHBoxLayout;
    m_rotate =
        makeButton(QStringLiteral("ساخت کلید تازه"), QStringLiteral("danger"), QStringLiteral("rotateKeyButton"));
    rotateRow->addWidget(m_rotate);
    rotateRow->addWidget(
        makeLabel(QStringLiteral("کلید تازه فوراً جای کلید فعلی را می‌گیرد."),
                  QStringLiteral("caption")),
        1);
    layout->addLayout(rotateRow);
    body()->addWidget(card);
    m_confirm = new ConfirmStrip(QStringLiteral("rotateKeyConfirm"));
    body()->addWidget(m_confirm);
    m_feedback = new ActionFeedback(QStringLiteral("localKeyFeedback"));
    body()->addWidget(m_feedback);
    body()->addStretch(1);

    connect(m_show, &QPushButton::clicked, this, [this] {
        // The echo mode itself holds the shown or hidden state, so there is no separate flag to
        // keep in step with the button's text.
        const bool hidden = m_field->echoMode() == QLineEdit::Password;
        m_field->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
        m_show->setText(hidden ? QStringLiteral("پنهان") : QStringLiteral("نمایش"));
    });
    connect(m_copy, &QPushButton::clicked, this, [this] {
        // The copy button is enabled until setKey() first runs, so a click before the key is
        // loaded ends here. The text comes from m_key, so copying works while the field is masked.
        if (m_key.isEmpty()) return;
        QGuiApplication::clipboard()->setText(m_key);
        m_feedback->showSuccess(QStringLiteral("کلید کپی شد."));
    });
    // Asks first, because programs that hold the current key cannot send prints until they are
    // given the new one.
    connect(m_rotate, &QPushButton::clicked, this, [this] {
        m_confirm->ask(
            QStringLiteral(
                "با ساخت کلید تازه، برنامه‌هایی که کلید فعلی را دارند تا "
                "وارد "
                "کردن "
                "کلید "
                "تازه "
                "نمی‌توانند چاپ بفرستند. ادامه می‌دهید؟"),
            QStringLiteral("بله، کلید تازه بساز"),
            [this] { common::spawn(rotate(), QStringLiteral("agent window rotate key")); });
    });
}

void LocalKeyPage::activate() { common::spawn(load(), QStringLiteral("agent window local key")); }

// Both paths that change the key go through here. An empty key clears the field and disables
// copying.
void LocalKeyPage::setKey(const QString &key) {
    m_key = key;
    m_field->setText(key);
    m_copy->setEnabled(!key.isEmpty());
}

QCoro::Task<void> LocalKeyPage::load() {
    QPointer<LocalKeyPage> self(this);
    auto task = callCommand(m_registry, QStringLiteral("get_local_pairing_key"), Json::object(), m_feedback, QString(),
                            QStringLiteral("کلید محلی خوانده نشد."));
    std::optional<Json> key = co_await task;
    // A failed read leaves the key from an earlier load in place.
    if (!self || !key) co_return;
    // A reply that is not a string counts as no key and empties the field.
    setKey(key->is_string() ? QString::fromStdString(key->get<std::string>()) : QString());
}

QCoro::Task<void> LocalKeyPage::rotate() {
    QPointer<LocalKeyPage> self(this);
    // Off while the command runs, and on again before the result is tested, so a failed attempt
    // can be repeated.
    m_rotate->setEnabled(false);
    auto task = callCommand(m_registry, QStringLiteral("rotate_local_pairing_key"), Json::object(), m_feedback,
                            QStringLiteral("در حال ساخت کلید تازه…"), QStringLiteral("کلید تازه ساخته نشد."));
    std::optional<Json> key = co_await task;
    if (!self) co_return;
    m_rotate->setEnabled(true);
    // On failure the field keeps the key it had and no success text appears.
    if (!key) co_return;
    setKey(key->is_string() ? QString::fromStdString(key->get<std::string>()) : QString());
    m_feedback->showSuccess(QStringLiteral("کلید تازه ساخته شد. آن را در برنامهٔ قیرو هم وارد کنید."));
}

} // namespace qiro::agent::ui
