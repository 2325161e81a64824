#pragma once

// Window commands that answer records of the agent's exact shapes from memory,
// registered on a real CommandRegistry so the window is driven as in the
// agent. A command can be made to fail with a given text, or held until the
// test releases it.

#include "commands/command_registry.h"
#include "common/json/json.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>

#include <functional>
#include <map>

namespace qiro::agent::testing {

using common::json::Json;

class CommandGate : public QObject {
    Q_OBJECT
public:
    void release() { emit released(); }
signals:
    void released();
};

class FakeAgentCommands {
public:
    explicit FakeAgentCommands(CommandRegistry &registry);

    // State the commands answer from.
    Json status;
    Json printers = Json::array();
    Json jobs = Json::array(); // newest first
    Json customTemplates = Json::array();
    QString localKey = QStringLiteral("6b0f2c1e-93a4-4b7d-8d2e-5f1a7c3b9e40");
    QString pairingIdentifier = QStringLiteral("QRO7K2M9");
    int pollsBeforePaired = 2;
    int polls = 0;

    std::map<QString, QString> failures; // command -> error text it fails with
    std::map<QString, Json> overrides;   // command -> result answered instead
    QSet<QString> held;                  // commands that wait for gate.release()
    CommandGate gate;

    QList<QPair<QString, Json>> calls;
    int callCount(const QString &name) const;
    Json lastArgs(const QString &name) const;

    void setPairing(const QString &pairingState, const QString &connectionState);
    QString addPrinter(const QString &name, const QString &host, int port);
    QString addJob(const QString &kind, const QString &state, const QString &printerId, const QString &printerName,
                   const QString &errorCode = {}, const QString &errorMessage = {});
    // The picture every preview answers, drawn from the job or kind it shows.
    static QImage ticketImage(const QString &title, int width = 576);
    static QString pngDataUrl(const QImage &image);
    static QString qrSvg(const QString &text);

private:
    using Body = std::function<Json(const Json &args)>;
    void add(const QString &name, Body body);
    Json printerRecord(const QString &id, const Json &input) const;

    CommandRegistry &m_registry;
};

} // namespace qiro::agent::testing
