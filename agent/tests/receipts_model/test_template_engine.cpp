// The Jinja-syntax template engine: compared with Python's jinja2 on a
// corpus of templates and payloads, plus our own escaping and limits.

#include "qiro_test_paths.h"
#include "receipts/template_engine.h"
#include "template_corpus.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using namespace qiro::agent::receipts;

namespace {

// Each call builds its own engine, so no registered template or setting carries over from one
// check to the next. An exception from adding or from rendering passes straight to the caller,
// which lets tests expect TemplateError around this one call.
std::string render(std::string_view source, const Json &payload, TemplateEscape escape = TemplateEscape::None,
                   TemplateLimits limits = {}) {
    TemplateEngine engine(escape, limits);
    engine.add_template("tpl", source);
    return engine.render("tpl", payload);
}

} // namespace

// Qt Test runs the private slots as tests. The slot ending in _data is not a test itself: it
// supplies the rows for the slot of the same name, which then runs once per row.
class TemplateEngineTest : public QObject {
    Q_OBJECT

private slots:
    void matchesJinja2();
    void escapesValuesForJson();
    void limits();
    void longChainsCountTowardNesting_data();
    void longChainsCountTowardNesting();
};

void TemplateEngineTest::matchesJinja2() {
    const QString python = QStandardPaths::findExecutable("python3");
    if (python.isEmpty()) QSKIP("python3 is not installed");
    const auto cases = corpus();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Json input = Json::array();
    // The payload travels as a string holding JSON text, not as a nested value. Array order
    // matters, because results are later matched to cases by index.
    for (const auto &c : cases)
        input.push_back({{"template", c.tpl}, {"payload", c.payload}});
    QFile file(dir.filePath("cases.json"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(input.dump()));
    // Closing flushes buffered bytes to disk; the child process could otherwise read a truncated
    // file.
    file.close();

    QProcess process;
    process.start(python, {qiro_test_paths::testDataDir() + "/jinja_reference.py", file.fileName()});
    // Also fails if the process could not be started, not only after 60 seconds.
    QVERIFY(process.waitForFinished(60000));
    const QByteArray err = process.readAllStandardError();
    // Must come before the exit code check. A missing jinja2 module skips the test, while another
    // script failure falls through and fails it.
    if (process.exitCode() != 0 && err.contains("No module named 'jinja2'")) QSKIP("python3-jinja2 is not installed");
    QCOMPARE(process.exitCode(), 0);
    const Json reference = Json::parse(process.readAllStandardOutput().toStdString());
    // Guards the loop below, which indexes both sequences with the same i.
    QCOMPARE(reference.size(), cases.size());

    int failures = 0;
    int renderedOk = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        bool ok = true;
        std::string out;
        try {
            out = render(cases[i].tpl, Json::parse(cases[i].payload));
        } catch (const TemplateError &e) {
            ok = false;
            out = e.what();
        }
        const bool refOk = reference[i]["ok"].get<bool>();
        const std::string refOut = reference[i]["out"].get<std::string>();
        // A case agrees when both engines refuse, or when both render the same text. Error
        // messages are not compared, since their wording may differ.
        if (ok != refOk || (ok && out != refOut)) {
            // Mismatches are counted rather than ending the test, so one run reports every
            // differing case.
            ++failures;
            qWarning().noquote() << "template:" << QString::fromStdString(cases[i].tpl).left(120)
                                 << "\npayload:" << QString::fromStdString(cases[i].payload).left(40)
                                 << "\njinja2:" << refOk << QString::fromStdString(refOut) << "\nours:  " << ok
                                 << QString::fromStdString(out);
        }
        renderedOk += refOk ? 1 : 0;
    }
    QCOMPARE(failures, 0);
    // The corpus exercises both rendering and refusal.
    QVERIFY(renderedOk > 150);
    QVERIFY(renderedOk < static_cast<int>(cases.size()));
}

