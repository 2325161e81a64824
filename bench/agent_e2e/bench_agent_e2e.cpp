// Intake latency at the agent's local API: 1, 10 and 50 clients post print
// jobs at the same time to a real agent process on 127.0.0.1; p50 and p99
// over all requests (a thousand at each count). The "while printing" runs
// send every job to a printer simulator, so the queue's own steps (the
// submission's durable one among them) share the store with the intake.
// QIRO_BENCH_AGENT names another build of the agent, to compare two in one
// sitting.
#include "db/database.h"
#include "db/printer_configs.h"
#include "qiro_test_paths.h"
#include "testkit/printer/printer_simulator.h"
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <memory>
#include <vector>

namespace {

// The same bytes go to the agent in LOCAL_AGENT_KEY and into the X-Printer-Agent-Key header of
// each request, so both sides change together.
const QByteArray kKey = "bench-lan-key-0001";

// Owns one agent process and the temporary home it runs in. The destructor body stops the process
// before the members go, and `home` is declared first so that it is destroyed last: the directory
// outlives the process using it.
struct Agent {
    QTemporaryDir home;
    QProcess process;
    quint16 port = 0;

    // Returns true once the agent has logged the port it listens on, which is then in `port`.
    // Returns false if the process cannot start or the line has not appeared within about 20
    // seconds.
    bool start() {
        auto env = QProcessEnvironment::systemEnvironment();
        // The three XDG directories point into the temporary home, so a run starts with an empty
        // store. addPrinter() relies on `data` being the name used here.
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        env.insert(QStringLiteral("QIRO_AGENT_PRESENCE"), QStringLiteral("off"));
        env.insert(QStringLiteral("QIRO_LOCAL_SERVER_ADDRESS"), QStringLiteral("127.0.0.1"));
        // Port 0 lets the system pick a free port, so the real number is known only from the log
        // line read below.
        env.insert(QStringLiteral("QIRO_LOCAL_SERVER_PORTS"), QStringLiteral("0"));
        env.insert(QStringLiteral("LOCAL_AGENT_KEY"), QString::fromLatin1(kKey));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        // With both streams merged, the port line is found whether the agent writes it to stdout
        // or stderr.
        process.setProcessChannelMode(QProcess::MergedChannels);
        // QIRO_BENCH_AGENT names another build of the agent, to compare two in one sitting.
        const QString program = qEnvironmentVariableIsSet("QIRO_BENCH_AGENT")
                                    ? qEnvironmentVariable("QIRO_BENCH_AGENT")
                                    : qiro_test_paths::binDir() + QStringLiteral("/qiro_print_agent");
        process.start(program, {QStringLiteral("--minimized")});
        if (!process.waitForStarted()) return false;
        static const QRegularExpression portLine(QStringLiteral("Local LAN HTTP server listening on port (\\d+)"));
        QByteArray out;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 20000) {
            process.waitForReadyRead(100);
            out += process.readAll();
            if (auto m = portLine.match(QString::fromUtf8(out)); m.hasMatch()) {
                port = static_cast<quint16>(m.captured(1).toUInt());
                return true;
            }
        }
        return false;
    }
    // A printer on the simulator, stored before the start.
    QString addPrinter(quint16 simulatorPort) {
        using namespace qiro::agent;
        // This lies under the directory that start() passes as XDG_DATA_HOME; if the two paths
        // part, the agent does not see this printer.
        DbPool pool = initDatabase(home.filePath(QStringLiteral("data/Qiro/qiro_print_agent/agent.db"))).pool;
        PrinterConfig c;
        c.id = QUuid::createUuid();
        c.name = QStringLiteral("Kitchen");
        c.endpoint = PrinterEndpoint::escPosTcp(QStringLiteral("127.0.0.1"), simulatorPort, {});
        c.paper = PaperProfile::thermal58mm();
        c.enabled = true;
        c.created_at = c.updated_at = QDateTime::currentDateTimeUtc();
        savePrinterConfig(pool, c);
        return c.id.toString(QUuid::WithoutBraces);
    }

    // Asks the agent to end with SIGTERM and gives it up to 10 seconds. An agent that never
    // started, or has already exited, is left alone.
    ~Agent() {
        if (process.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
            process.waitForFinished(10000);
        }
    }
};

// The machine's one-minute load when a count finishes: the figures are
// read beside it, since the machine may be shared.
double loadAverage() {
    // An unreadable file gives -1, which cannot be mistaken for the 0 of an idle machine.
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly)) return -1;
    return file.readLine().split(' ').value(0).toDouble();
}

// Takes `values` by copy, so sorting leaves the caller's order as it was. `p` runs from 0 to 1 and
// the index is rounded down: with 1000 values, 0.99 * 999 = 989.01 picks index 989, and 0.50 picks
// index 499.
double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * (values.size() - 1));
    return values[index];
}

// One keep-alive HTTP/1.1 connection per client, each request sent in one
// write and timed to the last byte of its answer. The client is kept
// small on purpose: its own cost must not stand in the agent's figure.
class IntakeClient {
public:
    // The three references are shared by all clients of a run and must outlive them. Connecting
    // here keeps the TCP handshake out of the request times.
    IntakeClient(quint16 port, QString printer, std::vector<double> &latencies, int &failures, int &pending)
        : m_printer(std::move(printer)), m_latencies(latencies), m_failures(failures), m_pending(pending) {
        m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // The lambda holds `this`, so a client must stay at one address; runIntake() keeps each
        // behind a unique_ptr.
        QObject::connect(&m_socket, &QTcpSocket::readyRead, &m_socket, [this] { onReadyRead(); });
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        m_socket.waitForConnected(5000);
    }

