#include <algorithm>

#include <QDir>
#include <QFile>
#include <QPlainTextDocumentLayout>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QtTest>

#include "highlight/skinloader.h"
#include "highlight/syntaxhighlighter.h"
#include "testappdir.h"

namespace {
// Lines that open, close and hide the spans of the test templates.
const char* const pieces[] = {"/* a", "b */ c", "// x /* y", "d", "'q' d", "\"\"\" s", "x;", "if(1)", "q z", ""};
// Two highlighters of one template: one colours the whole of a document as
// QSyntaxHighlighter does, the other colours another document on demand.
struct WholeAndOnDemand
{
    WholeAndOnDemand(const QString& templateName, QTextDocument* wholeDocument, QTextDocument* demandDocument)
    {
        whole.setTemplate(templateName);
        demand.setTemplate(templateName);
        whole.setDocument(wholeDocument);
        whole.rehighlight();
        demand.colourOnDemand(demandDocument);
    }

    SyntaxHighlighter whole;
    SyntaxHighlighter demand;
};
} // namespace

// Colours of the single-line and multi-line passes, block states and
// recolouring after a skin change. Each character's colour is written as one
// letter: the first letter of its style, '.' for uncoloured, '?' for a colour
// the skin does not give any style.
class TestSyntaxHighlighter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void colours_data();
    void colours();
    void noTemplate();
    void skinChange();
    void blackMultiLineStyle();
    void templateSwitch();
    void editsRecolourFollowingLines();
    void colourOnDemandMatchesWholeColouring_data();
    void colourOnDemandMatchesWholeColouring();
    void statesOfALargeTextMatchWholeColouring_data();
    void statesOfALargeTextMatchWholeColouring();
    void hostileLinesStayCheap_data();
    void hostileLinesStayCheap();

private:
    static void write(const QString& path, const QByteArray& content)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    QString letters(const QTextBlock& block) const;

    TestAppDir* appDir = nullptr;
    QHash<QRgb, QChar> letterOf;
};