void TemplateEngineTest::escapesValuesForJson() {
    const Json payload = {{"name", "Sara \"Q\" \\ \n\t\x01"}, {"list", Json::array({"a\"b"})}};
    // The expected value is a raw literal, so \n here is a backslash followed by n. The brackets
    // and outer quotes come from the template, the escapes from the value.
    QCOMPARE(render(R"(["{{ name }}"])", payload, TemplateEscape::JsonString),
             std::string(R"(["Sara \"Q\" \\ \n\t\u0001"])"));
    // Round trip: parsing the rendered text must give back the original name, control character
    // included.
    QCOMPARE(Json::parse(render(R"(["{{ name }}"])", payload, TemplateEscape::JsonString))[0].get<std::string>(),
             payload["name"].get<std::string>());
    // tojson and safe opt out: their text is JSON (or trusted) already.
    QCOMPARE(render(R"({{ list|tojson }})", payload, TemplateEscape::JsonString), std::string(R"(["a\"b"])"));
    QCOMPARE(render("{{ '\"x\"'|safe }}", payload, TemplateEscape::JsonString), std::string("\"x\""));
    // Template text itself is never altered.
    QCOMPARE(render("{\"a\": \"{{ 'q\"' }}\"}", payload, TemplateEscape::JsonString),
             std::string("{\"a\": \"q\\\"\"}"));
    QCOMPARE(render(R"({{ name }})", payload), payload["name"].get<std::string>());
}

void TemplateEngineTest::limits() {
    const Json payload = Json::object();
    // Output, loops and nesting are bounded; each ends in a TemplateError, not a crash.
    TemplateLimits small;
    small.max_output_bytes = 1000;
    QVERIFY_THROWS_EXCEPTION(TemplateError,
                             render("{% for i in range(2000) %}x{% endfor %}", payload, TemplateEscape::None, small));
    // Runs under the default limits and asks for 100 billion characters from a very short
    // template.
    QVERIFY_THROWS_EXCEPTION(TemplateError, render("{{ 'x' * 100000000000 }}", payload));
    QVERIFY_THROWS_EXCEPTION(TemplateError, render("{% for i in range(100000000) %}{% endfor %}", payload));
    // Neither loop is long by itself, but together they make 1000 * 1000 = 1,000,000 inner passes,
    // so iterations must add up across nested loops.
    QVERIFY_THROWS_EXCEPTION(
        TemplateError, render("{% for i in range(1000) %}{% for j in range(1000) %}{% endfor %}{% endfor %}", payload));
    std::string parens = std::string(5000, '(') + "1" + std::string(5000, ')');
    QVERIFY_THROWS_EXCEPTION(TemplateError, render("{{ " + parens + " }}", payload));
    std::string ifs;
    for (int i = 0; i < 500; ++i)
        ifs += "{% if true %}";
    // The closing tags balance the 500 openings, so depth is what gets refused, not a syntax
    // error.
    for (int i = 0; i < 500; ++i)
        ifs += "{% endif %}";
    QVERIFY_THROWS_EXCEPTION(TemplateError, render(ifs, payload));
    // The left operand is the largest signed 64-bit integer. Python would widen the result; this
    // engine must refuse it.
    QVERIFY_THROWS_EXCEPTION(TemplateError, render("{{ 9223372036854775807 + 1 }}", payload));
    // Values that grow on every iteration: nesting, doubling texts and lists, replacement blow-up.
    QVERIFY_THROWS_EXCEPTION(TemplateError,
                             render("{% set ns = namespace(v=[]) %}{% for i in range(100000) %}{% set ns.v = [ns.v] %}"
                                    "{% endfor %}{{ ns.v }}",
                                    payload));
    // Doubling two characters 100 times would need 2^101 characters, yet nothing is ever printed.
    QVERIFY_THROWS_EXCEPTION(
        TemplateError, render("{% set ns = namespace(s='ab') %}{% for i in range(100) %}{% set ns.s = ns.s ~ ns.s %}"
                              "{% endfor %}",
                              payload));
    QVERIFY_THROWS_EXCEPTION(
        TemplateError, render("{% set ns = namespace(v=[1]) %}{% for i in range(100) %}{% set ns.v = ns.v + ns.v %}"
                              "{% endfor %}",
                              payload));
    // The list would end at only 90,000 items, but building a new list on each pass adds up to
    // about 4 billion copied items. The lowered max_work bounds that total.
    QVERIFY_THROWS_EXCEPTION(
        TemplateError, render("{% set ns = namespace(v=[]) %}{% for i in range(90000) %}{% set ns.v = ns.v + [i] %}"
                              "{% endfor %}",
                              payload, TemplateEscape::None, TemplateLimits{.max_work = 1000000}));
    // Four million characters, each replaced by eight, would give 32 million.
    QVERIFY_THROWS_EXCEPTION(TemplateError, render("{{ ('x' * 4000000)|replace('x', 'yyyyyyyy') }}", payload));
    std::string wraps;
    for (int i = 0; i < 200; ++i)
        wraps += "{% set x = [x] %}";
    QVERIFY_THROWS_EXCEPTION(TemplateError, render(wraps, payload));
    std::string deepContext = std::string(1000, '[') + std::string(1000, ']');
    // The template never reads x, so the refusal must come from the payload's own depth.
    QVERIFY_THROWS_EXCEPTION(TemplateError, render("{{ 1 }}", Json{{"x", Json::parse(deepContext)}}));
    QCOMPARE(render("{% for i in range(3) %}{{ i }}{% endfor %}", payload), std::string("012"));
}

