#pragma once

// A branch LAN made of network namespaces, for the hub's end-to-end tests:
// the test process moves itself into a namespace of its own (the hub's,
// with no route out), and each worker device gets a namespace joined to the
// hub's bridge "lan0" (10.77.0.0/24) by a veth pair. Scripted workers are
// this test program run again inside a worker's namespace (nsenter), so
// their requests cross the veth like a tablet's.
//
// main():  if (lantest::enterHubNamespace(argc, argv)) ... (re-runs itself under `unshare -n`)
// worker:  argv "--lan-worker <json>" -> lantest::runScriptedWorker

#include "lan_hub_fixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace qiro::lantest {

inline constexpr const char *kNamespaceEnv = "QIRO_LAN_TEST_NETNS";

// "1" inside the hub's namespace, "0" when namespaces could not be made here
// (then the workers run on 127.0.0.1).
inline bool inHubNamespace() { return qgetenv(kNamespaceEnv) == "1"; }

// Runs `program args...`; true when it exits 0.
inline bool runTool(const QString &program, const QStringList &args, QString *output = nullptr) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished();
        return false;
    }
    if (output) *output = QString::fromUtf8(p.readAll());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Call first in main(). Re-executes the program in a new network namespace
// when that works here (root, unshare); returns only when it did not.
inline void enterHubNamespace(int argc, char **argv) {
    if (!qgetenv(kNamespaceEnv).isEmpty()) return;
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "--lan-worker") == 0) return;
    const int probe = std::system("unshare -n true >/dev/null 2>&1");
    if (probe != 0) {
        std::fprintf(stderr, "network namespaces are not available here: workers run on 127.0.0.1\n");
        qputenv(kNamespaceEnv, "0");
        return;
    }
    qputenv(kNamespaceEnv, "1");
    std::vector<char *> args{const_cast<char *>("unshare"), const_cast<char *>("-n")};
    for (int i = 0; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    ::execvp("unshare", args.data());
    std::perror("unshare");
    std::_Exit(127);
}

// One worker device: a namespace held by a sleeping process, joined to the hub.
struct WorkerDevice {
    QString name;
    QString address; // in its namespace
    std::unique_ptr<QProcess> holder;
    qint64 pid() const { return holder ? holder->processId() : 0; }
};

class NetnsLan {
public:
    static inline const QString kHubAddress = QStringLiteral("10.77.0.1");

    ~NetnsLan() {
        for (auto &w : workers_) {
            if (!w->holder) continue;
            w->holder->kill();
            w->holder->waitForFinished(5000);
        }
    }

    // lo up, the bridge lan0 with 10.77.0.1/24, no default route.
    bool setUpHub(QString *why) {
        return ip({"link", "set", "lo", "up"}, why) && ip({"link", "add", "lan0", "type", "bridge"}, why) &&
               ip({"addr", "add", "10.77.0.1/24", "dev", "lan0"}, why) && ip({"link", "set", "lan0", "up"}, why);
    }