void TestSyntaxHighlighter::initTestCase()
{
    appDir = new TestAppDir;
    QVERIFY(QDir().mkpath(QStringLiteral("templates")));
    QVERIFY(QDir().mkpath(QStringLiteral("skins/One")));
    QVERIFY(QDir().mkpath(QStringLiteral("skins/Two")));

    // Reservation rules of the single-line pass.
    write(QStringLiteral("templates/Reserve.json"), R"json({"Highlight": {
        "String": ["'[^']*'"],
        "Comment": ["//.*"],
        "Number": ["[0-9]+"],
        "Keyword": ["\\bif\\b"],
        "Function": ["\\b[A-Za-z_][A-Za-z0-9_]*(?=\\s*\\()", "\\bcall[0-9]+(?=\\s*\\()"]
    }})json");
    // A string that runs to the line's end, over a function name, and a
    // later rule.
    write(QStringLiteral("templates/Tail.json"), R"json({"Highlight": {
        "Comment": ["//.*"],
        "Function": ["\\b[a-z]+(?=\\()"],
        "String": ["'.*"],
        "Type": ["a g", "\\bint\\b"]
    }})json");
    // A line comment held by an earlier rule, and a block-comment opener
    // behind it.
    write(QStringLiteral("templates/HeldComment.json"), R"json({
        "Highlight": {"Atom": ["\\[.*"], "Comment": ["--"]},
        "Multihighlight": {"Comment": [{"Start": "\\{", "End": "\\}"}]}
        })json");
    write(QStringLiteral("templates/Order.json"), R"json({"Highlight": {
        "Bb": ["cd", "jkl"],
        "Aa": ["ab", "k"],
        "Black": ["xy"],
        "Missing": ["mn"],
        "Keyword": ["xyz", "mno"],
        "Atom": ["\\[[^\\]]*\\]"],
        "Comment": ["#[a-z]+"]
    }})json");
    write(QStringLiteral("templates/Multi.json"), R"json({
        "Highlight": {"Comment": ["//.*"], "String": ["'[^']*'"]},
        "Multihighlight": {
            "Comment": [{"Start": "/\\*", "End": "\\*/"}],
            "String": [{"Start": "\"\"\"", "End": "\"\"\""}]
        }})json");
    // One multi-line rule, as the shipped templates have, and a later rule of
    // another style.
    write(QStringLiteral("templates/Single.json"), R"json({
        "Highlight": {"Comment": ["//.*"], "Keyword": ["\\bd\\b"]},
        "Multihighlight": {"Comment": [{"Start": "/\\*", "End": "\\*/"}]}
        })json");
    write(QStringLiteral("templates/After.json"), R"json({
        "Highlight": {"Comment": ["//.*"]},
        "Multihighlight": {"Comment": [{"Start": "/\\*", "End": "\\*/"}], "String": [{"Start": "x", "End": ";"}]}
        })json");
    write(QStringLiteral("templates/Empty.json"), R"json({
        "Highlight": {"Keyword": ["", "x*", 7], "Number": ["\\b"]},
        "Multihighlight": {"String": [{"Start": "", "End": ""}, {"Start": "q*", "End": "z*"}]}
        })json");
    write(QStringLiteral("templates/Invalid.json"), R"json({
        "Highlight": {"Keyword": ["(unclosed", "ok"]},
        "Multihighlight": {"String": [{"Start": "[", "End": "x"}]}
        })json");
    // What a user could write: a back-reference to a repeated group.
    write(QStringLiteral("templates/Catastrophic.json"), R"json({"Highlight": {"Keyword": ["(a*)\\1b"]}})json");
    // The shipped templates and skin, for lines made to be expensive.
    const QString source = QStringLiteral(QUORVANE_SOURCE_DIR "/data");
    for (const QString& name : QDir(source + QStringLiteral("/templates")).entryList({QStringLiteral("*.json")}))
        QVERIFY(QFile::copy(source + QStringLiteral("/templates/") + name, QStringLiteral("templates/Shipped") + name));
    QVERIFY(QDir().mkpath(QStringLiteral("skins/Light")));
    for (const QString& name : QDir(source + QStringLiteral("/skins/Light")).entryList(QDir::Files))
        QVERIFY(QFile::copy(source + QStringLiteral("/skins/Light/") + name, QStringLiteral("skins/Light/") + name));
    write(QStringLiteral("templates/BlackSpan.json"), R"json({
        "Multihighlight": {"Black": [{"Start": "<", "End": ">"}]}
        })json");

    const QByteArray colours = R"json({
        "Comment": {"color": "#808080"}, "String": {"color": "#00AA00"}, "Number": {"color": "#00AAAA"},
        "Keyword": {"color": "#AA0000"}, "Function": {"color": "#0000FF"}, "Aa": {"color": "#111111"},
        "Bb": {"color": "#222222"}, "Atom": {"color": "#333333"}, "Black": {"color": "#000000"},
        "Type": {"color": "#444444"}
    })json";
    write(QStringLiteral("skins/One/style.css"), "");
    write(QStringLiteral("skins/One/syntax.json"), colours);
    write(QStringLiteral("skins/Two/style.css"), "");
    write(QStringLiteral("skins/Two/syntax.json"), R"json({"Keyword": {"color": "#123456"}})json");
    SkinLoader::instance()->loadSkin(QStringLiteral("One"));

    letterOf = {{qRgb(0x80, 0x80, 0x80), 'C'}, {qRgb(0, 0xaa, 0), 'S'}, {qRgb(0, 0xaa, 0xaa), 'N'},
                {qRgb(0xaa, 0, 0), 'K'},       {qRgb(0, 0, 0xff), 'F'},  {qRgb(0x11, 0x11, 0x11), 'a'},
                {qRgb(0x22, 0x22, 0x22), 'b'}, {qRgb(0x33, 0x33, 0x33), 'A'}, {qRgb(0, 0, 0), '0'},
                {qRgb(0x12, 0x34, 0x56), 'k'}, {qRgb(0x44, 0x44, 0x44), 'T'}};
}

