/*
 * Holds RuleMatcher to the results of a QRegExp built from the same pattern. initTestCase()
 * gathers a shared list of lines first, since the rows of sameMatchesAsQRegExp() search it and
 * compare validity, the skip decision, match positions and lengths. That comparison cannot show
 * whether a fast path was taken, so shortcutsInUse() pins the path chosen for given patterns, and
 * skipsLinesLackingRequiredCharacters() pins which lines mayMatch() rules out. A line goes through
 * LineCharacters::scan() before mayMatch() is asked about it.
 */
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegExp>
#include <QtTest>

#include "highlight/rulematcher.h"

// The compiled matcher must find exactly what QRegExp finds: its shortcuts
// (skipping lines, word lists, calls) are checked against the engine over the
// shipped templates' patterns and a set of awkward patterns and lines.
class TestRuleMatcher : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test pairs a slot with the "_data" slot of the same name: the data slot runs first, then
    // the test runs once for each row added there. Renaming one of the two breaks the pairing.
    void sameMatchesAsQRegExp_data();
    void sameMatchesAsQRegExp();
    void shortcutsInUse();
    void skipsLinesLackingRequiredCharacters_data();
    void skipsLinesLackingRequiredCharacters();

private:
    // Filled in initTestCase() and only read afterwards, so every pattern row meets the same text.
    QStringList lines;
};

void TestRuleMatcher::initTestCase()
{
    // The list starts with a null string and goes on to word boundaries. QRegExp counts letters,
    // digits and marks of any script and "_" as word characters, so "if" followed by U+0301 or
    // preceded by U+0663 is not a whole word. A boundary check limited to ASCII would differ from
    // the engine on these lines.
    lines = QStringList({QString(), QStringLiteral("if"), QStringLiteral("if("), QStringLiteral("xif ifx if_ _if if"),
             QStringLiteral("  printf (\"%d\\n\", x); // done"), QStringLiteral("a\u00e9if( \u0301if(x) if\u0301 ("),
             QStringLiteral("f\t(  g\u00a0(h\u2003(i"), QStringLiteral("\u0663if 2if if2 if_2("),
             QStringLiteral("0x1F 1.5e-3f .5 07 1e10 0b101 123UL 1'000"), QStringLiteral("\"a//b\" // c \"d\""),
             QStringLiteral("s = 'it''s' # 'x' \"y\""), QStringLiteral("/* a */ b /* c"), QStringLiteral("*/ x /*/"),
             QStringLiteral("#include <stdio.h>"), QStringLiteral("   # define X(a) ((a) + 1)"),
             QStringLiteral("@decorator(x)"), QStringLiteral("local t = {[[a]], [==[b]==]} -- c"),
             QStringLiteral("echo \"$HOME\" ${x:-y} $((1 + 2)) `date` # c"), QStringLiteral("{\"key\": [1, -2.5e3, true, null]}"),
             QStringLiteral("\\\\\\\"'\"''\"\"\"'''"), QStringLiteral("x\u00b2y \u2160if Ωif if\u0393")});
    // Comment starters among quotes and backslashes, for the rules that start
    // a comment only outside a string.
    lines << QStringLiteral("s = \"http://a\" // b \"c\\\"\" d") << QStringLiteral("// x \\")
          << QStringLiteral("a // b \\\\") << QStringLiteral("\"//\" \"//") << QStringLiteral("x = \"a\\\\\" // \"\"\"")
          << QStringLiteral("////\"//\\\"//\"//") << QStringLiteral("p('#') # q \"r\" 's' -- t --[[")
          << QStringLiteral("\\") << QStringLiteral("//") << QStringLiteral("// \"a\\\"");
    // Lines ending in what patterns that end in "$" may require.
    lines << QStringLiteral("s = \"/*") << QStringLiteral("* x /*") << QStringLiteral("a*") << QStringLiteral("a\\")
          << QStringLiteral("a\\\\") << QStringLiteral("x $") << QStringLiteral("a/") << QStringLiteral("*/")
          << QStringLiteral("|*/") << QStringLiteral("]*/") << QStringLiteral("aa*/") << QStringLiteral("7") << QStringLiteral("a.");
    // Real text: this project's own sources and data.
    QDirIterator it(QStringLiteral(QUORVANE_SOURCE_DIR), {"*.cpp", "*.h", "*.json", "*.py", "*.css"}, QDir::Files,
                    QDirIterator::Subdirectories);
    // Counts the files that were really read; skipped paths and files that fail to open do not use
    // up the limit of 60.
    int files = 0;
    while (it.hasNext() && files < 60) {
        const QString path = it.next();
        if (path.contains(QLatin1String("/build")) || path.contains(QLatin1String("/.git/")))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        ++files;
        const QStringList fileLines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        // Taking every third line keeps the number of pattern and line pairs down while still
        // drawing on the whole file.
        for (int i = 0; i < fileLines.size(); i += 3)
            lines << fileLines.at(i);
    }
    // 44 lines are written out above, so this fails when the walk over the sources finds little or
    // nothing, for example with a wrong source directory. A failure here keeps Qt Test from
    // running the tests that follow.
    QVERIFY(lines.size() > 200);
}