    // A worker on the bridge (hubSide empty), or on a link of its own named
    // `hubSide` with `hubSideAddress` (a container's or a foreign network).
    WorkerDevice *addWorker(const QString &name, const QString &cidr, const QString &hubSide = {},
                            const QString &hubSideAddress = {}, const QStringList &workerRoutes = {},
                            QString *why = nullptr) {
        auto w = std::make_unique<WorkerDevice>();
        w->name = name;
        w->address = cidr.section(u'/', 0, 0);
        w->holder = std::make_unique<QProcess>();
        w->holder->start(QStringLiteral("unshare"), {"-n", "sleep", "600"});
        if (!w->holder->waitForStarted(5000)) {
            if (why) *why = QStringLiteral("could not start a namespace holder");
            return nullptr;
        }
        const QString pid = QString::number(w->pid());
        // The link's own text ("net:[inode]"): QFile::symLinkTarget makes it
        // a path under the link's folder, which differs for every process,
        // so the wait passed at once and a loaded machine moved the worker's
        // end into this namespace before `unshare` had made its own.
        const auto netns = [](const QString &process) {
            char target[64];
            const QByteArray link = QFile::encodeName(QStringLiteral("/proc/") + process + QStringLiteral("/ns/net"));
            const ssize_t n = ::readlink(link.constData(), target, sizeof target);
            return n > 0 ? QByteArray(target, static_cast<int>(n)) : QByteArray();
        };
        const QByteArray own = netns(QStringLiteral("self"));
        if (!QTest::qWaitFor(
                [&] {
                    const QByteArray now = netns(pid);
                    return !now.isEmpty() && now != own;
                },
                5000)) {
            if (why) *why = QStringLiteral("the holder never got a namespace");
            return nullptr;
        }
        const QString hubEnd = hubSide.isEmpty() ? QStringLiteral("veth-") + name : hubSide;
        const QString workerEnd = name + QStringLiteral("-eth");
        bool ok = ip({"link", "add", hubEnd, "type", "veth", "peer", "name", workerEnd}, why) &&
                  ip({"link", "set", workerEnd, "netns", pid}, why);
        if (ok && hubSide.isEmpty()) ok = ip({"link", "set", hubEnd, "master", "lan0"}, why);
        if (ok && !hubSideAddress.isEmpty()) ok = ip({"addr", "add", hubSideAddress, "dev", hubEnd}, why);
        if (ok) ok = ip({"link", "set", hubEnd, "up"}, why);
        ok = ok && inWorker(pid, {"link", "set", "lo", "up"}, why) &&
             inWorker(pid, {"addr", "add", cidr, "dev", workerEnd}, why) &&
             inWorker(pid, {"link", "set", workerEnd, "up"}, why);
        for (const QString &route : workerRoutes)
            ok = ok &&
                 inWorker(pid, QStringList{"route", "add"} + route.split(u' ') + QStringList{"dev", workerEnd}, why);
        if (!ok) return nullptr;
        workers_.push_back(std::move(w));
        return workers_.back().get();
    }

