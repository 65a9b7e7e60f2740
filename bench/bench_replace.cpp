// Replace All over a large generated C file, highlighter attached: the time of
// one Replace All (some with Match whole word only) and of its undo, against
// inserting the same result over the whole document, and of a Find that wraps
// around. Usage: bench_replace [LINES] (default 100000).

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextDocumentLayout>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <cstdio>

#include "editor/codeedit.h"
#include "editor/finddialog.h"
#include "highlight/highlighttemplateloader.h"

namespace {

// Seeded C-like text: includes, defines, commented functions with nested
// blocks, calls, string and character literals. Not meant to compile.
class CSourceGenerator
{
public:
    // The same seed and line count give the same text in each run of one build, so timings can be
    // compared.
    explicit CSourceGenerator(quint32 seed)
        : random(seed)
    {
    }

    // Adds whole functions until there are enough lines, then cuts back to exactly lineCount, so
    // the last function may end in mid-body. No entry holds a line break of its own. The closing
    // newline gives the document one more, empty block: 100000 lines make 100001 blocks.
    QString generate(int lineCount)
    {
        lines.clear();
        lines << "/* Benchmark input, generated. */" << "";
        for (const char* header : {"stdio.h", "stdlib.h", "string.h", "stdint.h"})
            lines << QStringLiteral("#include <%1>").arg(QLatin1String(header));
        lines << "";
        for (int i = 0; i < 6; ++i)
            lines << QStringLiteral("#define %1_%2 %3").arg(word().toUpper(), word().toUpper()).arg(number());
        lines << "#define NODE_LIMIT 64" << "";
        // The running number goes into each function's name, which keeps the names distinct
        // although their words repeat.
        int function = 0;
        while (lines.size() < lineCount)
            addFunction(function++);
        while (lines.size() > lineCount)
            lines.removeLast();
        return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    }

private:
    QString word()
    {
        static const char* const words[] = {"count", "index", "buffer", "node", "height", "width", "state",
                                            "offset", "limit", "table", "value", "next", "prev", "key", "hash",
                                            "data", "result", "error", "length", "item"};
        // The bound comes from the array's size, so words can be added without changing a count.
        // Any change to the list changes the generated text for the same seed.
        return QLatin1String(words[random.bounded(int(sizeof(words) / sizeof(words[0])))]);
    }

    QString number() { return QString::number(random.bounded(100000)); }

    QString type()
    {
        static const char* const types[] = {"int", "size_t", "double", "char *", "int64_t", "struct node *"};
        return QLatin1String(types[random.bounded(int(sizeof(types) / sizeof(types[0])))]);
    }

    QString expression()
    {
        switch (random.bounded(4)) {
        case 0:
            return word() + QStringLiteral("->") + word();
        case 1:
            return QStringLiteral("(%1 + %2) * %3").arg(word(), number(), word());
        case 2:
            return QStringLiteral("%1[%2]").arg(word(), number());
        default:
            return QStringLiteral("%1_%2(%3, %4)").arg(word(), word(), word(), number());
        }
    }

    // The depth sets the indent, four spaces a level, and also ends the recursion. Below depth 4
    // all seven shapes can be drawn, three of them with nested blocks. At depth 4 only the first
    // four can, and none of those calls this method again. Starting from depth 1, the deepest
    // statements are indented by 16 spaces.
    void addStatements(int depth, int count)
    {
        const QString indent(4 * depth, QLatin1Char(' '));
        for (int i = 0; i < count; ++i) {
            switch (random.bounded(depth < 4 ? 7 : 4)) {
            case 0:
                lines << indent + QStringLiteral("%1 %2_%3 = %4;").arg(type(), word(), word(), expression());
                break;
            case 1:
                // The doubled backslash leaves a backslash and an n in the generated text, not a
                // line break, so the statement stays one entry of lines. The %d is no place marker
                // for arg() and stays as it is.
                lines << indent + QStringLiteral("printf(\"%1 %2 %d\\n\", %3);").arg(word(), word(), expression());
                break;
            case 2:
                lines << indent + QStringLiteral("// %1 %2 %3").arg(word(), word(), word());
                break;
            case 3:
                lines << indent + QStringLiteral("%1 = '%2';").arg(word()).arg(QChar('a' + random.bounded(26)));
                break;
            case 4:
                lines << indent + QStringLiteral("if (%1 > %2) {").arg(word(), expression());
                addStatements(depth + 1, 1 + random.bounded(4));
                lines << indent + QStringLiteral("} else {");
                addStatements(depth + 1, 1 + random.bounded(3));
                lines << indent + QStringLiteral("}");
                break;
            case 5:
                lines << indent + QStringLiteral("for (size_t i = 0; i < %1; ++i) {").arg(word());
                addStatements(depth + 1, 1 + random.bounded(4));
                lines << indent + QStringLiteral("}");
                break;
            default:
                lines << indent + QStringLiteral("while (%1 != NULL) {").arg(word());
                addStatements(depth + 1, 1 + random.bounded(3));
                lines << indent + QStringLiteral("}");
                break;
            }
        }
    }

