/*
 * Checks the shipped highlighting data through the classes that read it. initTestCase() copies the
 * templates and skins to the relative directories "templates" and "skins" before a loader is first
 * used; even the data slots depend on that, as they list the skins. Both loaders are shared
 * instances, so a test that needs a certain skin loads it itself. The span tests go furthest: they
 * highlight a small document and turn the resulting colours back into letters that can be compared
 * with the expected text.
 */
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegExp>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QtTest>

#include "ground/resourceinit.h"
#include "highlight/highlighttemplateloader.h"
#include "highlight/skinloader.h"
#include "highlight/syntaxhighlighter.h"
#include "testappdir.h"

// The templates and skins shipped in data/: every pattern is a valid regular
// expression, every style a template uses is coloured by every skin, every
// skin is complete, and the spans of the shipped templates (comments,
// docstrings, strings) open and close where their languages say.
class TestShippedData : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void templatesShipped();
    void patternsValid();
    void stylesCoveredBySkins_data();
    void stylesCoveredBySkins();
    void skinsComplete_data();
    void skinsComplete();
    void spans_data();
    void spans();
    void templateForFile_data();
    void templateForFile();

private:
    // Set in initTestCase() and kept through the run, because later tests still read the copied
    // skins by relative path.
    TestAppDir* appDir = nullptr;
};

void TestShippedData::initTestCase()
{
    appDir = new TestAppDir;
    QVERIFY(TestAppDir::copyTree(QStringLiteral(QUORVANE_SOURCE_DIR "/data/templates"), QStringLiteral("templates")));
    QVERIFY(TestAppDir::copyTree(QStringLiteral(QUORVANE_SOURCE_DIR "/data/skins"), QStringLiteral("skins")));
}

// Template names are checked for presence, so further templates may be added freely. The skin list
// is compared as a whole, so a new skin has to be entered here in its sorted place.
void TestShippedData::templatesShipped()
{
    const QStringList names = HighlightTemplateLoader::instance()->templateNames();
    for (const char* name : {"C", "C++", "JSON", "Lua", "Pawn", "Python", "Shell"}) {
        QVERIFY2(names.contains(QLatin1String(name)), name);
        QVERIFY2(!HighlightTemplateLoader::instance()->highlightRules(QLatin1String(name)).isEmpty(), name);
        QVERIFY2(!HighlightTemplateLoader::instance()->completions(QLatin1String(name)).isEmpty(), name);
    }
    QCOMPARE(SkinLoader::instance()->skinNames(), QStringList({QStringLiteral("Dark"), QStringLiteral("Light")}));
}

// Collects the patterns of single-line rules, both ends of multi-line rules and the block starts
// of a template, then builds a QRegExp from each. An empty pattern is valid to QRegExp, so it
// needs its own check.
void TestShippedData::patternsValid()
{
    HighlightTemplateLoader* loader = HighlightTemplateLoader::instance();
    for (const QString& name : loader->templateNames()) {
        QStringList patterns;
        for (const HighlightRule& rule : loader->highlightRules(name))
            patterns << rule.pattern;
        for (const MultiHighlightRule& rule : loader->multiHighlightRules(name))
            patterns << rule.start << rule.end;
        patterns << loader->blockStarts(name);
        for (const QString& pattern : qAsConst(patterns)) {
            const QRegExp regExp(pattern, Qt::CaseSensitive, QRegExp::RegExp);
            QVERIFY2(regExp.isValid(), qPrintable(name + QStringLiteral(": ") + pattern + QStringLiteral(": ")
                                                  + regExp.errorString()));
            // An empty pattern colours nothing and is a slip in the file.
            QVERIFY2(!pattern.isEmpty(), qPrintable(name));
        }
    }
}

void TestShippedData::stylesCoveredBySkins_data()
{
    QTest::addColumn<QString>("skin");
    for (const QString& skin : SkinLoader::instance()->skinNames())
        QTest::newRow(qPrintable(skin)) << skin;
}