QString TestSyntaxHighlighter::letters(const QTextBlock& block) const
{
    QString result(block.length() - 1, QLatin1Char('.'));
    for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
        if (!range.format.hasProperty(QTextFormat::ForegroundBrush))
            continue;
        const QChar letter = letterOf.value(range.format.foreground().color().rgb(), QLatin1Char('?'));
        for (int i = range.start; i < range.start + range.length && i < result.size(); ++i)
            result[i] = letter;
    }
    return result;
}

void TestSyntaxHighlighter::colours_data()
{
    QTest::addColumn<QString>("templateName");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QList<int>>("states");

    // Comment sorts first and reserves the slashes to the end of the line;
    // the string's last character lies inside it.
    QTest::newRow("comment inside string") << "Reserve" << QStringList({"s = 'a//b';"})
                                           << QStringList({"......CCCCC"}) << QList<int>({0});
    QTest::newRow("function recoloured by keyword")
        << "Reserve" << QStringList({"if(x) f2(y)"}) << QStringList({"KK....FF..."}) << QList<int>({0});
    QTest::newRow("number inside function") << "Reserve" << QStringList({"call2(1)"})
                                            << QStringList({"FFFFF.N."}) << QList<int>({0});
    QTest::newRow("enclosing match colours over")
        << "Order" << QStringList({"jkl"}) << QStringList({"bbb"}) << QList<int>({0});
    QTest::newRow("adjacent ranges") << "Order" << QStringList({"abcd", "cdab"})
                                     << QStringList({"aabb", "bbaa"}) << QList<int>({0, 0});
    QTest::newRow("black and missing styles reserve nothing")
        << "Order" << QStringList({"xyz mno"}) << QStringList({"KKK.KKK"}) << QList<int>({0});
    QTest::newRow("comment goes on after a rejected match, then stops")
        << "Order" << QStringList({"[#a] #b #c"}) << QStringList({"AAAA.CC..."}) << QList<int>({0});
    // Once the rest of a line is held, later rules colour nothing there; a
    // match that ends on a function name still colours over it.
    QTest::newRow("nothing inside a trailing comment")
        << "Tail" << QStringList({"int f(x) // int g(y) 'a g'"}) << QStringList({"TTT.F....CCCCCCCCCCCCCCCCC"})
        << QList<int>({0});
    QTest::newRow("match ending on a function name in a trailing string")
        << "Tail" << QStringList({"x('a g(b) c d"}) << QStringList({"F.STTTSSSSSSS"}) << QList<int>({0});
    QTest::newRow("opener behind a line comment inside a held range")
        << "HeldComment" << QStringList({"[ -- {", "x"}) << QStringList({"AAAAAA", "."}) << QList<int>({0, 0});
    QTest::newRow("block comment over lines")
        << "Single" << QStringList({"a /* b", "c", "d */ e"}) << QStringList({"..CCCC", "C", "CCCC.."})
        << QList<int>({1, 1, 0});
    QTest::newRow("opener behind a line comment") << "Multi" << QStringList({"// x /* y", "next"})
                                                  << QStringList({"CCCCCCCCC", "...."}) << QList<int>({0, 0});
    QTest::newRow("line comment stops later rules") << "Multi" << QStringList({"// x \"\"\" y", "z"})
                                                    << QStringList({"CCCCCCCCCC", "."}) << QList<int>({0, 0});
    QTest::newRow("one-line block comments") << "Multi" << QStringList({"/* a */ b /* c */"})
                                             << QStringList({"CCCCCCC...CCCCCCC"}) << QList<int>({0});
    // The rule after the Comment rule would open a span at x.
    QTest::newRow("line comment ends the pass") << "After" << QStringList({"// x", "x"})
                                                << QStringList({"CCCC", "S"}) << QList<int>({0, 1});
    // The closing pattern is searched from the opening itself.
    QTest::newRow("closer inside the opener") << "Multi" << QStringList({"/*/ a", "*/"})
                                              << QStringList({"CCC..", ".."}) << QList<int>({0, 0});
    QTest::newRow("same opening and closing pattern")
        << "Multi" << QStringList({"x = \"\"\"doc\"\"\" y", "\"\"\"a", "b", "c\"\"\" d"})
        << QStringList({"....SSS...SSS..", "SSS.", ".", ".SSS.."}) << QList<int>({0, 0, 0, 0});
    // One state serves both rules: behind an open comment the string rule
    // also continues a span from the first character, and the line ends in
    // state 0 only once both have closed.
    QTest::newRow("every rule continues behind state 1")
        << "Multi" << QStringList({"/* a", "b */ c", "d */ e \"\"\" f", "g"})
        << QStringList({"CCCC", "SSSSSS", "SSSSSSSSSS..", "."}) << QList<int>({1, 1, 0, 0});
    // A continued line is not tested for openers inside single-line
    // constructs, so the span colours it from its first character.
    QTest::newRow("continued line holding a line comment")
        << "Single" << QStringList({"/* a", "b // c */ d", "e d"}) << QStringList({"CCCC", "CCCCCCCCCCC", "..K"})
        << QList<int>({1, 0, 0});
    QTest::newRow("empty matches end") << "Empty" << QStringList({"xxa", "", "qqz"})
                                       << QStringList({"KK.", "", "..S"}) << QList<int>({0, 0, 0});
    QTest::newRow("invalid patterns match nothing")
        << "Invalid" << QStringList({"(unclosed ok [x"}) << QStringList({"..........KK..."}) << QList<int>({0});
    QTest::newRow("unknown template") << "Nowhere" << QStringList({"if(x)"}) << QStringList({"....."})
                                      << QList<int>({0});
}

