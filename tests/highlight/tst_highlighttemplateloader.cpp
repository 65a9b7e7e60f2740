/*
 * Fills a templates folder with sound, odd and broken JSON files, then checks what the shared
 * HighlightTemplateLoader makes of them. initTestCase writes the files before a test first asks
 * for the loader, and the tests after it only query, so they do not depend on each other's order.
 * Most queries go from a template name, which is the file name without .json, to its rules, spans,
 * words or block starts. templateForFile goes the other way, from a path and a first line to the
 * name of the template that claims them.
 */
#include <QDir>
#include <QFile>
#include <QtTest>

#include "highlight/highlighttemplateloader.h"
#include "testappdir.h"

// Discovery, ordering and lenient reading of templates/.
class TestHighlightTemplateLoader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void discovery();
    void ruleOrder();
    void malformedFiles_data();
    void malformedFiles();
    void unknownName();
    void templateForFile_data();
    void templateForFile();

private:
    // Needs the templates folder to exist already, since opening a file does not create its
    // folder. It returns void because QVERIFY leaves a function by a bare return.
    static void write(const QString& name, const QByteArray& content)
    {
        QFile file(QStringLiteral("templates/") + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    TestAppDir* appDir = nullptr;
};

void TestHighlightTemplateLoader::initTestCase()
{
    appDir = new TestAppDir;
    // Creates templates and, inside it, a folder whose name ends in .json, which must not be
    // listed as a template.
    QVERIFY(QDir().mkpath(QStringLiteral("templates/y.json")));
    write(QStringLiteral("Pawn.json"), R"({"Highlight": {"Keyword": ["\\bif\\b"]}})");
    // Just the last suffix is cut off, so this template is called "a.b".
    write(QStringLiteral("a.b.json"), "{}");
    // Not listed: the suffix counts only in lower case. The text file and the hidden file below
    // are left out too.
    write(QStringLiteral("x.JSON"), "{}");
    write(QStringLiteral("readme.txt"), "{}");
    write(QStringLiteral(".hidden.json"), "{}");
    // Templates claim files by extension, whole name and first line; A comes
    // before b, so A wins where both claim a file.
    write(QStringLiteral("b.json"), R"({"Extensions": ["X", "md"], "FirstLine": "^#!"})");
    write(QStringLiteral("A.json"),
          R"({"Extensions": ["md", "x"], "Names": ["Makefile"], "FirstLine": "^#!.*\\bperl\\b"})");
    // "json" names the template json, read from json.json, which is missing.
    write(QStringLiteral("json"), R"({"Completion": ["never read"]})");
    // The members stand out of order on purpose, so that the sorting by style shows. "([" is no
    // valid regular expression and must match nothing without spoiling the rest of the file.
    write(QStringLiteral("order.json"), R"({
        "Highlight": {"String": ["s1", "s2"], "Comment": ["c1"], "Number": ["n1"], "keyword": ["k1"],
                      "Function": ["f1", "f2"]},
        "Multihighlight": {"String": [{"Start": "<", "End": ">"}], "Comment": [{"Start": "/\\*", "End": "\\*/"}]},
        "Completion": ["zeta", "alpha"],
        "BlockStart": ["\\{\\s*$", ":$"],
        "FirstLine": "(["
    })");
    write(QStringLiteral("onlycompletion.json"), R"({"Completion": ["print", "pairs"]})");
    // The Keyword list is complete before the text breaks off, yet none of it may be used.
    write(QStringLiteral("broken.json"), R"({"Highlight": {"Keyword": ["x"]}, )");
    // Valid JSON with values of the wrong type next to good ones, so that each list shows whether
    // a bad entry is dropped or kept as an empty one.
    write(QStringLiteral("types.json"), R"({
        "Highlight": {"Keyword": ["ok", 5, null], "Number": "not an array", "String": {"a": 1}},
        "Multihighlight": {"Comment": [{"Start": "<"}, 7, {"Start": 1, "End": ">"}], "String": "x"},
        "Completion": ["word", 42, {"a": 1}],
        "BlockStart": ["then$", 7, "", {"a": 1}],
        "Extensions": "pl", "Names": [5, "Rakefile", null], "FirstLine": 7
    })");
    write(QStringLiteral("twice.json"), R"({"Highlight": {"Keyword": ["first"], "Keyword": ["second"]}})");
    write(QStringLiteral("notobject.json"), R"(["Highlight"])");
}

void TestHighlightTemplateLoader::discovery()
{
    // Sorted without regard to case: "a.b.json" before "A.json" before "b.json".
    const QStringList expected = {QStringLiteral("a.b"),     QStringLiteral("A"),
                                  QStringLiteral("b"),       QStringLiteral("broken"),
                                  QStringLiteral("json"),    QStringLiteral("notobject"),
                                  QStringLiteral("onlycompletion"), QStringLiteral("order"),
                                  QStringLiteral("Pawn"),    QStringLiteral("twice"),
                                  QStringLiteral("types")};
    // The order comes from the full file names: by template name alone, "A" would stand before
    // "a.b".
    QCOMPARE(HighlightTemplateLoader::instance()->templateNames(), expected);
    // A name whose file is missing stays listed and empty.
    QVERIFY(HighlightTemplateLoader::instance()->completions(QStringLiteral("json")).isEmpty());
    QCOMPARE(HighlightTemplateLoader::instance()->highlightRules(QStringLiteral("Pawn")).size(), 1);
}

void TestHighlightTemplateLoader::ruleOrder()
{
    HighlightTemplateLoader* loader = HighlightTemplateLoader::instance();
    // Flattened to "style:pattern", so that one comparison covers content and order.
    QStringList order;
    for (const HighlightRule& rule : loader->highlightRules(QStringLiteral("order")))
        order << rule.style + QLatin1Char(':') + rule.pattern;
    // Upper-case style names sort before lower-case ones; patterns keep their order.
    QCOMPARE(order, QStringList({"Comment:c1", "Function:f1", "Function:f2", "Number:n1", "String:s1",
                                 "String:s2", "keyword:k1"}));

    // Spans are sorted by style as well: the file has String first, the result Comment.
    const QList<MultiHighlightRule> multi = loader->multiHighlightRules(QStringLiteral("order"));
    QCOMPARE(multi.size(), 2);
    QCOMPARE(multi.at(0).style, QStringLiteral("Comment"));
    QCOMPARE(multi.at(0).start, QStringLiteral("/\\*"));
    QCOMPARE(multi.at(0).end, QStringLiteral("\\*/"));
    QCOMPARE(multi.at(1).style, QStringLiteral("String"));

    const QList<CompletionEntry> words = loader->completions(QStringLiteral("order"));
    // Words stay in the order of the file, "zeta" before "alpha", and a plain string gives an
    // entry with an empty detail.
    QCOMPARE(words, QList<CompletionEntry>({{"zeta", ""}, {"alpha", ""}}));
    QCOMPARE(loader->blockStarts(QStringLiteral("order")), QStringList({ "\\{\\s*$", ":$" }));

    // When a key is repeated, the later value replaces the earlier one, so there is one rule and
    // not two.
    const QList<HighlightRule> twice = loader->highlightRules(QStringLiteral("twice"));
    QCOMPARE(twice.size(), 1);
    QCOMPARE(twice.first().pattern, QStringLiteral("second"));
}

void TestHighlightTemplateLoader::malformedFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("rules");
    QTest::addColumn<QStringList>("spans");
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QStringList>("blockStarts");

    QTest::newRow("only completion") << "onlycompletion" << QStringList() << QStringList()
                                     << QStringList({ "print", "pairs" }) << QStringList();
    QTest::newRow("syntax error") << "broken" << QStringList() << QStringList() << QStringList() << QStringList();
    QTest::newRow("top level not an object")
        << "notobject" << QStringList() << QStringList() << QStringList() << QStringList();
    // In a list, a value of the wrong type keeps its place as an empty text: 5 and null give two
    // rules with empty patterns. The same goes for a span's missing or wrong Start or End. A
    // member that should be a list but is not, such as Number here, gives nothing.
    QTest::newRow("wrong member types") << "types" << QStringList({ "Keyword:ok", "Keyword:", "Keyword:" })
                                        << QStringList({ "Comment:<:", "Comment::", "Comment::>" })
                                        << QStringList({ "word", "", "" })
                                        // Only non-empty texts name block starts.
                                        << QStringList({ "then$" });
}