void TestShippedData::stylesCoveredBySkins()
{
    QFETCH(QString, skin);
    // Each row loads its skin first, since the shared loader still holds whatever the previous row
    // or test left in it.
    SkinLoader::instance()->loadSkin(skin);
    HighlightTemplateLoader* loader = HighlightTemplateLoader::instance();
    for (const QString& name : loader->templateNames()) {
        // A set, because several rules of a template can name the same style.
        QSet<QString> styles;
        for (const HighlightRule& rule : loader->highlightRules(name))
            styles << rule.style;
        for (const MultiHighlightRule& rule : loader->multiHighlightRules(name))
            styles << rule.style;
        for (const QString& style : qAsConst(styles)) {
            const QTextCharFormat format = SkinLoader::instance()->syntaxFormat(style);
            // The property is tested before the colour: a format without a foreground also reads
            // as black, and this message names the style that is lacking.
            QVERIFY2(format.hasProperty(QTextFormat::ForegroundBrush),
                     qPrintable(skin + QStringLiteral(" lacks ") + style + QStringLiteral(" of ") + name));
            // Opaque black would make the highlighter skip the style.
            QVERIFY2(format.foreground().color().rgba() != qRgba(0, 0, 0, 255), qPrintable(style));
        }
    }
}

void TestShippedData::skinsComplete_data()
{
    // Both tests take the same "skin" column with one row for each listed skin.
    stylesCoveredBySkins_data();
}

void TestShippedData::skinsComplete()
{
    QFETCH(QString, skin);
    SkinLoader* loader = SkinLoader::instance();
    loader->loadSkin(skin);
    // An empty style.css would load without complaint, so the size has to reveal a lost sheet.
    QVERIFY(loader->styleSheet().size() > 1000);
    // The pack is the skin's name in lower case: "Dark" has to name "dark", which makes the icon
    // path below ":/icons/dark/save.png".
    QCOMPARE(loader->iconPack(), skin.toLower());
    // Comes before the lookup because ":/icons/" is a path in Qt's resource system, not on disk.
    initResources();
    QVERIFY(QFile::exists(QStringLiteral(":/icons/") + loader->iconPack() + QStringLiteral("/save.png")));
    for (const char* element : {"TEXTHIGHLIGHT", "LINEHIGHLIGHT", "BRACEHIGHLIGHT", "LINENUMBERAREA",
                                "ISSUE_WARNING", "ISSUE_ERROR", "ISSUE_FATAL_ERROR"}) {
        const QTextCharFormat format = loader->editorFormat(QLatin1String(element));
        QVERIFY2(format.hasProperty(QTextFormat::BackgroundBrush), element);
        // The current line and the other occurrences keep the syntax colours
        // of their text; every other element gives its own text colour.
        const bool overText = qstrcmp(element, "TEXTHIGHLIGHT") == 0 || qstrcmp(element, "LINEHIGHLIGHT") == 0;
        // The comparison demands opposite things of the two groups: for "LINEHIGHLIGHT" overText
        // is true and a foreground must be absent, for "ISSUE_ERROR" it is false and one must be
        // present.
        QVERIFY2(format.hasProperty(QTextFormat::ForegroundBrush) != overText, element);
    }
    // Every file of the skin parses as a JSON object (a slip would silently
    // give empty formats).
    for (const char* file : {"config.json", "syntax.json", "editor.json"}) {
        QFile json(QStringLiteral("skins/") + skin + QLatin1Char('/') + QLatin1String(file));
        QVERIFY(json.open(QIODevice::ReadOnly));
        QJsonParseError error{};
        QVERIFY2(QJsonDocument::fromJson(json.readAll(), &error).isObject(), file);
    }
}