void TestRuleMatcher::sameMatchesAsQRegExp_data()
{
    QTest::addColumn<QString>("pattern");
    // Patterns the engine rejects, such as a lone "[", belong here too, because the test compares
    // validity before it searches. The empty pattern and "z*" can match with length zero, which
    // puts the stepping from match to match to the test.
    const QStringList extra = {
        "\\bif\\b", "\\b(if|ifdef|x1)\\b", "\\bfor\\b", "\\b[A-Za-z_][A-Za-z0-9_]*(?=\\s*\\()",
        "a|b", "(?:ab|cd)e", "(x)?y", "z*", "\\d+", "\\w+\\s", "[^a-z]+", "[a-c\\-x]", "[\\]x]", "[-a]", "a{2}",
        "a{0,2}b", "a{,3}", "(?=.*//)//.*", "(?!if)\\w+", "\\.[0-9]+", "\\(", "#\\s*\\w+", "^\\s*#", "\\$\\{[^}]*\\}",
        "[\\x41]", "\\x41", "\\0101", "\\n", "[[:alpha:]]+", "\\bu8\"", "\"(?:[^\"\\\\]|\\\\.)*\"", "'''", "\\|",
        "[", "a**", "(?<=a)b", "\\b", "", "\u00e9", "[\u00e0-\u00ff]+", "\\S+", "\\D\\W", "x(?=\\()", "\\bif\\b|for",
        // Ends that a line must have, or seems to.
        "/\\*$", "\\* x /\\*$", "a\\*$", "a\\\\*$", "\\\\$", "\\$", "x*$", "x{2}$", "(?:a|\\*)/$", "a|\\*/$",
        "[|]\\*/$", "[]|]\\*/$", "[^]|]\\*/$", "\\|\\*/$", "(a)\\1\\*/$", "\\d$", "\\/\\*$", "\\.$", "^\\*/$", "$",
        // Alternatives of single characters that share a text.
        "a|ab", "ab|a", "^if|f", "^\\*/|x\\*/", "f$|if", "[^/]\\*/|./\\*/", "[a-c\\-x]f|\\.f", "[-a]b|b\\.",
        "[\u00e0-\u00ff]f|\u00e9f", "[^a-z\u00e9]if|\\tif", ".\\|.|\\|", "\\]\\]|\\[\\[", "[^\"]\"|\"\"$", "a|"};
    for (const QString& pattern : extra)
        QTest::newRow(qPrintable(QStringLiteral("extra ") + pattern)) << pattern;

    QDirIterator it(QStringLiteral(QUORVANE_SOURCE_DIR "/data/templates"), {"*.json"}, QDir::Files);
    while (it.hasNext()) {
        QFile file(it.next());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // A file that does not parse gives an empty object here and so adds no rows.
        const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
        const QString name = QFileInfo(file).baseName();
        const QJsonObject highlight = root.value(QStringLiteral("Highlight")).toObject();
        for (auto style = highlight.begin(); style != highlight.end(); ++style) {
            int index = 0;
            for (const QJsonValue& pattern : style.value().toArray())
                QTest::newRow(qPrintable(QStringLiteral("%1 %2 %3").arg(name, style.key()).arg(index++)))
                    << pattern.toString();
        }
        const QJsonObject multi = root.value(QStringLiteral("Multihighlight")).toObject();
        for (auto style = multi.begin(); style != multi.end(); ++style) {
            int index = 0;
            for (const QJsonValue& span : style.value().toArray()) {
                // The start and end rows of one span share a number; the index moves on only with
                // the end row.
                QTest::newRow(qPrintable(QStringLiteral("%1 %2 start %3").arg(name, style.key()).arg(index)))
                    << span.toObject().value(QStringLiteral("Start")).toString();
                QTest::newRow(qPrintable(QStringLiteral("%1 %2 end %3").arg(name, style.key()).arg(index++)))
                    << span.toObject().value(QStringLiteral("End")).toString();
            }
        }
    }
}