void TestHighlightTemplateLoader::malformedFiles()
{
    QFETCH(QString, name);
    QFETCH(QStringList, rules);
    QFETCH(QStringList, spans);
    QFETCH(QStringList, words);
    QFETCH(QStringList, blockStarts);
    HighlightTemplateLoader* loader = HighlightTemplateLoader::instance();
    // A file that cannot be used is still listed, just without content.
    QVERIFY(loader->templateNames().contains(name));

    QStringList gotRules;
    for (const HighlightRule& rule : loader->highlightRules(name))
        gotRules << rule.style + QLatin1Char(':') + rule.pattern;
    QCOMPARE(gotRules, rules);
    QStringList gotSpans;
    for (const MultiHighlightRule& rule : loader->multiHighlightRules(name))
        gotSpans << rule.style + QLatin1Char(':') + rule.start + QLatin1Char(':') + rule.end;
    QCOMPARE(gotSpans, spans);
    QStringList gotWords;
    for (const CompletionEntry& entry : loader->completions(name)) {
        QVERIFY(entry.detail.isEmpty());
        gotWords << entry.word;
    }
    QCOMPARE(gotWords, words);
    QCOMPARE(loader->blockStarts(name), blockStarts);
}

void TestHighlightTemplateLoader::unknownName()
{
    HighlightTemplateLoader* loader = HighlightTemplateLoader::instance();
    // The sorting ignores case but the lookup does not: "Pawn" exists, "pawn" does not. "ORDER"
    // below fails in the same way.
    QVERIFY(loader->highlightRules(QStringLiteral("pawn")).isEmpty());
    QVERIFY(loader->multiHighlightRules(QStringLiteral("nothing")).isEmpty());
    QVERIFY(loader->completions(QString()).isEmpty());
    QVERIFY(loader->blockStarts(QStringLiteral("ORDER")).isEmpty());
}

