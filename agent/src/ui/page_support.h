#pragma once

// Small building blocks the agent window's pages share: the feedback line next
// to an action, the inline confirmation, pictures from the commands, Persian
// numbers and dates, and the one way pages call a command.

#include "commands/command_registry.h"
#include "common/json/json.h"

#include <QComboBox>
#include <QCoro/QCoroTask>
#include <QFrame>
#include <QImage>
#include <QPointer>
#include <QString>

#include <algorithm>
#include <functional>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;

namespace qiro::agent::ui {

using common::json::Json;

// A line under an action: progress while it runs, then its outcome.
class ActionFeedback : public QFrame {
    Q_OBJECT
public:
    explicit ActionFeedback(const QString &objectName, QWidget *parent = nullptr);

    void showBusy(const QString &text);
    void showError(const QString &text, const QString &detail = {});
    void showSuccess(const QString &text);
    void showInfo(const QString &text);
    void clear();

    QString kind() const { return m_kind; } // "", "busy", "error", "success", "info"
    QString text() const;
    QString detail() const;

private:
    void setKind(const QString &kind);
    QString m_kind;
    QProgressBar *m_progress = nullptr;
    QLabel *m_text = nullptr;
    QLabel *m_detail = nullptr;
};

// An inline question before a destructive action; no nested event loop.
class ConfirmStrip : public QFrame {
    Q_OBJECT
public:
    explicit ConfirmStrip(const QString &objectName, QWidget *parent = nullptr);
    void ask(const QString &message, const QString &confirmText, std::function<void()> onConfirm);
    void dismiss();
    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *cancelButton() const { return m_cancel; }

private:
    QLabel *m_message = nullptr;
    QPushButton *m_confirm = nullptr;
    QPushButton *m_cancel = nullptr;
    std::function<void()> m_onConfirm;
};

// A combo box whose current text sits at the start of a right-to-left
// window; the styled combo box draws it at the left whatever the direction.
class FormComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit FormComboBox(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A receipt picture, shown at its own size inside a scroll area.
class PreviewImage : public QWidget {
    Q_OBJECT
public:
    explicit PreviewImage(const QString &objectName, QWidget *parent = nullptr);
    void setImage(const QImage &image);
    void setPlaceholder(const QString &text);
    QImage image() const { return m_image; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void render();
    QScrollArea *m_scroll = nullptr;
    QLabel *m_label = nullptr;
    QImage m_image;
    qint64 m_shownKey = 0; // the image the label shows
};

// Calls a command for a page: the feedback shows progress while it runs and,
// when it fails, the Persian failure text with the command's own text as
// detail. Answers the result, or nothing when it failed.
QCoro::Task<std::optional<Json>> callCommand(CommandRegistry &registry, QString name, Json args,
                                             QPointer<ActionFeedback> feedback, QString busyText, QString failureText);

// The Persian reason for a known command error text, or empty.
QString knownErrorReason(const QString &error);
// The failure line: the action's text, and the reason when one is known.
QString failureLine(const QString &failureText, const QString &error);

QImage imageFromDataUrl(const QString &dataUrl);
QImage imageFromSvg(const QByteArray &svg, int side);
// The QR code of a text drawn here, for when a command sends no picture.
QImage qrImage(const QString &text, int side);

QString faNumber(qint64 value);
QString faDateTime(const QString &rfc3339);
QString faBytes(quint64 bytes);
QString faDuration(quint64 seconds);

QLabel *makeLabel(const QString &text, const QString &role = {}, QWidget *parent = nullptr);
QPushButton *makeButton(const QString &text, const QString &variant, const QString &objectName,
                        QWidget *parent = nullptr);
QFrame *makeCard(QWidget *parent = nullptr);
// Addresses, ids and paths read left to right but sit at the start (right)
// of their place in the right-to-left window.
void setLeftToRight(QLabel *label);

} // namespace qiro::agent::ui
