#pragma once

// The support page "/support": the desk's summary card, the vendor's tickets
// filtered by status and searched, and the sheets to open a ticket and
// follow its conversation.

#include "features/support/presentation/support_sheets.h"

#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QWidget>

#include <memory>

class QLineEdit;

namespace qiro::app {
class PagedListPage;
class SpeedDialRegistrar;
} // namespace qiro::app
class QVBoxLayout;

namespace qiro::app::support {

struct SupportPageDeps {
    SupportState &state;
    AppServices &app;
};

class SupportHubPage : public QWidget, public SupportSheetHost {
    Q_OBJECT
public:
    explicit SupportHubPage(SupportPageDeps deps, QWidget *parent = nullptr);
    ~SupportHubPage() override;

    void presentSheet(QWidget *sheet) override;
    void closeSheet(QWidget *sheet) override;
    // The sheet on top, or null.
    QWidget *topSheet() const;
    void openNewTicket();
    bool canManage() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showFilter();
    void showSummary();
    void applyRights();
    QString emptyDescription() const;
    void syncDial();
    void placeLayers();
    SupportSheetDeps sheetDeps() { return SupportSheetDeps{d_.state, d_.app, *this}; }

    SupportPageDeps d_;
    QLineEdit *search_ = nullptr;
    QList<QPushButton *> chips_;
    QPointer<SpeedDialRegistrar> dial_;
    PagedListPage *list_ = nullptr;
    QWidget *summary_ = nullptr;
    std::unique_ptr<common::Timer> debounce_;
    QString pendingSearch_;
    struct Layer {
        QPointer<QWidget> scrim;
        QPointer<QScrollArea> panel;
        QPointer<QWidget> sheet;
    };
    QList<Layer> layers_;
};

} // namespace qiro::app::support