void TestSyntaxHighlighter::colours()
{
    QFETCH(QString, templateName);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, expected);
    QFETCH(QList<int>, states);

    QTextDocument document;
    document.setPlainText(lines.join(QLatin1Char('\n')));
    SyntaxHighlighter highlighter;
    highlighter.setTemplate(templateName);
    highlighter.setDocument(&document);
    highlighter.rehighlight();

    QStringList got;
    QList<int> gotStates;
    for (QTextBlock block = document.firstBlock(); block.isValid(); block = block.next()) {
        got << letters(block);
        gotStates << block.userState();
    }
    QCOMPARE(got, expected);
    QCOMPARE(gotStates, states);
}

void TestSyntaxHighlighter::noTemplate()
{
    QTextDocument document;
    document.setPlainText(QStringLiteral("if(x) // y\n/* z"));
    SyntaxHighlighter highlighter;
    highlighter.setDocument(&document);
    highlighter.rehighlight();
    for (QTextBlock block = document.firstBlock(); block.isValid(); block = block.next()) {
        QVERIFY(block.layout()->formats().isEmpty());
        QCOMPARE(block.userState(), -1);
    }
}

void TestSyntaxHighlighter::skinChange()
{
    QTextDocument first;
    QTextDocument second;
    first.setPlainText(QStringLiteral("if x"));
    second.setPlainText(QStringLiteral("a if"));
    SyntaxHighlighter firstHighlighter;
    SyntaxHighlighter secondHighlighter;
    firstHighlighter.setTemplate(QStringLiteral("Reserve"));
    secondHighlighter.setTemplate(QStringLiteral("Reserve"));
    firstHighlighter.setDocument(&first);
    secondHighlighter.setDocument(&second);
    firstHighlighter.rehighlight();
    secondHighlighter.rehighlight();
    QCOMPARE(letters(first.firstBlock()), QStringLiteral("KK.."));

    SkinLoader::instance()->loadSkin(QStringLiteral("Two"));
    QCOMPARE(letters(first.firstBlock()), QStringLiteral("kk.."));
    QCOMPARE(letters(second.firstBlock()), QStringLiteral("..kk"));

    SkinLoader::instance()->loadSkin(QStringLiteral("One"));
    QCOMPARE(letters(first.firstBlock()), QStringLiteral("KK.."));
    QCOMPARE(letters(second.firstBlock()), QStringLiteral("..KK"));
}

void TestSyntaxHighlighter::blackMultiLineStyle()
{
    // Unlike single-line rules, a span whose style the skin lacks is coloured
    // opaque black.
    QTextDocument document;
    document.setPlainText(QStringLiteral("a <b> c"));
    SyntaxHighlighter highlighter;
    highlighter.setTemplate(QStringLiteral("BlackSpan"));
    highlighter.setDocument(&document);
    highlighter.rehighlight();
    QCOMPARE(letters(document.firstBlock()), QStringLiteral("..000.."));
}