void TemplateEngineTest::longChainsCountTowardNesting_data() {
    QTest::addColumn<QString>("head");
    QTest::addColumn<QString>("link"); // repeated after the head
    QTest::addColumn<QString>("shortResult");
    // Forty links are a long but fair expression; 100,000 would nest once per
    // link when parsed, evaluated and destroyed.
    QTest::newRow("plus") << "1"
                          << "+1"
                          << "41";
    QTest::newRow("minus") << "0"
                           << "-1"
                           << "-40";
    QTest::newRow("times") << "1"
                           << "*1"
                           << "1";
    QTest::newRow("power") << "1"
                           << "**1"
                           << "1";
    QTest::newRow("and") << "true"
                         << " and true"
                         << "True";
    QTest::newRow("or") << "false"
                        << " or false"
                        << "False";
    QTest::newRow("filters") << "'A'"
                             << "|lower"
                             << "a";
    // This row and the next rely on the payload built in the test: exactly 40 links reach the
    // empty innermost value.
    QTest::newRow("attributes") << "d"
                                << ".d"
                                << "{}";
    QTest::newRow("items") << "l"
                           << "[0]"
                           << "[]";
    QTest::newRow("tests") << "1"
                           << " is defined"
                           << "True";
}

void TemplateEngineTest::longChainsCountTowardNesting() {
    QFETCH(QString, head);
    QFETCH(QString, link);
    QFETCH(QString, shortResult);
    Json payload = Json::object();
    Json d = Json::object();
    Json l = Json::array();
    // Each pass wraps the previous value once, so the depth equals the 40 links of the short
    // chain. Change both numbers together.
    for (int i = 0; i < 40; ++i) {
        d = Json{{"d", d}};
        l = Json::array({l});
    }
    payload["d"] = d;
    payload["l"] = l;
    auto chain = [&](int links) {
        std::string source = "{{ " + head.toStdString();
        for (int i = 0; i < links; ++i)
            source += link.toStdString();
        return source + " }}";
    };
    QCOMPARE(QString::fromStdString(render(chain(40), payload)), shortResult);
    // On a worker thread's modest stack, as renders run in the agent: the
    // refusal must come without recursing once per link anywhere.
    QString error;
    // The result goes into a captured string, read only after wait() has returned.
    std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            render(chain(100000), payload);
            // Lacks the expected phrase, so a chain that renders fails the final check.
            error = QStringLiteral("accepted");
        } catch (const TemplateError &e) {
            error = QString::fromUtf8(e.what());
        }
    }));
    // Has to be set before start(). One MiB over 100,000 links leaves about 10 bytes per link, too
    // little for even one stack frame each.
    worker->setStackSize(1024 * 1024);
    worker->start();
    QVERIFY(worker->wait(60000));
    QVERIFY2(error.contains(QStringLiteral("nested too deeply")), qPrintable(error));
    // Flat forms stay unbounded in length: a concatenation is one node.
    std::string concat = "{{ 'a'";
    for (int i = 0; i < 2000; ++i)
        concat += "~'a'";
    // One leading 'a' plus 2000 appended ones.
    QCOMPARE(render(concat + " }}", payload).size(), std::size_t(2001));
}

// No application object is created, so the tests rely on blocking waits instead of an event loop.
QTEST_APPLESS_MAIN(TemplateEngineTest)
#include "test_template_engine.moc"
