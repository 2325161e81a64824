#pragma once

// The section form's menus (which branch menus its tables order from, each
// shown in the branch's online menu or kept for the section) and its printer
// assignments (printer, receipt template, copies), with the menu choice
// dialog.

#include "features/tables/data/table_models.h"

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace qiro::app {
class AppServices;
}

namespace qiro::app::tables {

// Menu id to its show-online flag, in the order the form sends them.
using SectionMenuSelection = std::vector<QPair<QString, bool>>;

struct SectionMenuChoice {
    QString id;
    QString name;
};

struct SectionPrinterChoice {
    QString id;
    QString name;
    QString deviceName;
};

struct SectionTemplateChoice {
    QString id;
    QString name;
    QString kind;
};

// The pure rules of the menu dialog and the printer rows.
namespace section_rules {
// Ticked: kept with its flag, or added at the end unshown; cleared: removed.
void toggleMenu(SectionMenuSelection &selection, const QString &id, bool checked);
void setShowOnline(SectionMenuSelection &selection, const QString &id, bool on);
std::optional<bool> flagOf(const SectionMenuSelection &selection, const QString &id);
// "تایید (N منو)", or "تایید" with none.
QString confirmLabel(const SectionMenuSelection &selection);
// The menus whose name holds the query (trimmed, any case), in their order.
std::vector<SectionMenuChoice> visibleMenus(const std::vector<SectionMenuChoice> &menus, const QString &query);
// Rows with both a printer and a template, in their order.
std::vector<TableGroupPrinterAssignmentModel> sendable(const std::vector<TableGroupPrinterAssignmentModel> &rows);
} // namespace section_rules

// Chooses a section's menus over the page; `done` gets the new selection on
// confirm and nothing on cancel, close or a tap outside.
class SectionMenuDialog : public QWidget {
public:
    SectionMenuDialog(std::vector<SectionMenuChoice> menus, SectionMenuSelection selected,
                      std::function<void(std::optional<SectionMenuSelection>)> done, QWidget *page);
    const SectionMenuSelection &selection() const { return selection_; }

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuildList();
    void place();
    void finish(std::optional<SectionMenuSelection> result);

    std::vector<SectionMenuChoice> menus_;
    SectionMenuSelection selection_;
    std::function<void(std::optional<SectionMenuSelection>)> done_;
    QFrame *card_ = nullptr;
    QLineEdit *search_ = nullptr;
    QWidget *list_ = nullptr;
    QVBoxLayout *listLayout_ = nullptr;
    QWidget *confirm_ = nullptr;
    bool scrolled_ = false;
};

// The two blocks under the section form's fields. `page` hosts the dialog.
class SectionExtras : public QWidget {
public:
    SectionExtras(AppServices &app, QString branchId, const std::optional<TableGroupModel> &group, bool manage,
                  QWidget *page, QWidget *parent);

    const SectionMenuSelection &menus() const { return menus_; }
    const std::vector<TableGroupPrinterAssignmentModel> &printerRows() const { return printers_; }
    std::vector<TableGroupMenuModel> menusForPayload() const;
    std::vector<TableGroupPrinterAssignmentModel> printersForPayload() const;
    // Whether the menus or the printer rows differ from the section's own.
    bool changed() const;
    void openMenuDialog();
    // Called after the blocks change height.
    std::function<void()> onResized;
    // Called after the menus or the printer rows change.
    std::function<void()> onChanged;

private:
    void rebuild();
    void load();
    QCoro::Task<void> loadTemplates();
    QWidget *printerRow(int index);

    AppServices &app_;
    QString branchId_;
    bool manage_;
    QPointer<QWidget> page_;
    SectionMenuSelection menus_;
    SectionMenuSelection initialMenus_;
    std::vector<TableGroupPrinterAssignmentModel> printers_;
    std::vector<TableGroupPrinterAssignmentModel> initialPrinters_;
    std::optional<std::vector<SectionMenuChoice>> menuChoices_;
    bool menusFailed_ = false;
    bool printersFailed_ = false;
    std::optional<std::vector<SectionPrinterChoice>> printerChoices_;
    std::vector<SectionTemplateChoice> templateChoices_;
    bool templatesRead_ = false;
    QMetaObject::Connection retryOnline_;
    QVBoxLayout *layout_ = nullptr;
};

} // namespace qiro::app::tables