    // Only one request may be under way per client, because the buffer and the timer are reset for
    // each.
    void post(int serial) {
        const QString target =
            m_printer.isEmpty() ? QString() : QStringLiteral("\"target_printer_id\":\"%1\",").arg(m_printer);
        // `serial` fills both %1 places and `target` fills %2. Serial 7 gives attempt_id "bench-7"
        // and order_id 7. `target` brings its own trailing comma, so the JSON stays valid when it
        // is empty.
        const QByteArray body = QStringLiteral("{\"kind\":\"kitchen_ticket\",%2\"attempt_id\":\"bench-%1\","
                                               "\"payload\":{\"order_id\":%1,\"status\":\"approved\",\"items\":[]}}")
                                    .arg(serial)
                                    .arg(target)
                                    .toUtf8();
        QByteArray request = "POST /v1/jobs HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                             "X-Printer-Agent-Key: " +
                             kKey + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        m_buffer.clear();
        m_timer.start();
        m_socket.write(request);
    }

private:
    // Runs for each chunk that arrives and returns early until the head and the whole body are in
    // the buffer.
    void onReadyRead() {
        m_buffer += m_socket.readAll();
        const qsizetype headEnd = m_buffer.indexOf("\r\n\r\n");
        if (headEnd < 0) return;
        static const QRegularExpression lengthLine(QStringLiteral("(?i)content-length:\\s*(\\d+)"));
        const auto m = lengthLine.match(QString::fromLatin1(m_buffer.left(headEnd)));
        // An answer without a Content-Length counts as complete at the end of its head.
        const qsizetype length = m.hasMatch() ? m.captured(1).toLongLong() : 0;
        // The 4 is the blank line "\r\n\r\n" between head and body.
        if (m_buffer.size() < headEnd + 4 + length) return;
        m_latencies.push_back(double(m_timer.nsecsElapsed()) / 1e6);
        // Answers other than 202 are counted as failures, yet their times stay among the
        // latencies.
        if (!m_buffer.startsWith("HTTP/1.1 202")) ++m_failures;
        m_buffer.clear();
        --m_pending;
        // The client that gets the round's last answer ends the exec() in runIntake().
        if (m_pending == 0) QCoreApplication::exit(0);
    }

    QString m_printer;
    QTcpSocket m_socket;
    QByteArray m_buffer;
    QElapsedTimer m_timer;
    std::vector<double> &m_latencies;
    int &m_failures;
    int &m_pending;
};

void runIntake(benchmark::State &state, bool printing) {
    const int clientCount = static_cast<int>(state.range(0));
    Agent agent;
    std::unique_ptr<qiro::testkit::PrinterSimulator> sim;
    QString printer;
    // The printer has to be stored before agent.start(), and the simulator must exist first
    // because its port goes into the configuration.
    if (printing) {
        sim = std::make_unique<qiro::testkit::PrinterSimulator>();
        printer = agent.addPrinter(sim->port());
    }
    if (!agent.start()) {
        state.SkipWithError("agent did not start");
        return;
    }
    std::vector<double> latencies;
    int failures = 0;
    int pending = 0;
    // Declared after the values the clients refer to, so the clients are destroyed first.
    std::vector<std::unique_ptr<IntakeClient>> clients;
    for (int i = 0; i < clientCount; ++i)
        clients.push_back(std::make_unique<IntakeClient>(agent.port, printer, latencies, failures, pending));
    int serial = 0;
    for (auto _ : state) {
        // Set to the full count before the first post, so that the round ends only when every
        // client has its answer.
        pending = clientCount;
        for (auto &client : clients)
            client->post(++serial);
        QCoreApplication::exec(); // until the last answer of the round
    }
    state.counters["p50_ms"] = percentile(latencies, 0.50);
    state.counters["p99_ms"] = percentile(latencies, 0.99);
    state.counters["requests"] = static_cast<double>(latencies.size());
    state.counters["non_202"] = failures;
    state.counters["load1"] = loadAverage();
    // Read as soon as the last round is answered, without waiting for the queue, so it can be
    // lower than `requests`.
    if (sim) state.counters["printed"] = static_cast<double>(sim->tickets().size());
}

void BM_LanIntake(benchmark::State &state) { runIntake(state, false); }
// One iteration is a whole round, so clients times iterations gives the sample: 1 * 1000, 10 * 100
// and 50 * 20. Real time is used because the work happens in another process.
BENCHMARK(BM_LanIntake)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1000)->UseRealTime();
BENCHMARK(BM_LanIntake)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(100)->UseRealTime();
BENCHMARK(BM_LanIntake)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

void BM_LanIntakeWhilePrinting(benchmark::State &state) { runIntake(state, true); }
BENCHMARK(BM_LanIntakeWhilePrinting)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(100)->UseRealTime();
BENCHMARK(BM_LanIntakeWhilePrinting)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    // The sockets and the exec() in runIntake() need this object, so it is created before the
    // benchmarks run.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
