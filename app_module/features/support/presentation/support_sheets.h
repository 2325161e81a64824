#pragma once

// The support desk's sheets, shown over the support page: a new ticket (its
// department, subject, branch, message, urgency and up to three pictures),
// one ticket's conversation with its reply dock, the ticket's information,
// and the question before a ticket is closed.

#include "features/support/state/support_state.h"
#include "shared/widgets/sheet_layer.h"

#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <memory>

class QLineEdit;
class QPlainTextEdit;
class QScrollArea;
class QVBoxLayout;
class QHBoxLayout;
class QLabel;

namespace qiro::common {
class Timer;
}

namespace qiro::app {
class AppServices;
class AppButton;
class AppSelectInputField;
} // namespace qiro::app

namespace qiro::app::support {

class SupportSheetHost;

struct SupportSheetDeps {
    SupportState &state;
    AppServices &app;
    SupportSheetHost &host;
};

// Where the sheets stand: layers over the page, the newest on top. The
// sheets share the layer sheets' header (a title over a subtitle).
class SupportSheetHost {
public:
    virtual ~SupportSheetHost() = default;
    virtual void presentSheet(QWidget *sheet) = 0;
    // Closes `sheet` and every sheet above it.
    virtual void closeSheet(QWidget *sheet) = 0;
};

// The picked pictures of a sheet, uploaded as they are picked.
class AttachmentPicker : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxImages = 3;
    static constexpr qint64 kMaxBytes = 5242880;
    AttachmentPicker(AppServices &app, QString entityId, bool compact, QWidget *parent);

    const QList<Json> &pending() const { return pending_; }
    bool isUploading() const { return uploading_; }
    void clear();
    QList<Json> payloads() const;
    QCoro::Task<void> pickAndUpload();

signals:
    void changed();

private:
    void rebuild();

    AppServices &app_;
    QString entityId_;
    bool compact_;
    QList<Json> pending_;
    bool uploading_ = false;
    QHBoxLayout *row_ = nullptr;
    QLabel *counter_ = nullptr;
};

class NewTicketSheet : public compact::LayerSheet {
    Q_OBJECT
public:
    NewTicketSheet(SupportSheetDeps deps, QWidget *parent = nullptr);
    QCoro::Task<void> submit();
    AttachmentPicker &attachments() const { return *attachments_; }
    void setPriority(TicketPriority p);
    void setCategory(TicketCategory c);

private:
    void updateBusy();

    SupportSheetDeps d_;
    TicketCategory category_ = TicketCategory::technical;
    TicketPriority priority_ = TicketPriority::normal;
    bool submitting_ = false;
    AppSelectInputField *categoryField_ = nullptr;
    QLineEdit *subject_ = nullptr;
    AppSelectInputField *branch_ = nullptr;
    QPlainTextEdit *message_ = nullptr;
    QLabel *subjectError_ = nullptr;
    QLabel *messageError_ = nullptr;
    QWidget *urgentNote_ = nullptr;
    QList<QPushButton *> urgency_;
    AttachmentPicker *attachments_ = nullptr;
    AppButton *submitButton_ = nullptr;
    AppButton *cancelButton_ = nullptr;
};

class TicketConversationSheet : public compact::LayerSheet {
    Q_OBJECT
public:
    TicketConversationSheet(SupportSheetDeps deps, SupportTicket ticket, QWidget *parent = nullptr);
    ~TicketConversationSheet() override;

    TicketConversation &conversation() const { return conv_; }
    QCoro::Task<void> sendReply();
    QCoro::Task<void> retryMessage(QString id);
    // Asks first; true when the ticket was closed.
    void askToClose(std::function<void()> done = {});
    AttachmentPicker &attachments() const { return *attachments_; }

private:
    void rebuild();
    SupportTicket shownTicket() const;

    SupportSheetDeps d_;
    SupportTicket opened_;
    TicketConversation &conv_;
    std::unique_ptr<common::Timer> poll_;
    QWidget *statusBox_ = nullptr;
    QWidget *admin_ = nullptr;
    QWidget *meta_ = nullptr;
    QScrollArea *scroll_ = nullptr;
    QWidget *thread_ = nullptr;
    QWidget *closedBar_ = nullptr;
    QWidget *moreBelow_ = nullptr;
    bool moreBelowShown_ = false;
    bool barsShown_ = false; // a bar is on screen: a later change of bar eases in
    QWidget *dock_ = nullptr;
    QPlainTextEdit *reply_ = nullptr;
    AttachmentPicker *attachments_ = nullptr;
    AppButton *send_ = nullptr;
};

class TicketInfoSheet : public compact::LayerSheet {
    Q_OBJECT
public:
    TicketInfoSheet(SupportSheetDeps deps, SupportTicket ticket, std::function<void(std::function<void()>)> closeFlow,
                    QWidget *parent = nullptr);
};

class CloseTicketQuestion : public compact::LayerSheet {
    Q_OBJECT
public:
    CloseTicketQuestion(SupportSheetDeps deps, TicketConversation &conversation, std::function<void()> done,
                        QWidget *parent = nullptr);
};

// Opens the conversation of a ticket over the page.
void openTicketConversation(SupportSheetDeps deps, const SupportTicket &ticket);

} // namespace qiro::app::support