void TestRuleMatcher::sameMatchesAsQRegExp()
{
    QFETCH(QString, pattern);
    // One matcher and one reference serve all lines of the row, so state left over from an earlier
    // line or search would show up as a difference.
    RuleMatcher matcher(pattern);
    QRegExp reference(pattern, Qt::CaseSensitive, QRegExp::RegExp);
    QCOMPARE(matcher.isValid(), reference.isValid());
    LineCharacters characters;
    for (const QString& line : qAsConst(lines)) {
        characters.scan(line);
        const bool may = matcher.mayMatch(characters);
        // The list deliberately holds positions outside the text: size() + 1 is past the end, and
        // for an empty line size() - 1 is -1. Both sides must agree there as well.
        QList<int> offsets = {0, 1, line.size() / 2, line.size() - 1, line.size(), line.size() + 1};
        // Also every position the engine itself would go on from.
        int next = 0;
        for (int found; next <= line.size() && (found = reference.indexIn(line, next)) >= 0;) {
            // An empty match has to advance by one or the loop would not end. For "z*" on "if" the
            // matches at 0, 1 and 2 have length 0, next becomes 1, 2 and 3, and 3 is beyond the
            // size of 2.
            next = found + qMax(reference.matchedLength(), 1);
            // The first offset starts inside a longer match, the second right after it: for "\d+"
            // at "07" they are the "7" and the position behind it.
            offsets << found + 1 << next;
        }
        for (int offset : qAsConst(offsets)) {
            const int expected = reference.indexIn(line, offset);
            // A refusal by mayMatch() is binding, so a single engine match on such a line is a
            // failure. A yes is not a promise, and the searches below may still find nothing.
            if (!may) {
                if (expected >= 0)
                    QFAIL(qPrintable(QStringLiteral("line skipped but matches: \"%1\"").arg(line)));
                continue;
            }
            // A limit on where matches start finds a match before it as
            // well, and one at or after it or none.
            if (expected >= 0) {
                // The limit is exclusive: with a match at 5, a limit of 6 still admits it and must
                // give 5 with the same length.
                const int limited = matcher.indexIn(line, offset, expected + 1);
                if (limited != expected || matcher.matchedLength() != reference.matchedLength())
                    QFAIL(qPrintable(QStringLiteral("offset %1 of \"%2\", limit %3: got %4")
                                         .arg(offset)
                                         .arg(line)
                                         .arg(expected + 1)
                                         .arg(limited)));
                // With the limit on the match itself, 5 in the same example, the matcher may stop
                // early and give -1 or still report 5. Another position would be a false match.
                const int beyond = matcher.indexIn(line, offset, expected);
                if (beyond != expected && beyond != -1)
                    QFAIL(qPrintable(QStringLiteral("offset %1 of \"%2\", limit %3: got %4")
                                         .arg(offset)
                                         .arg(line)
                                         .arg(expected)
                                         .arg(beyond)));
            }
            // Searching without a limit after the two limited searches also checks that those
            // leave nothing behind that changes this result.
            const int got = matcher.indexIn(line, offset);
            // Lengths are compared only for a hit; what matchedLength() gives after a miss is left
            // open.
            if (got != expected || (got >= 0 && matcher.matchedLength() != reference.matchedLength()))
                QFAIL(qPrintable(QStringLiteral("offset %1 of \"%2\": got %3+%4, QRegExp %5+%6")
                                     .arg(offset)
                                     .arg(line)
                                     .arg(got)
                                     .arg(matcher.matchedLength())
                                     .arg(expected)
                                     .arg(reference.matchedLength())));
        }
    }
}