    // Adds nine fixed lines and at least four statements, so at least 13 lines a call, which is
    // why the loop in generate() comes to an end.
    void addFunction(int n)
    {
        lines << "/**" << QStringLiteral(" * %1 %2 %3").arg(word(), word(), word())
              << QStringLiteral(" * @return 0 on success, -1 on error") << " */";
        // Each arg() call fills the lowest markers still open: the first takes %1 to %3, the
        // number %4 and the last call %5 and %6. Changing the order of the calls would move the
        // values.
        lines << QStringLiteral("static %1 %2_%3_%4(%5 %6)").arg(type(), word(), word()).arg(n).arg(type(), word());
        lines << "{";
        addStatements(1, 4 + random.bounded(8));
        lines << QStringLiteral("    return %1;").arg(word()) << "}" << "";
    }

    // Each draw advances this generator, so an added or removed draw changes all the text after
    // it.
    QRandomGenerator random;
    QStringList lines;
};

// Divides nanoseconds, since elapsed() would give whole milliseconds only.
double elapsedMs(const QElapsedTimer& timer)
{
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const int lineCount = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;

    // A private application directory with the shipped templates, using a
    // C-like one as the default when there is one.
    QTemporaryDir dir;
    // The relative paths configs and templates now lead into the temporary folder, so the
    // benchmark leaves the user's own settings alone.
    QDir::setCurrent(dir.path());
    QDir().mkdir(QStringLiteral("configs"));
    QDir().mkdir(QStringLiteral("templates"));
    const QDir shipped(QStringLiteral(QUORVANE_SOURCE_DIR "/data/templates"));
    for (const QString& file : shipped.entryList(QStringList{"*.json"}, QDir::Files))
        QFile::copy(shipped.filePath(file), QStringLiteral("templates/") + file);
    // Asked for only after the templates are copied and the current directory is set, so that the
    // loader can find them there.
    const QStringList templates = HighlightTemplateLoader::instance()->templateNames();
    // The first template is the fallback. The loop below does not stop at a match, so if both
    // names are present the later one in the list is used.
    QString defaultTemplate = templates.isEmpty() ? QString() : templates.first();
    for (const QString& name : templates) {
        if (name.compare(QStringLiteral("Pawn"), Qt::CaseInsensitive) == 0
            || name.compare(QStringLiteral("C"), Qt::CaseInsensitive) == 0)
            defaultTemplate = name;
    }
    QFile settings(QStringLiteral("configs/config.json"));
    if (settings.open(QIODevice::WriteOnly))
        settings.write(QStringLiteral("{\"Font\": \"Monospace\", \"FontSize\": 10, \"DefHighlightTemplate\": \"%1\"}")
                           .arg(defaultTemplate)
                           .toUtf8());
    // Closing flushes the text to disk, so the settings are complete before the editor is
    // constructed.
    settings.close();

    const QString text = CSourceGenerator(20261215).generate(lineCount);
    // The document is declared first so that it outlives the editor that
    // shows it: destroyed the other way round, the editor would reach a
    // deleted document on its way out.
    QTextDocument document;
    // A QPlainTextEdit needs a document with this layout; the layout a QTextDocument has by
    // default does not serve it. The document takes ownership of the layout.
    document.setDocumentLayout(new QPlainTextDocumentLayout(&document));
    CodeEdit editor;
    editor.resize(900, 700);
    editor.show();
    document.setPlainText(text);
    editor.showDocument(&document);
    app.processEvents();

    FindDialog dialog(&editor);
    // The controls are looked up by object name, and findChild() returns null for a name it does
    // not find. Renaming one in the dialog therefore breaks this program when it runs, not when it
    // is compiled.
    auto findEdit = dialog.findChild<QLineEdit*>(QStringLiteral("findEdit"));
    auto replaceEdit = dialog.findChild<QLineEdit*>(QStringLiteral("replaceEdit"));
    auto matchCase = dialog.findChild<QCheckBox*>(QStringLiteral("matchcaseCheck"));
    auto matchWord = dialog.findChild<QCheckBox*>(QStringLiteral("matchwordCheck"));
    auto replaceAll = dialog.findChild<QPushButton*>(QStringLiteral("replaceAllButton"));

    std::printf("document: %d lines, %d characters, template \"%s\"\n", document.blockCount(),
                document.characterCount(), qPrintable(defaultTemplate));

    // A name found once in the middle of the file, then names spread over all
    // of it: the edit covers the stretch from the first to the last change.
    const int middle = document.findBlockByNumber(document.blockCount() / 2).position();
    QTextCursor marker(&document);
    marker.setPosition(middle);
    // Inserted at the start of a block and ended with a newline, so the marker becomes a line of
    // its own and splits none.
    marker.insertText(QStringLiteral("int unique_marker_name = 0;\n"));
    const QString start = document.toPlainText();
    // Drops the marker's insertion from the history. Otherwise undo would still be available after
    // a Replace All is undone, and the check for a single undo step below would fail.
    document.clearUndoRedoStacks();

    struct Case
    {
        const char* find;
        const char* replace;
        bool matchCase;
        bool wholeWords;
    };
    // The cases run from a single match to very many: a lone i without whole words also matches
    // inside words such as height and limit. Each case must leave the document equal to start for
    // the next one.
    for (const Case& c : {Case{"unique_marker_name", "renamed", true, false}, Case{"height", "altitude", true, false},
                          Case{"NODE", "vertex", false, false}, Case{"i", "j", true, false},
                          Case{"i", "j", true, true}, Case{"NODE", "vertex", false, true}}) {
        findEdit->setText(QLatin1String(c.find));
        replaceEdit->setText(QLatin1String(c.replace));
        matchCase->setChecked(c.matchCase);
        matchWord->setChecked(c.wholeWords);

        QElapsedTimer timer;
        timer.start();
        replaceAll->click();
        app.processEvents();
        const double replaceTime = elapsedMs(timer);
        const QString result = document.toPlainText();

        timer.start();
        editor.undo();
        app.processEvents();
        const double undoTime = elapsedMs(timer);
        // Tests two things: the text is back as it was, and no undo step is left, so the whole
        // Replace All was one step.
        const bool restored = document.toPlainText() == start && !document.isUndoAvailable();

        // The same result written over the whole document as one insertion.
        // Whole words, as Find takes them, have no letter or digit on either
        // side.
        QString expression = QRegularExpression::escape(QLatin1String(c.find));
        // The lookarounds take up no characters, so a separator between two matches can serve
        // both. An underscore is neither letter nor digit and ends a word: NODE in NODE_LIMIT is a
        // match, while the i in limit is not.
        if (c.wholeWords)
            expression = QStringLiteral("(?<![\\p{L}\\p{N}])") + expression + QStringLiteral("(?![\\p{L}\\p{N}])");
        const QRegularExpression pattern(expression, c.matchCase ? QRegularExpression::NoPatternOption
                                                                 : QRegularExpression::CaseInsensitiveOption);
        // Worked out on a copy of the text without the editor, which gives an independent result
        // to compare the dialog's with.
        QString replaced = start;
        replaced.replace(pattern, QLatin1String(c.replace));
        timer.start();
        // Inserting over a selection replaces it in one undoable edit, so the single undo below
        // brings start back for the next case.
        editor.selectAll();
        editor.insertPlainText(replaced);
        app.processEvents();
        const double wholeTime = elapsedMs(timer);
        editor.undo();

        // Counted with the pattern in the starting text, not reported by the dialog; the
        // comparison of result and replaced shows whether the two agree.
        const int matches = start.count(pattern);
        std::printf("Replace All \"%s\" -> \"%s\" (match case %s, whole words %s, %d matches): %.1f ms; one undo "
                    "(%.1f ms) restores the document: %s; whole-document insertion of the same text: %.1f ms%s\n",
                    c.find, c.replace, c.matchCase ? "on" : "off", c.wholeWords ? "on" : "off", matches, replaceTime,
                    undoTime, restored ? "yes" : "NO", wholeTime, result == replaced ? "" : " (RESULTS DIFFER)");
    }

    // A search that finds nothing walks the whole document twice.
    findEdit->setText(QStringLiteral("no such text anywhere"));
    QElapsedTimer timer;
    timer.start();
    dialog.find();
    std::printf("Find with no match (wraps once): %.1f ms\n", elapsedMs(timer));
    return 0;
}