void TestSyntaxHighlighter::templateSwitch()
{
    // One highlighter moved between documents of different templates, with a
    // skin change while the other template is in use.
    QTextDocument first;
    QTextDocument second;
    first.setPlainText(QStringLiteral("if ab"));
    second.setPlainText(QStringLiteral("if ab"));
    SyntaxHighlighter highlighter;
    highlighter.setTemplate(QStringLiteral("Reserve"));
    highlighter.setDocument(&first);
    highlighter.rehighlight();
    QCOMPARE(letters(first.firstBlock()), QStringLiteral("KK..."));

    highlighter.setTemplate(QStringLiteral("Order"));
    highlighter.setDocument(&second);
    highlighter.rehighlight();
    QCOMPARE(letters(second.firstBlock()), QStringLiteral("...aa"));
    SkinLoader::instance()->loadSkin(QStringLiteral("Two"));
    QCOMPARE(letters(second.firstBlock()), QStringLiteral("....."));

    highlighter.setTemplate(QStringLiteral("Reserve"));
    highlighter.setDocument(&first);
    highlighter.rehighlight();
    QCOMPARE(letters(first.firstBlock()), QStringLiteral("kk..."));
    SkinLoader::instance()->loadSkin(QStringLiteral("One"));
    QCOMPARE(letters(first.firstBlock()), QStringLiteral("KK..."));
}

void TestSyntaxHighlighter::editsRecolourFollowingLines()
{
    QTextDocument document;
    document.setPlainText(QStringLiteral("a\nb\nc"));
    // A document reports edits only once it has a layout, as in an editor.
    document.documentLayout();
    SyntaxHighlighter highlighter;
    highlighter.setTemplate(QStringLiteral("Single"));
    // As in the editor: setDocument colours the document from the event loop.
    highlighter.setDocument(&document);
    QCoreApplication::processEvents();
    QCOMPARE(document.findBlockByNumber(2).userState(), 0);

    QTextCursor cursor(&document);
    cursor.insertText(QStringLiteral("/* "));
    QCOMPARE(letters(document.findBlockByNumber(2)), QStringLiteral("C"));
    QCOMPARE(document.findBlockByNumber(2).userState(), 1);

    cursor.insertText(QStringLiteral("*/"));
    QCOMPARE(letters(document.findBlockByNumber(0)), QStringLiteral("CCCCC."));
    QCOMPARE(letters(document.findBlockByNumber(2)), QStringLiteral("."));
    QCOMPARE(document.findBlockByNumber(2).userState(), 0);
}

void TestSyntaxHighlighter::colourOnDemandMatchesWholeColouring_data()
{
    QTest::addColumn<QString>("templateName");
    QTest::addColumn<quint32>("seed");

    QTest::newRow("one span rule") << "Single" << 1u;
    QTest::newRow("two span rules") << "Multi" << 2u;
    QTest::newRow("span rule behind a line comment") << "After" << 3u;
    QTest::newRow("empty patterns") << "Empty" << 4u;
    QTest::newRow("no template") << "" << 5u;
}