// Pins the path chosen for each pattern. A pattern that slipped back to the engine would still
// find the right matches, just without the shortcut, and the comparison with QRegExp would not
// notice.
void TestRuleMatcher::shortcutsInUse()
{
    QCOMPARE(RuleMatcher(QStringLiteral("\\b(?:if|else|while)\\b")).shortcut(), RuleMatcher::WordList);
    QCOMPARE(RuleMatcher(QStringLiteral("\\b(if|else)\\b")).shortcut(), RuleMatcher::WordList);
    QCOMPARE(RuleMatcher(QStringLiteral("\\bNULL\\b")).shortcut(), RuleMatcher::WordList);
    QCOMPARE(RuleMatcher(QStringLiteral("\\b[A-Za-z_][A-Za-z0-9_]*(?=\\s*\\()")).shortcut(),
             RuleMatcher::IdentifierCall);
    QCOMPARE(RuleMatcher(QStringLiteral("//(?=(?:[^\"\\\\]|\\\\.)*(?:\"(?:[^\"\\\\]|\\\\.)*\"(?:[^\"\\\\]|\\\\.)*)*$).*"))
                 .shortcut(),
             RuleMatcher::QuotedLineComment);
    QCOMPARE(RuleMatcher(QStringLiteral("/\\*")).shortcut(), RuleMatcher::Literal);
    QCOMPARE(RuleMatcher(QStringLiteral("'''")).shortcut(), RuleMatcher::Literal);
    QCOMPARE(RuleMatcher(QStringLiteral("[^/]\\*/|./\\*/|^\\*/")).shortcut(), RuleMatcher::FixedAlternatives);
    QCOMPARE(RuleMatcher(QStringLiteral("x$|[xy]x")).shortcut(), RuleMatcher::FixedAlternatives);
    // Anything else goes to the engine.
    QCOMPARE(RuleMatcher(QStringLiteral("ab|cd")).shortcut(), RuleMatcher::NoShortcut);
    QCOMPARE(RuleMatcher(QStringLiteral("\\d\\*/|\\*/")).shortcut(), RuleMatcher::NoShortcut);
    QCOMPARE(RuleMatcher(QStringLiteral("a*b|b")).shortcut(), RuleMatcher::NoShortcut);
    QCOMPARE(RuleMatcher(QStringLiteral("\\b(?:if|el.e)\\b")).shortcut(), RuleMatcher::NoShortcut);
    // Without the closing "\b" the pattern also matches the front of a longer word, such as "if"
    // in "ifx", which a lookup of whole words would miss.
    QCOMPARE(RuleMatcher(QStringLiteral("\\b(?:if|else)")).shortcut(), RuleMatcher::NoShortcut);
    // The empty alternative can match with length zero at a word boundary, where there is no word
    // to look up.
    QCOMPARE(RuleMatcher(QStringLiteral("\\b(?:if|)\\b")).shortcut(), RuleMatcher::NoShortcut);
    // The block-comment opener at the end of an open string, as the C
    // templates have it, runs only on lines ending in "/*".
    QCOMPARE(RuleMatcher(QStringLiteral("^(?:[^\"'\\\\]|\\\\.|\"(?:[^\"\\\\]|\\\\.)*\")*\"(?:[^\"\\\\]|\\\\.)*/\\*$"))
                 .requiredLineEnd(),
             QStringLiteral("/*"));
    // The branch "y" matches whatever the line ends in, so no ending may be required.
    QCOMPARE(RuleMatcher(QStringLiteral("x\\*$|y")).requiredLineEnd(), QString());
}

void TestRuleMatcher::skipsLinesLackingRequiredCharacters_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("searched");

    QTest::newRow("literal missing") << "//.*" << "int x = 1;" << false;
    // One slash is enough for a yes although "//" needs two: the check asks which characters
    // occur, not how often or in what order.
    QTest::newRow("literal present") << "//.*" << "a / b" << true;
    QTest::newRow("look-ahead needs its text") << "\\w+(?=\\()" << "a b c" << false;
    QTest::newRow("optional part needs nothing") << "(?:#)?x" << "x" << true;
    // The line lacks the "d" of "cd" and cannot match, yet it has to be searched: the check may
    // err towards searching, not towards skipping.
    QTest::newRow("alternation needs one branch") << "ab|cd" << "c" << true;
    QTest::newRow("alternation, neither branch") << "ab|cd" << "xyz" << false;
    QTest::newRow("class") << "[0-9]+" << "abc" << false;
    // U+0663 is a digit to QRegExp, so testing for "0" to "9" alone would skip a line that
    // matches.
    QTest::newRow("\\d takes other digits") << "\\d" << QString(QChar(0x0663)) << true;
    QTest::newRow("negative look-ahead needs nothing") << "(?!#)a" << "a" << true;
    // The line does contain "(", so the no comes from the pattern being invalid and not from a
    // lacking character.
    QTest::newRow("invalid never searched") << "(" << "(" << false;
}

void TestRuleMatcher::skipsLinesLackingRequiredCharacters()
{
    QFETCH(QString, pattern);
    QFETCH(QString, line);
    QFETCH(bool, searched);
    LineCharacters characters;
    characters.scan(line);
    // Compared for equality, so a needless search of a line fails just as a wrong skip does.
    QCOMPARE(RuleMatcher(pattern).mayMatch(characters), searched);
}

// A core application is enough, as the tests work on strings and files and need no fonts or text
// layouts.
QTEST_GUILESS_MAIN(TestRuleMatcher)
#include "tst_rulematcher.moc"