void TestHighlightTemplateLoader::templateForFile_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("firstLine");
    QTest::addColumn<QString>("expected");
    QTest::newRow("extension claimed twice: first template") << "notes.md" << "" << "A";
    // A comes first and claims "x", but b claims "X" exactly, and an exact match in any template
    // goes before one that differs in case.
    QTest::newRow("same case before other case") << "run.X" << "" << "b";
    QTest::newRow("same case, other template") << "run.x" << "" << "A";
    // Neither template has "MD" as written, so case is ignored and the first of the two that claim
    // "md" wins.
    QTest::newRow("other case") << "README.MD" << "" << "A";
    QTest::newRow("name, in a folder") << "/some/dir/Makefile" << "" << "A";
    QTest::newRow("names keep their case") << "makefile" << "" << "";
    // The 5 and the null beside "Rakefile" do not spoil the list.
    QTest::newRow("name among other values") << "Rakefile" << "" << "types";
    QTest::newRow("extensions not a list") << "script.pl" << "" << "";
    QTest::newRow("first line") << "tool" << "#!/usr/bin/perl -w" << "A";
    // A also wants the word perl in the line, so it passes, and b takes anything that starts with
    // "#!".
    QTest::newRow("first line of the next template") << "tool" << "#!/bin/sh" << "b";
    // The first line alone would lead to b; the extension is looked at first and gives A.
    QTest::newRow("extension before first line") << "notes.md" << "#!/bin/sh" << "A";
    // The line equals the broken pattern of the template order, so even a literal comparison would
    // show up here as a match.
    QTest::newRow("invalid pattern matches nothing") << "tool" << "([" << "";
    QTest::newRow("dot only in a folder name") << "dir.md/file" << "" << "";
    QTest::newRow("empty extension") << "file." << "" << "";
    // Without a path there is no claim at all, although b would match this first line.
    QTest::newRow("no path") << "" << "#!/bin/sh" << "";
}

void TestHighlightTemplateLoader::templateForFile()
{
    QFETCH(QString, path);
    QFETCH(QString, firstLine);
    QFETCH(QString, expected);
    const QString name = HighlightTemplateLoader::instance()->templateForFile(path, firstLine);
    QCOMPARE(name, expected);
    // No claim is told apart from a claim by the null string.
    QCOMPARE(name.isNull(), expected.isEmpty());
}

QTEST_GUILESS_MAIN(TestHighlightTemplateLoader)
#include "tst_highlighttemplateloader.moc"
