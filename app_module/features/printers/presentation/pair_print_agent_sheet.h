#pragma once

// Pairing a print agent with a branch by the code it shows.

#include "features/printers/state/printers_feature.h"
#include "shared/components/qiro_bottom_sheet.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <vector>

namespace qiro::app {
class AppButton;
class AppTextController;
class AppTextField;
class ThemedLabel;
} // namespace qiro::app

namespace qiro::app::printers {

// Confirms the code a print agent shows, for a branch of the vendor.
class PairPrintAgentSheet : public QiroBottomSheet {
    Q_OBJECT
public:
    // `code`: a pairing code known already (this computer's agent told it).
    PairPrintAgentSheet(PrintersFeature &feature, const QString &code = {}, QWidget *parent = nullptr);
    ~PairPrintAgentSheet() override;
    static QCoro::Task<void> show(QWidget *context, PrintersFeature &feature, QString code = {});

    QCoro::Task<void> submit();
    QString selectedBranch() const;
    // A scanned text: the "code" query value of a link, else the text; upper case.
    static QString codeFromScan(const QString &scanned);
    // The error line for a failed pairing: the cloud's message, or a guard's
    // own words after "Bad state: ".
    static QString pairingFailureText(const std::exception_ptr &failure);

    QCoro::Task<void> openScanner();

private:
    void rebuild();
    std::optional<std::vector<PrintersFeature::BranchChoice>> currentChoices() const;
    QCoro::Task<bool> resolveBranch(QString rejected);

    PrintersFeature &feature_;
    QWidget *body_;
    QWidget *footer_;
    AppButton *scan_ = nullptr;
    std::optional<std::vector<PrintersFeature::BranchChoice>> freshChoices_;
    std::optional<QString> rejectedBranch_;
    bool resolving_ = false;
    AppTextController *code_;
    AppTextController *name_;
    AppTextField *codeField_ = nullptr;
    AppTextField *nameField_ = nullptr;
    AppButton *submit_ = nullptr;
    ThemedLabel *error_ = nullptr;
    std::optional<QString> selectedBranch_;
    std::optional<QString> errorText_;
    PrinterRecoveryScope scopeAtOpen_; // the account the sheet opened for
    bool submitting_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace qiro::app::printers