// Lines coloured on demand get the colours and states that colouring the whole
// document gives, also after edits and a skin change; lines never asked for
// stay uncoloured but carry the right state.
void TestSyntaxHighlighter::colourOnDemandMatchesWholeColouring()
{
    QFETCH(QString, templateName);
    QFETCH(quint32, seed);

    QRandomGenerator random(seed);
    QStringList lines;
    for (int i = 0; i < 400; ++i)
        lines << QLatin1String(pieces[random.bounded(10)]);

    QTextDocument whole;
    QTextDocument demand;
    whole.setPlainText(lines.join(QLatin1Char('\n')));
    demand.setPlainText(lines.join(QLatin1Char('\n')));
    whole.documentLayout();
    demand.documentLayout();
    WholeAndOnDemand highlighters(templateName, &whole, &demand);
    QCoreApplication::processEvents();

    const auto compare = [&](int first, int last) {
        highlighters.demand.colourBlocks(demand.findBlockByNumber(first), demand.findBlockByNumber(last));
        QTextBlock a = whole.firstBlock();
        QTextBlock b = demand.firstBlock();
        for (; a.isValid() && b.isValid(); a = a.next(), b = b.next()) {
            const int number = a.blockNumber();
            QVERIFY2(a.userState() == b.userState(), qPrintable(QStringLiteral("state of line %1").arg(number)));
            if (number >= first && number <= last)
                QVERIFY2(letters(a) == letters(b), qPrintable(QStringLiteral("line %1").arg(number)));
        }
        QVERIFY(!a.isValid() && !b.isValid());
    };
    compare(0, 30);
    compare(200, 260);
    // Far from every line asked for, lines that colouring gives colours to
    // have none yet.
    int colouredFarAway = 0;
    for (int number = 300; number < 400; ++number) {
        if (whole.findBlockByNumber(number).layout()->formats().isEmpty())
            continue;
        ++colouredFarAway;
        QVERIFY(demand.findBlockByNumber(number).layout()->formats().isEmpty());
    }
    QCOMPARE(colouredFarAway > 0, !templateName.isEmpty());

    // The same edits in both, then a skin change.
    for (int round = 0; round < 20; ++round) {
        const int position = random.bounded(whole.characterCount() - 1);
        const QString text = QLatin1String(pieces[random.bounded(10)]) + (round % 2 ? QStringLiteral("\n") : QString());
        for (QTextDocument* document : {&whole, &demand}) {
            QTextCursor cursor(document);
            cursor.setPosition(position);
            cursor.insertText(text);
        }
        compare(round * 15, round * 15 + 40);
    }
    // An insertion of more lines than an edit colours at once, and the whole
    // text replaced as a reload does: lines out of reach get their states now
    // and their colours when asked for.
    QStringList block;
    for (int i = 0; i < 300; ++i)
        block << QLatin1String(pieces[random.bounded(10)]);
    for (QTextDocument* document : {&whole, &demand}) {
        QTextCursor cursor(document->findBlockByNumber(50));
        cursor.insertText(block.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    }
    compare(40, 120);
    compare(320, 400);
    std::reverse(lines.begin(), lines.end());
    for (QTextDocument* document : {&whole, &demand}) {
        QTextCursor cursor(document);
        cursor.select(QTextCursor::Document);
        cursor.insertText(lines.join(QLatin1Char('\n')));
    }
    compare(0, 60);
    compare(330, 399);
    SkinLoader::instance()->loadSkin(QStringLiteral("Two"));
    compare(100, 180);
    SkinLoader::instance()->loadSkin(QStringLiteral("One"));
    compare(0, whole.blockCount() - 1);
}

void TestSyntaxHighlighter::statesOfALargeTextMatchWholeColouring_data()
{
    QTest::addColumn<QString>("templateName");
    QTest::newRow("two span rules") << "Multi";
    QTest::newRow("span rule behind a line comment") << "After";
}

// A text much larger than the stretches its states are worked out in, with a
// line longer than a stretch and every kind of line break, gets on every line
// the state that colouring the whole document gives: when it is opened, when
// it is replaced, when its states were worked out from the text beforehand,
// and when the states worked out beforehand were those of another text.
void TestSyntaxHighlighter::statesOfALargeTextMatchWholeColouring()
{
    QFETCH(QString, templateName);
    QRandomGenerator random(7);
    QStringList lines;
    for (int i = 0; i < 9000; ++i) {
        QString line = QLatin1String(pieces[random.bounded(10)]);
        if (i == 4000)
            line = QStringLiteral("/* ") + QString(40000, QLatin1Char('w'));
        lines << line;
    }
    const QString breaks[] = {QStringLiteral("\n"), QStringLiteral("\r\n"), QStringLiteral("\r"),
                              QString(QChar::ParagraphSeparator), QString(QChar(0xfdd0))};
    QString text = lines.first();
    for (int i = 1; i < lines.size(); ++i)
        text += breaks[i % 5] + lines.at(i);
    QVERIFY(text.size() > 4 * 16384);
    const QString shorter = text.left(text.lastIndexOf(QLatin1Char('\n')));

    QTextDocument whole;
    QTextDocument demand;
    // Plain-text layouts, as the editor's: the rich-text one would take its
    // time over every line.
    whole.setDocumentLayout(new QPlainTextDocumentLayout(&whole));
    demand.setDocumentLayout(new QPlainTextDocumentLayout(&demand));
    whole.setPlainText(text);
    WholeAndOnDemand highlighters(templateName, &whole, &demand);
    for (int round = 0; round < 4; ++round) {
        // The second round replaces the text with itself, as reloading does;
        // the third works the states out first, the fourth for a text with
        // fewer lines, which must not be used.
        if (round == 2)
            QCOMPARE(highlighters.demand.prepareStates(&demand, text), whole.blockCount());
        if (round == 3)
            QVERIFY(highlighters.demand.prepareStates(&demand, shorter) < whole.blockCount());
        QTextCursor cursor(&demand);
        cursor.select(QTextCursor::Document);
        cursor.insertText(text);
        QTextBlock a = whole.firstBlock();
        QTextBlock b = demand.firstBlock();
        for (; a.isValid() && b.isValid(); a = a.next(), b = b.next())
            QVERIFY2(a.userState() == b.userState(), qPrintable(QStringLiteral("state of line %1").arg(a.blockNumber())));
        QVERIFY(!a.isValid() && !b.isValid());
    }
}

// Lines that made colouring take minutes: a run of comment starters under
// each shipped template, a long one-line JSON file, and a user's pattern with a
// back-reference beside a long run of its letter. Each must colour in time that
// grows with the line, far below the old cost; the bound is generous, a guard
// against a return to quadratic or worse, not a measurement.
void TestSyntaxHighlighter::hostileLinesStayCheap_data()
{
    QTest::addColumn<QString>("templateName");
    QTest::addColumn<QString>("line");
    const QStringList shipped = {"C", "C++", "JSON", "Lua", "Pawn", "Python", "Shell"};
    for (const QString& name : shipped) {
        for (const char* run : {"/", "-", "#"})
            QTest::addRow("%s, 64k of %s", qPrintable(name), run)
                << QStringLiteral("Shipped") + name << QString::fromLatin1(run).repeated(64 * 1024);
    }
    QString json = QStringLiteral("[");
    while (json.size() < 256 * 1024)
        json += QStringLiteral("{\"url\": \"http://x.org/a--b#c\", \"n\": -1.5e3, \"s\": \"it's\"},");
    json += QStringLiteral("{}]");
    for (const QString& name : {QStringLiteral("Pawn"), QStringLiteral("JSON")})
        QTest::addRow("256 KB of JSON on one line, %s", qPrintable(name)) << QStringLiteral("Shipped") + name << json;
    QTest::newRow("back-reference beside 12000 a") << "Catastrophic" << QString(12000, QLatin1Char('a'));
}

void TestSyntaxHighlighter::hostileLinesStayCheap()
{
    QFETCH(QString, templateName);
    QFETCH(QString, line);
    SkinLoader::instance()->loadSkin(QStringLiteral("Light"));
    const auto restoreSkin = qScopeGuard([] { SkinLoader::instance()->loadSkin(QStringLiteral("One")); });

    QTextDocument document;
    document.setPlainText(line + QStringLiteral("\nint x;"));
    SyntaxHighlighter highlighter;
    highlighter.setTemplate(templateName);
    QElapsedTimer timer;
    timer.start();
    highlighter.setDocument(&document);
    highlighter.rehighlight();
    const qint64 elapsed = timer.elapsed();
    QVERIFY2(elapsed < 20000, qPrintable(QStringLiteral("%1 ms").arg(elapsed)));
    // The line after it is coloured all the same.
    QVERIFY(document.lastBlock().isValid());

    if (templateName == QLatin1String("Catastrophic")) {
        QFile log(QStringLiteral("logs/") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".log"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().contains("Highlight template \"Catastrophic\": pattern \"(a*)\\1b\" has a back-reference"));
    }
}

QTEST_MAIN(TestSyntaxHighlighter)
#include "tst_syntaxhighlighter.moc"
