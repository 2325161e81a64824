/*
 * Holds the light and the dark colours of the agent's window and turns them into a Qt style sheet.
 * build makes each theme once, styleSheet writes its colours into rules, and applyAgentTheme puts
 * palette, font and sheet on a root widget. The rules pick widgets by object name or by a dynamic
 * property such as role, chip, variant or feedback, so a renamed object or property value silently
 * loses its look. When such a property changes later, setStyleProperty makes Qt match the rules
 * again.
 */
#include "ui/agent_theme.h"

#include <QPalette>
#include <QStyle>
#include <QWidget>

namespace qiro::agent::ui {

namespace {

// An opaque colour becomes #rrggbb, which has no room for alpha; others are written as rgba. The
// primary colour at 0.18 gives rgba(94,187,157,0.180). QString::number ignores the locale, so the
// sheet gets plain digits and a dot.
QString css(const QColor &c) {
    if (c.alpha() == 255) return c.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(QString::number(c.alphaF(), 'f', 3));
}

// Takes the colour by value, so the theme's own colour stays as it is.
QColor alpha(QColor c, qreal a) {
    c.setAlphaF(a);
    return c;
}

// Colours written without a choice on dark, such as primary and error, are the same in both
// themes. A new field needs a value here for both.
AgentTheme build(bool dark) {
    AgentTheme t;
    t.dark = dark;
    t.primary = QColor(0x5EBB9D);
    t.onPrimary = Qt::white;
    t.primaryContainer = dark ? QColor(0x1F4D40) : QColor(0xCDEFE4);
    t.background = dark ? QColor(0x1B2428) : QColor(0xF8FAFC);
    t.surface = dark ? QColor(0x27343A) : QColor(Qt::white);
    t.surfaceHigh = dark ? QColor(0x303F47) : QColor(0xF1F5F9);
    t.surfaceHighest = dark ? QColor(0x384950) : QColor(0xE2E8F0);
    // Copies surfaceHighest, so it must come after that line.
    t.outlineVariant = t.surfaceHighest;
    t.outline = dark ? QColor(0x546E7A) : QColor(0x94A3B8);
    t.onSurface = dark ? QColor(0xF1F5F9) : QColor(0x0F172A);
    t.onSurfaceVariant = dark ? QColor(0x94A3B8) : QColor(0x64748B);
    t.error = QColor(0xEF4444);
    t.dangerText = dark ? QColor(0xF87171) : QColor(0xB4232A);
    t.dangerBackground = dark ? QColor(0x3B181A) : QColor(0xFFECEE);
    t.warningText = dark ? QColor(0xFBBF24) : QColor(0x92400E);
    t.warningBackground = dark ? QColor(0x3D2E12) : QColor(0xFFF7E6);
    t.successText = dark ? QColor(0x4ADE80) : QColor(0x168A52);
    t.successBackground = dark ? QColor(0x133B2F) : QColor(0xDDF7E9);
    return t;
}

} // namespace

// Built at the first call and kept until the program ends, so callers may hold the reference.
const AgentTheme &AgentTheme::lightTheme() {
    static const AgentTheme t = build(false);
    return t;
}

const AgentTheme &AgentTheme::darkTheme() {
    static const AgentTheme t = build(true);
    return t;
}

// Rounds a CSS-like weight down to one of four steps: 650 becomes DemiBold, and below 500 is
// Normal. The family and the size of 14 used by applyAgentTheme match the QWidget rule in
// styleSheet.
QFont agentFont(int pixelSize, int weight) {
    QFont f(QStringLiteral("Vazirmatn"));
    f.setPixelSize(pixelSize);
    f.setWeight(weight >= 700   ? QFont::Bold
                : weight >= 600 ? QFont::DemiBold
                : weight >= 500 ? QFont::Medium
                                : QFont::Normal);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// Places are filled by number, not by their position in the text: an arg() call with several
// strings takes the lowest numbers left, and the next call goes on from there. In the navigation
// rules four colours take %1 to %4, the radius %5 and hover %6, although %5 is written before %3.
// A new place in the middle shifts the arguments after it.
QString AgentTheme::styleSheet() const {
    QString s;
    const QString hover = css(alpha(primary, dark ? 0.18 : 0.10));
    // Sets font and text colour for all widgets; the rules appended later name their widgets more
    // closely and so win over it. pageScroll and pageBody are the object names that AgentPage
    // gives.
    s += QStringLiteral("QWidget{font-family:\"Vazirmatn\";font-size:14px;color:%1;}"
                        "QWidget#agentWindow{background:%2;}"
                        "QWidget#pageHost,QStackedWidget#pages,QScrollArea#pageScroll,QWidget#pageBody{background:%2;}")
             .arg(css(onSurface), css(background));
    // Side navigation.
    s += QStringLiteral("QWidget#sidebar{background:%1;border-left:1px solid %2;}"
                        "QListWidget#navigation{background:transparent;border:none;outline:0;}"
                        "QListWidget#navigation::item{padding:10px 14px;margin:2px 8px;border-radius:%5px;color:%3;}"
                        "QListWidget#navigation::item:hover{background:%6;}"
                        "QListWidget#navigation::item:selected{background:%4;color:%3;font-weight:600;}")
             .arg(css(surface), css(outlineVariant), css(onSurface), css(primaryContainer))
             .arg(AgentRadius::md)
             .arg(hover);
    // Cards.
    s += QStringLiteral("QFrame[card=\"true\"]{background:%1;border:1px solid %2;border-radius:%3px;}")
             .arg(css(surface), css(outlineVariant))
             .arg(AgentRadius::lg);
    // A tile has no border and uses surfaceHigh, so it stands out on a card, whose background is
    // surface.
    s += QStringLiteral("QFrame[tile=\"true\"]{background:%1;border-radius:%2px;}")
             .arg(css(surfaceHigh))
             .arg(AgentRadius::md);
    // Text roles.
    s += QStringLiteral("QLabel[role=\"pageTitle\"]{font-size:22px;font-weight:700;}"
                        "QLabel[role=\"appTitle\"]{font-size:16px;font-weight:700;}"
                        "QLabel[role=\"sectionTitle\"]{font-size:16px;font-weight:600;}"
                        "QLabel[role=\"caption\"]{font-size:12px;color:%1;}"
                        "QLabel[role=\"fieldName\"]{font-size:13px;color:%1;}"
                        "QLabel[role=\"value\"]{font-size:14px;font-weight:500;}"
                        "QLabel[role=\"bigValue\"]{font-size:26px;font-weight:700;}"
                        "QLabel[role=\"code\"]{font-size:30px;font-weight:700;letter-spacing:3px;color:%2;}")
             .arg(css(onSurfaceVariant), css(onSurface));
    // Chips.
    s += QStringLiteral("QLabel[chip]{border-radius:10px;padding:2px 12px;font-size:12px;font-weight:600;}"
                        "QLabel[chip=\"success\"]{background:%1;color:%2;}"
                        "QLabel[chip=\"warning\"]{background:%3;color:%4;}"
                        "QLabel[chip=\"danger\"]{background:%5;color:%6;}"
                        "QLabel[chip=\"neutral\"]{background:%7;color:%8;}")
             .arg(css(successBackground), css(successText), css(warningBackground), css(warningText),
                  css(dangerBackground), css(dangerText), css(surfaceHigh), css(onSurfaceVariant));
    // Feedback next to an action.
    s += QStringLiteral("QFrame[feedback=\"error\"]{background:%1;border-radius:%7px;}"
                        "QFrame[feedback=\"error\"] QLabel{color:%2;background:transparent;}"
                        "QFrame[feedback=\"success\"]{background:%3;border-radius:%7px;}"
                        "QFrame[feedback=\"success\"] QLabel{color:%4;background:transparent;}"
                        "QFrame[feedback=\"busy\"],QFrame[feedback=\"info\"]{background:%5;border-radius:%7px;}"
                        "QFrame[feedback=\"busy\"] QLabel,QFrame[feedback=\"info\"] QLabel{color:%6;"
                        "background:transparent;}"
                        "QLabel#feedbackDetail{font-size:12px;}")
             .arg(css(dangerBackground), css(dangerText), css(successBackground), css(successText), css(surfaceHigh),
                  css(onSurfaceVariant))
             .arg(AgentRadius::sm);
    // The border is the warning text colour at 35 percent, so it follows the theme without a
    // colour of its own.
    s += QStringLiteral("QFrame#confirmStrip{background:%1;border:1px solid %2;border-radius:%3px;}"
                        "QFrame#confirmStrip QLabel{color:%4;background:transparent;}")
             .arg(css(warningBackground), css(alpha(warningText, 0.35)))
             .arg(AgentRadius::md)
             .arg(css(warningText));
    // Buttons.
    s +=
        QStringLiteral("QPushButton{background:%1;color:%2;border:1px solid %3;border-radius:%4px;"
                       "padding:8px 16px;font-weight:500;min-height:20px;}"
                       "QPushButton:hover{background:%5;}"
                       "QPushButton:disabled{color:%6;border-color:%3;background:%1;}"
                       "QPushButton[variant=\"primary\"]{background:%7;color:%8;border:1px solid %7;}"
                       "QPushButton[variant=\"primary\"]:hover{background:%9;}")
            .arg(css(surface), css(onSurface), css(outlineVariant))
            .arg(AgentRadius::md)
            .arg(css(surfaceHigh), css(alpha(onSurface, 0.38)), css(primary), css(onPrimary), css(primary.darker(110)));
    // The variants need disabled rules of their own: [variant] and :disabled weigh the same in a
    // style sheet and the later rule wins, so a disabled primary button would otherwise look
    // enabled. A disabled danger button drops its red and takes the colours of a plain disabled
    // one. The first arg() call fills %1 to %8 and the second %9 to %11; Qt reads %10 as place
    // ten, not as %1 and a zero.
    s += QStringLiteral("QPushButton[variant=\"primary\"]:disabled{background:%1;border-color:%1;color:%2;}"
                        "QPushButton[variant=\"danger\"]{background:%3;color:%4;border:1px solid %5;}"
                        "QPushButton[variant=\"danger\"]:hover{background:%6;}"
                        "QPushButton[variant=\"danger\"]:disabled{background:%9;color:%10;border:1px solid %11;}"
                        "QPushButton[variant=\"text\"]{background:transparent;border:none;color:%7;padding:6px 10px;}"
                        "QPushButton[variant=\"text\"]:hover{background:%8;}")
             .arg(css(alpha(primary, 0.45)), css(alpha(onPrimary, 0.8)), css(dangerBackground), css(dangerText),
                  css(alpha(dangerText, 0.35)), css(alpha(dangerText, 0.18)), css(primary), hover)
             .arg(css(surface), css(alpha(onSurface, 0.38)), css(outlineVariant));
    // Inputs.
    s += QStringLiteral("QLineEdit,QPlainTextEdit,QComboBox,QSpinBox{background:%1;color:%2;border:1px solid %3;"
                        "border-radius:%4px;padding:7px 10px;selection-background-color:%5;}"
                        "QLineEdit:focus,QPlainTextEdit:focus,QComboBox:focus,QSpinBox:focus{border:2px solid %5;}"
                        "QLineEdit[error=\"true\"]{border:1px solid %6;}"
                        "QLineEdit:read-only{background:%7;}"
                        "QComboBox::drop-down{border:none;width:24px;}"
                        "QComboBox QAbstractItemView{background:%1;color:%2;selection-background-color:%8;"
                        "selection-color:%2;border:1px solid %3;}"
                        "QSpinBox::up-button,QSpinBox::down-button{width:0;border:none;}")
             .arg(css(surface), css(onSurface), css(outlineVariant))
             .arg(AgentRadius::md)
             .arg(css(primary), css(error), css(surfaceHigh), css(primaryContainer));
    // No tick image is given; filling the box with the primary colour is what shows it as checked.
    s += QStringLiteral("QCheckBox{spacing:8px;background:transparent;}"
                        "QCheckBox::indicator{width:18px;height:18px;border:1px solid %1;border-radius:4px;"
                        "background:%2;}"
                        "QCheckBox::indicator:checked{background:%3;border-color:%3;}")
             .arg(css(outline), css(surface), css(primary));
    // Tables and lists.
    s += QStringLiteral("QTableWidget,QListWidget#printerList,QListWidget#templateList{background:%1;"
                        "border:1px solid %2;border-radius:%3px;gridline-color:%2;outline:0;"
                        "selection-background-color:%4;selection-color:%5;alternate-background-color:%6;}"
                        "QListWidget#printerList::item,QListWidget#templateList::item{padding:8px 10px;"
                        "border-bottom:1px solid %2;}"
                        "QListWidget#printerList::item:selected,QListWidget#templateList::item:selected{"
                        "background:%4;color:%5;}"
                        "QHeaderView::section{background:%6;color:%7;border:none;border-bottom:1px solid %2;"
                        "padding:6px 8px;font-size:12px;font-weight:600;}"
                        "QTableCornerButton::section{background:%6;border:none;}")
             .arg(css(surface), css(outlineVariant))
             .arg(AgentRadius::md)
             .arg(css(primaryContainer), css(onSurface), css(surfaceHigh), css(onSurfaceVariant));
    // Selected rows keep the normal text colour, %2, because primaryContainer is pale in the light
    // theme and deep in the dark one.
    s += QStringLiteral("QTreeView#exportFolderTree{background:%1;color:%2;border:1px solid %3;border-radius:%4px;"
                        "padding:4px;outline:0;}"
                        "QTreeView#exportFolderTree::item{padding:3px 4px;}"
                        "QTreeView#exportFolderTree::item:selected{background:%5;color:%2;}")
             .arg(css(surface), css(onSurface), css(outlineVariant))
             .arg(AgentRadius::md)
             .arg(css(primaryContainer));
    // The radius of 2px is half the greatest height of 4px, which rounds the ends fully.
    s += QStringLiteral("QProgressBar{background:%1;border:none;border-radius:2px;max-height:4px;}"
                        "QProgressBar::chunk{background:%2;border-radius:2px;}")
             .arg(css(surfaceHighest), css(primary));
    // Handles are a see-through white on dark and a see-through dark tone on light, 25 percent at
    // rest and 50 under the mouse. The least length of 24px keeps a handle easy to grab on a long
    // page, and the zero sizes remove the arrow buttons. Tooltips and menus share this string and
    // take %3 to %6.
    s += QStringLiteral("QScrollArea{border:none;background:transparent;}"
                        "QScrollBar:vertical{background:transparent;width:10px;margin:4px 2px 4px 2px;}"
                        "QScrollBar:horizontal{background:transparent;height:10px;margin:2px 4px 2px 4px;}"
                        "QScrollBar::handle{background:%1;border-radius:3px;min-height:24px;min-width:24px;}"
                        "QScrollBar::handle:hover{background:%2;}"
                        "QScrollBar::add-line,QScrollBar::sub-line{width:0;height:0;}"
                        "QScrollBar::add-page,QScrollBar::sub-page{background:transparent;}"
                        "QToolTip{background:%3;color:%4;border:1px solid %5;}"
                        "QMenu{background:%3;color:%4;border:1px solid %5;}"
                        "QMenu::item{padding:6px 18px;}QMenu::item:selected{background:%6;}")
             .arg(css(alpha(dark ? QColor(Qt::white) : QColor(0x0F172A), 0.25)),
                  css(alpha(dark ? QColor(Qt::white) : QColor(0x0F172A), 0.5)), css(surface), css(onSurface),
                  css(outlineVariant), css(primaryContainer));
    s += QStringLiteral("QLabel#previewImage{background:%1;border:1px solid %2;border-radius:%3px;}")
             .arg(css(surfaceHigh), css(outlineVariant))
             .arg(AgentRadius::md);
    return s;
}

// Can be called again to change theme, since each call replaces the former palette and sheet. root
// must not be null. The palette serves what is drawn from palette roles rather than from the
// sheet's rules.
void applyAgentTheme(QWidget *root, const AgentTheme &theme) {
    QPalette p;
    p.setColor(QPalette::Window, theme.background);
    p.setColor(QPalette::WindowText, theme.onSurface);
    p.setColor(QPalette::Base, theme.surface);
    p.setColor(QPalette::AlternateBase, theme.surfaceHigh);
    p.setColor(QPalette::Text, theme.onSurface);
    p.setColor(QPalette::Button, theme.surface);
    p.setColor(QPalette::ButtonText, theme.onSurface);
    p.setColor(QPalette::Highlight, theme.primary);
    p.setColor(QPalette::HighlightedText, theme.onPrimary);
    p.setColor(QPalette::PlaceholderText, QColor(0x94A3B8));
    p.setColor(QPalette::ToolTipBase, theme.surface);
    p.setColor(QPalette::ToolTipText, theme.onSurface);
    // The calls above without a group set the role for all groups, Disabled included, so these
    // three must come after them.
    p.setColor(QPalette::Disabled, QPalette::Text, alpha(theme.onSurface, 0.38));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, alpha(theme.onSurface, 0.38));
    p.setColor(QPalette::Disabled, QPalette::WindowText, alpha(theme.onSurface, 0.38));
    root->setPalette(p);
    root->setFont(agentFont(14));
    root->setProperty("agentDark", theme.dark);
    root->setStyleSheet(theme.styleSheet());
}

void setStyleProperty(QWidget *w, const char *name, const QString &value) {
    // The same value again costs no restyling, so callers may set it on every refresh. A property
    // that was never set reads as an empty string, so setting an empty value on it does nothing.
    if (w->property(name).toString() == value) return;
    w->setProperty(name, value);
    // Qt doesn't match property selectors again when a property changes; dropping the style and
    // applying it anew does that.
    w->style()->unpolish(w);
    w->style()->polish(w);
    // Rules such as QFrame[feedback="error"] QLabel colour the children by the parent's property,
    // so they need the same treatment. findChildren goes down through all levels, which makes a
    // change on a large container costly.
    for (QWidget *child : w->findChildren<QWidget *>()) {
        child->style()->unpolish(child);
        child->style()->polish(child);
    }
    w->update();
}

} // namespace qiro::agent::ui