void TestShippedData::spans_data()
{
    QTest::addColumn<QString>("templateName");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("expected");
    // The state of each block after highlighting: 1 where a span runs on into the next line, 0
    // where none is open.
    QTest::addColumn<QList<int>>("states");

    // Letters: C comment, D docstring, S string, '.' anything else.
    QTest::newRow("C block comment") << "C" << QStringList({"int a; /* one", "two", "*/ int b;"})
                                     << QStringList({".......CCCCCC", "CCC", "CC......."}) << QList<int>({1, 1, 0});
    QTest::newRow("C comments on one line") << "C" << QStringList({"/**/ a /* b */ c // d"})
                                            << QStringList({"CCCC...CCCCCCC...CCCC"}) << QList<int>({0});
    QTest::newRow("C opener that holds no closer") << "C" << QStringList({"/*/ a", "b */ c"})
                                                   << QStringList({"CCCCC", "CCCC.."}) << QList<int>({1, 0});
    // An opener counts neither inside a string nor after "//". The quote in the character literal
    // '"' must not open a string either, or the colouring of "a" behind it would be inverted.
    QTest::newRow("C openers in strings and line comments")
        << "C" << QStringList({"s = \"/*\"; // x /* y", "char q = '\"'; t = \"a\";", "p = \"http://x\";"})
        << QStringList({"....SSSS..CCCCCCCCC", ".........SSS......SSS.", "....SSSSSSSSSS."})
        << QList<int>({0, 0, 0});
    // The two leading spaces are part of the coloured range: twelve characters, twelve letters.
    QTest::newRow("C line comment with an odd quote")
        << "C" << QStringList({"  // say \"hi", "x"}) << QStringList({"CCCCCCCCCCCC", "."}) << QList<int>({0, 0});
    QTest::newRow("Python docstring closed at column 0")
        << "Python" << QStringList({"\"\"\"Module.", "text", "\"\"\"", "x = 1"})
        << QStringList({"DDDDDDDDDD", "DDDD", "DDD", "....."}) << QList<int>({1, 1, 0, 0});
    // The first quote of a lone opener at column 0 is coloured as a string.
    QTest::newRow("Python lone opener at column 0")
        << "Python" << QStringList({"\"\"\"", "text", "\"\"\"", "x = 1"})
        << QStringList({"SDD", "DDDD", "DDD", "....."}) << QList<int>({1, 1, 0, 0});
    // The prefix "r" is coloured with the docstring. The single quote in "it's" does not close it,
    // and the empty string '' in the last line does not open one.
    QTest::newRow("Python indented docstring")
        << "Python" << QStringList({"    r'''Raw", "    it's\\n'''", "    y = ''"})
        << QStringList({"....DDDDDDD", "DDDDDDDDDDDDD", "........SS"}) << QList<int>({1, 0, 0});
    QTest::newRow("Python one-line docstrings") << "Python" << QStringList({"\"\"\"Hi.\"\"\" + '''ab'''", "x"})
                                                << QStringList({"DDDDDDDDD...DDDDDDDD", "."}) << QList<int>({0, 0});
    // The last two lines guard the quote counting: an empty string and an escaped quote must both
    // leave the state at 0.
    QTest::newRow("Python openers inside strings and comments")
        << "Python" << QStringList({"s = '\"\"\"'  # x", "t = \"'''\"", "# see \"\"\"", "e = ''", "q = b'\\''"})
        << QStringList({"....SSSSS..CCC", "....SSSSS", "CCCCCCCCC", "....SS", "....SSSSS"})
        << QList<int>({0, 0, 0, 0, 0});
    // A closer needs as many "=" as its opener: "--[==[" ends at "]==]".
    QTest::newRow("Lua block comment") << "Lua" << QStringList({"--[[ a", "b", "]] c = 1", "--[==[ d", "]==]"})
                                       << QStringList({"CCCCCC", "C", "CC......", "CCCCCCCC", "CCCC"})
                                       << QList<int>({1, 1, 0, 1, 0});
    // The third dash turns "---[[" into a plain line comment, so nothing stays open.
    QTest::newRow("Lua openers that open nothing")
        << "Lua" << QStringList({"---[[ on", "s = \"--[[\"", "t = '--[[' -- x", "u = 1"})
        << QStringList({"CCCCCCCC", "....SSSSSS", "....SSSSSS.CCCC", "....."}) << QList<int>({0, 0, 0, 0});
    // The template's one multi-line rule serves the block comments, so long strings leave the
    // state at 0. Over several lines "[[" and "d]]" are coloured within their own lines, and the
    // "c" between them stays plain.
    QTest::newRow("Lua long strings") << "Lua" << QStringList({"a = [[x]] .. [=[y]=]", "b = [[", "c", "d]]"})
                                      << QStringList({"....SSSSS....SSSSSSS", "....SS", ".", "SSS"})
                                      << QList<int>({0, 0, 0, 0});
}