    // A listening TCP socket on `address`:`port` (0: any) inside `w`'s
    // namespace, made by a thread that joins it for the call: this process
    // then serves a device of its own there (as the cloud beyond the LAN).
    // The descriptor, or -1.
    static int listenIn(const WorkerDevice &w, const QString &address, quint16 port = 0) {
        int fd = -1;
        std::thread([&] {
            const QByteArray path = "/proc/" + QByteArray::number(w.pid()) + "/ns/net";
            const int ns = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
            if (ns < 0) return;
            if (::setns(ns, CLONE_NEWNET) == 0) {
                fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_in at{};
                at.sin_family = AF_INET;
                at.sin_port = htons(port);
                ::inet_pton(AF_INET, address.toLatin1().constData(), &at.sin_addr);
                const int yes = 1;
                ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
                if (fd >= 0 &&
                    (::bind(fd, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0 || ::listen(fd, 64) != 0)) {
                    ::close(fd);
                    fd = -1;
                }
            }
            ::close(ns);
        }).join(); // the thread ends with it: no other thread of this process changes its namespace
        return fd;
    }

    // A route on the hub's side (for a worker outside the hub's subnets).
    bool hubRoute(const QString &cidr, const QString &device, QString *why) {
        return ip({"route", "add", cidr, "dev", device}, why);
    }

    // The scripted worker inside `w`'s namespace: this program with --lan-worker.
    std::unique_ptr<QProcess> startWorker(const WorkerDevice &w, const Json &script) const {
        auto p = std::make_unique<QProcess>();
        p->start(QStringLiteral("nsenter"),
                 {"-t", QString::number(w.pid()), "-n", QCoreApplication::applicationFilePath(), "--lan-worker",
                  QString::fromStdString(script.dump())});
        return p;
    }

private:
    static bool ip(const QStringList &args, QString *why) {
        QString out;
        if (runTool(QStringLiteral("ip"), args, &out)) return true;
        if (why) *why = QStringLiteral("ip ") + args.join(u' ') + QStringLiteral(": ") + out.trimmed();
        return false;
    }
    static bool inWorker(const QString &pid, const QStringList &args, QString *why) {
        QString out;
        if (runTool(QStringLiteral("nsenter"), QStringList{"-t", pid, "-n", "ip"} + args, &out)) return true;
        if (why) *why = QStringLiteral("nsenter ip ") + args.join(u' ') + QStringLiteral(": ") + out.trimmed();
        return false;
    }

    std::vector<std::unique_ptr<WorkerDevice>> workers_;
};

// One request as a device in `from`'s namespace sends it (over its veth):
// the scripted worker below, run there.
inline HubReply scriptedRequest(const NetnsLan &lan, const WorkerDevice &from, const QUrl &hub,
                                const QByteArray &method, const QString &path, const WorkerHeaders &who,
                                const QByteArray &body = {}) {
    Json script = Json::object();
    script["kind"] = "http";
    script["url"] = hub.toString().toStdString();
    script["method"] = method.toStdString();
    script["path"] = path.toStdString();
    script["vendor"] = who.vendorId.toStdString();
    script["branch"] = who.branchId.toStdString();
    script["device"] = who.deviceId.toStdString();
    script["token"] = who.token.toStdString();
    script["body"] = body.toStdString();
    auto p = lan.startWorker(from, script);
    HubReply r;
    if (!QTest::qWaitFor([&] { return p->state() == QProcess::NotRunning; }, 30000)) {
        p->kill();
        p->waitForFinished();
        return r;
    }
    const Json out = common::json::parseStrict(p->readAllStandardOutput().trimmed().split('\n').last());
    r.status = out["status"].get<int>();
    r.body = QByteArray::fromStdString(out["body"].get<std::string>());
    return r;
}

// ---- the scripted worker (child side) ----
// {"kind":"http","url","method","path","vendor","branch","device","token","body"}
//   -> one line {"status","body","cors"}
// {"kind":"ws","url","vendor","branch","device","token","send":[texts],"expect":n,"waitMs":ms}
//   -> "OPEN" (or a result at once when refused), then {"open","messages":[...]}
inline int runScriptedWorker(const QByteArray &scriptText) {
    const Json script = common::json::parseStrict(scriptText);
    const auto text = [&script](const char *key) {
        return script.contains(key) && script[key].is_string() ? QString::fromStdString(script[key].get<std::string>())
                                                               : QString();
    };
    const WorkerHeaders who{text("vendor"), text("branch"), text("device"), text("token")};
    const QUrl url(text("url"));
    if (text("kind") == QLatin1String("http")) {
        const HubReply r = hubRequest(url, text("method").toUtf8(), text("path"), who, text("body").toUtf8());
        Json out = Json::object();
        out["status"] = r.status;
        out["body"] = r.body.toStdString();
        out["cors"] = r.header("Access-Control-Allow-Origin").toStdString();
        std::printf("%s\n", out.dump().c_str());
        std::fflush(stdout);
        return 0;
    }
    ScriptedSocket socket(url, who, text("device"));
    Json out = Json::object();
    const bool open = socket.waitOpen();
    out["open"] = open;
    if (open) {
        std::printf("OPEN\n");
        std::fflush(stdout);
        if (script.contains("send"))
            for (const Json &m : script["send"])
                socket.socket.sendTextMessage(QString::fromStdString(m.get<std::string>()));
        const int expect = script.value("expect", 0);
        socket.waitMessages(expect, script.value("waitMs", 15000));
    }
    Json messages = Json::array();
    for (const QString &m : socket.messages)
        messages.push_back(m.toStdString());
    out["messages"] = messages;
    std::printf("%s\n", out.dump().c_str());
    std::fflush(stdout);
    return 0;
}

} // namespace qiro::lantest
