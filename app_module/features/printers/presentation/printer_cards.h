#pragma once

// The cards of the printers page: a print agent with its printers and a
// routing rule, and the small parts the page builds with them.

#include "core/theme/app_theme.h"
#include "features/printers/data/print_models.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/themed_label.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <initializer_list>
#include <optional>

namespace qiro::app::printers {

// A printer tile's look, by its role.
struct PrinterRoleVisuals {
    QString label;
    QColor ThemeHueColors::*accent = nullptr; // none: the theme's primary colour
    bool known = true;
    AppIcon icon = AppIcon::receiptLong;
    static PrinterRoleVisuals of(const QString &role);
};

// Label and colour of a rule's ticket layout.
struct TemplateVisuals {
    QString label;
    QColor ThemeHueColors::*color = nullptr;
    AppIcon icon = AppIcon::ticket;
    static TemplateVisuals of(const std::optional<QString> &kind);
};

// One printer an agent reports: role, name, whether it answers the agent's
// probe, and the problem the agent last reported on a job for it.
// `onTestPrint`, when given, adds the tile's test print button. The agent
// card says "قطع" of a printer that does not answer, the details sheet "قطع ارتباط".
QWidget *createPrinterTile(const AgentPrinterInfo &printer, QWidget *parent,
                           const std::optional<QString> &problem = std::nullopt,
                           const std::function<void()> &onTestPrint = {}, bool longUnreachableWord = false);

// One paired print agent with the printers it reports.
class PrintAgentCard : public QWidget {
    Q_OBJECT
public:
    using ProblemOf = std::function<std::optional<QString>(const QString &printerId)>;
    using OnTestPrint = std::function<void(const AgentPrinterInfo &printer)>;
    PrintAgentCard(const PrintAgentDeviceModel &device, std::function<void()> onTap, std::function<void()> onMore,
                   QWidget *parent = nullptr, const ProblemOf &problemOf = {}, const OnTestPrint &onTestPrint = {});
    const QString &deviceId() const { return id_; }

private:
    QString id_;
};

// One routing rule.
class PrintRuleCard : public QWidget {
    Q_OBJECT
public:
    PrintRuleCard(const PrintRoutingRuleModel &rule, bool pending, std::function<void()> onTap,
                  std::function<void()> onMore, QWidget *parent = nullptr);
    const QString &ruleId() const { return id_; }

private:
    QString id_;
};

namespace card_parts {

ThemedLabel *label(const QString &text, qreal size, int weight, ThemedLabel::ColorRole role, QWidget *parent,
                   bool figures = false);

inline const auto kOnSurface = [](const ThemeData &t) { return t.colors.onSurface; };
inline const auto kMuted = [](const ThemeData &t) { return t.colors.onSurfaceVariant; };

// A round badge: the online state of an agent, or a printer's role.
class Badge final : public QWidget {
public:
    // `icon` none: the printer drawing.
    Badge(int size, bool round, ColorRole tint, QWidget *parent, AppIcon icon = AppIcon::none)
        : QWidget(parent), round_(round), tint_(std::move(tint)), icon_(icon) {
        setFixedSize(size, size);
    }
    AppIcon icon() const { return icon_; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    bool round_;
    ColorRole tint_;
    AppIcon icon_;
};

// A thin line in the theme's divider colour.
QWidget *divider(QWidget *parent);

// `offsets` placeholders, one above the other or, `sideBySide`, in a row 12 px apart.
QWidget *cardSkeletons(bool rule, QWidget *parent, std::initializer_list<qreal> offsets = {0.0, 0.08, 0.16},
                       bool sideBySide = false);

} // namespace card_parts

} // namespace qiro::app::printers