// Each shipped template has one multi-line rule: rules share the block state,
// so a second one would continue every span of the first.
void TestShippedData::spans()
{
    QFETCH(QString, templateName);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, expected);
    QFETCH(QList<int>, states);

    QCOMPARE(HighlightTemplateLoader::instance()->multiHighlightRules(templateName).size(), 1);
    SkinLoader* skin = SkinLoader::instance();
    skin->loadSkin(QStringLiteral("Light"));
    QHash<QRgb, QChar> letterOf;
    letterOf.insert(skin->syntaxFormat(QStringLiteral("Comment")).foreground().color().rgb(), QLatin1Char('C'));
    letterOf.insert(skin->syntaxFormat(QStringLiteral("Docstring")).foreground().color().rgb(), QLatin1Char('D'));
    letterOf.insert(skin->syntaxFormat(QStringLiteral("String")).foreground().color().rgb(), QLatin1Char('S'));
    // Two styles with the same colour would overwrite each other's entry and make the letters
    // ambiguous, so three distinct colours are a precondition for the rest.
    QCOMPARE(letterOf.size(), 3);

    QTextDocument document;
    document.setPlainText(lines.join(QLatin1Char('\n')));
    // Declared after the document and therefore destroyed before it.
    SyntaxHighlighter highlighter;
    highlighter.setTemplate(templateName);
    highlighter.setDocument(&document);
    // The formats are read right below with no event loop in between, so the highlighting has to
    // be complete when this returns.
    highlighter.rehighlight();

    QStringList got;
    QList<int> gotStates;
    for (QTextBlock block = document.firstBlock(); block.isValid(); block = block.next()) {
        // A block's length includes its separator: "two" has length 4 and gets three letters.
        QString letters(block.length() - 1, QLatin1Char('.'));
        for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
            const QChar letter = letterOf.value(range.format.foreground().color().rgb(), QLatin1Char('.'));
            // Where ranges overlap the later one wins. The second bound keeps a range that reaches
            // past the text from writing outside the string.
            for (int i = range.start; i < range.start + range.length && i < letters.size(); ++i)
                letters[i] = letter;
        }
        got << letters;
        // A block the highlighter did not touch has state -1, so an expected 0 also proves that
        // the block was handled.
        gotStates << block.userState();
    }
    QCOMPARE(got, expected);
    QCOMPARE(gotStates, states);
}

void TestShippedData::templateForFile_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("firstLine");
    QTest::addColumn<QString>("expected");
    QTest::newRow("sh") << "run.sh" << "" << "Shell";
    QTest::newRow("zsh") << "prompt.zsh" << "" << "Shell";
    QTest::newRow(".zshrc") << "/home/u/.zshrc" << "" << "Shell";
    QTest::newRow("dash") << "tool" << "#!/bin/dash" << "Shell";
    QTest::newRow("zsh by env") << "tool" << "#!/usr/bin/env zsh" << "Shell";
    QTest::newRow("ksh") << "tool" << "#!/bin/ksh -e" << "Shell";
    // The name ends in "sh", so matching on the ending alone would wrongly take it for a shell
    // script of this family.
    QTest::newRow("csh is another language") << "tool" << "#!/bin/csh" << "";
    QTest::newRow("python") << "tool" << "#!/usr/bin/env python3" << "Python";
    QTest::newRow("hxx") << "vector.hxx" << "" << "C++";
    QTest::newRow("C++ header without extension") << "vector" << "// <vector> -*- C++ -*-" << "C++";
    // Here the extension decides against the first line; in the row above there is no extension,
    // and the same kind of marker decides.
    QTest::newRow("h stays C") << "stdio.h" << "/* -*- C++ -*- */" << "C";
}

void TestShippedData::templateForFile()
{
    QFETCH(QString, path);
    QFETCH(QString, firstLine);
    QFETCH(QString, expected);
    QCOMPARE(HighlightTemplateLoader::instance()->templateForFile(path, firstLine), expected);
}

// The document, its layouts and its fonts need a GUI application, unlike the matcher tests.
QTEST_MAIN(TestShippedData)
#include "tst_shippeddata.moc"
