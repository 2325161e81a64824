// qiro-update-helper --request FILE [--commit-wait-ms N] [--exit-wait-ms N] [--preparation-limit-ms N]
#include "update_helper/update_helper.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const auto value = [&args](const char *name) {
        const qsizetype at = args.indexOf(QString::fromLatin1(name));
        return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : QString();
    };
    const QString request = value("--request");
    if (request.isEmpty()) {
        std::fprintf(stderr, "usage: qiro-update-helper --request FILE\n");
        return 2;
    }
    qiro::runner::UpdateHelperOptions options;
    if (const int ms = value("--commit-wait-ms").toInt(); ms > 0) options.commitWait = std::chrono::milliseconds(ms);
    if (const int ms = value("--exit-wait-ms").toInt(); ms > 0) options.exitWait = std::chrono::milliseconds(ms);
    bool given = false;
    if (const int ms = value("--preparation-limit-ms").toInt(&given); given && ms >= 0)
        options.preparationLimit = std::chrono::milliseconds(ms);
    const int code = qiro::runner::runUpdateHelper(request, options);
    // The app keeps the helper's output when the preparation fails; its last line names the code.
    std::fprintf(stderr, "exit=%d\n", code);
    return code;
}
