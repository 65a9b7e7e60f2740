// Editor benchmark: opens generated C files (bench/gen_c.py) of 10k, 100k and
// 1M lines in the real FileEdit/CodeEdit with the shipped C template and Light
// skin, and prints the cost of opening, typing, moving and paging, and the
// resident memory. Without arguments it runs itself once per size, so that
// each size gets a fresh process and its own peak memory figure, and twice more
// for a file that is one 5 MB line: one that is a comment from its first
// pieces on, and one coloured throughout, as minified code is.
//
//   bench_editor                      all sizes and both long lines
//   bench_editor LINES                one size
//   bench_editor longline [MB]        a single line of 5 MB (or MB), mostly comment
//   bench_editor colouredline [MB]    a single line of 5 MB (or MB), coloured throughout

#include <algorithm>
#include <ctime>
#include <functional>
#include <memory>

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QEventLoop>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QVector>

#include "ground/heapmemory.h"
#include "ground/settingloader.h"
#include "editor/codeedit.h"
#include "editor/fileedit.h"
#include "editor/linenumberwidget.h"
#include "editor/recoverystore.h"
#include "highlight/skinloader.h"

namespace {

QByteArray statusField(const char* field)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return "?";
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed();
    }
    return "?";
}

double mib(const QByteArray& kilobytes)
{
    return kilobytes.split(' ').first().toDouble() / 1024.0;
}

// CPU time of this thread in milliseconds: the machine is shared, so wall
// time also counts other processes' turns.
double threadMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

void quietMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    // The offscreen platform reports every popup it cannot raise.
    if (message.startsWith(QLatin1String("This plugin does not support")))
        return;
    fprintf(stderr, "%s%s\n", type == QtWarningMsg ? "Warning: " : "", qPrintable(message));
}

// Counts the paint events of a widget, to show that a step was repainted.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

struct Figures
{
    double mean = 0;
    double median = 0;
    double worst = 0;
};

Figures summarise(QVector<double> samples)
{
    Figures figures;
    if (samples.isEmpty())
        return figures;
    std::sort(samples.begin(), samples.end());
    double sum = 0;
    for (double sample : samples)
        sum += sample;
    figures.mean = sum / samples.size();
    figures.median = samples.at(samples.size() / 2);
    figures.worst = samples.last();
    return figures;
}

struct Samples
{
    QVector<double> cpu;
    QVector<double> wall;
};

void print(const char* what, const Samples& samples, int paints)
{
    const Figures cpu = summarise(samples.cpu);
    const Figures wall = summarise(samples.wall);
    printf("  %-34s cpu mean %7.3f ms  median %7.3f ms  worst %7.3f ms | wall median %7.3f ms  (%d paints / %d "
           "steps)\n",
           what, cpu.mean, cpu.median, cpu.worst, wall.median, paints, samples.cpu.size());
}

// Runs step() count times, each followed by the event processing that paints
// its result, and returns the times in milliseconds.
template<typename Step>
Samples measure(int count, Step step)
{
    Samples samples;
    QElapsedTimer timer;
    for (int i = 0; i < count; ++i) {
        const double cpuStart = threadMs();
        timer.start();
        step(i);
        QCoreApplication::processEvents();
        samples.wall << timer.nsecsElapsed() / 1e6;
        samples.cpu << threadMs() - cpuStart;
    }
    return samples;
}

// Processes events until the thread has used less than 5 ms of CPU in 300 ms
// (the editor is idle), and returns the CPU time used before that quiet spell.
double settle()
{
    const double start = threadMs();
    double quietSince = start;
    QElapsedTimer quiet;
    quiet.start();
    while (quiet.elapsed() < 300) {
        QTest::qWait(25);
        if (threadMs() - quietSince > 5) {
            quietSince = threadMs();
            quiet.restart();
        }
    }
    return quietSince - start;
}

// The lines in the editor's view that carry no colour although the template
// colours something in them: each should be 0 once the view has painted.
int uncolouredVisibleLines(CodeEdit* editor)
{
    int count = 0;
    const int height = editor->viewport()->height();
    for (QTextBlock block = editor->cursorForPosition(QPoint(0, 0)).block(); block.isValid();
         block = block.next()) {
        if (editor->cursorRect(QTextCursor(block)).top() > height)
            break;
        if (block.length() > 8 && block.layout()->formats().isEmpty())
            ++count;
    }
    return count;
}

void writeConfig()
{
    QFile config(QStringLiteral("configs/config.json"));
    config.open(QIODevice::WriteOnly);
    config.write("{ \"Skin\": \"Light\", \"Font\": \"DejaVu Sans Mono\", \"FontSize\": 11, \"AutoIndent\": true,"
                 " \"AutoInsert\": true, \"DefHighlightTemplate\": \"C\" }\n");
}

// An application directory with the C template and the Light skin.
void prepareAppDir(const QString& dir)
{
    QDir::setCurrent(dir);
    const QString source = QStringLiteral(QUORVANE_SOURCE_DIR);
    QDir().mkpath(QStringLiteral("configs"));
    QDir().mkpath(QStringLiteral("templates"));
    QDir().mkpath(QStringLiteral("skins/Light"));
    QFile::copy(source + QStringLiteral("/data/templates/C.json"), QStringLiteral("templates/C.json"));
    for (const QString& name : QDir(source + QStringLiteral("/data/skins/Light")).entryList(QDir::Files))
        QFile::copy(source + QStringLiteral("/data/skins/Light/") + name, QStringLiteral("skins/Light/") + name);
    writeConfig();
}

// Typed text of C lines with brackets, a string, a comment and numbers;
// auto-insertion leaves stray closers behind some of them.
const char* const typedLines[] = {
    "if (a < 10) { b = c[2] * 7; }\n", "x = f(a, 3) + g[4] - 0x1F;\n", "s = \"ok %d\\n\"; // io\n",
    "y = (x + 1) * (b - 2);\n",       "n = h(a, b, \"q\") % 16;\n",     "do { i += 2; } if (i) { j = 0; }\n",
};

void typeCharacter(QWidget* widget, QChar c)
{
    if (c == QLatin1Char('\n'))
        QTest::keyClick(widget, Qt::Key_Return);
    else
        QTest::keyClicks(widget, QString(c));
}

int runOne(int lines)
{
    QTemporaryDir appDir;
    prepareAppDir(appDir.path());
    const QString source = QStringLiteral(QUORVANE_SOURCE_DIR);

    const QString path = appDir.path() + QStringLiteral("/bench.c");
    if (QProcess::execute(QStringLiteral("python3"), {source + QStringLiteral("/bench/gen_c.py"),
                                                      QString::number(lines), path})
        != 0) {
        fprintf(stderr, "gen_c.py failed\n");
        return 1;
    }
    const qint64 bytes = QFileInfo(path).size();

    SettingLoader::instance();
    SkinLoader::instance()->loadSkin(QStringLiteral("Light"));
    FileEdit edit;
    edit.resize(1200, 800);
    CodeEdit* editor = edit.codeEdit();
    PaintCounter counter;
    editor->viewport()->installEventFilter(&counter);
    const QByteArray rssBefore = statusField("VmRSS:");

    // Open and show: read, decode, set the text, colour every line, paint.
    QElapsedTimer timer;
    timer.start();
    const double cpuStart = threadMs();
    edit.fileOpen(path);
    const double cpuOpened = threadMs();
    edit.show();
    QCoreApplication::processEvents();
    const double openMs = timer.nsecsElapsed() / 1e6;
    const double openCpuMs = threadMs() - cpuStart;
    const double readCpuMs = cpuOpened - cpuStart;
    QTextDocument* document = edit.currentDocument();
    const int uncoloured = uncolouredVisibleLines(editor);
    const double readyCpuMs = openCpuMs + settle();

    printf("%d lines, %.1f MB\n", document->blockCount(), bytes / 1e6);
    printf("  %-34s cpu %8.1f ms (fileOpen %.1f ms) | wall %8.1f ms  (%d visible lines not coloured, %d paints)\n",
           "open and show", openCpuMs, readCpuMs, openMs, uncoloured, counter.paints);
    printf("  %-34s cpu %8.1f ms\n", "open to ready (idle)", readyCpuMs);
    printf("  %-34s %8.1f MiB (before open %.1f MiB, peak so far %.1f MiB)\n", "resident when ready",
           mib(statusField("VmRSS:")), mib(rssBefore), mib(statusField("VmHWM:")));

    // Ctrl+End: the last screen must show coloured at once.
    {
        const double cpu = threadMs();
        QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
        QCoreApplication::processEvents();
        printf("  %-34s cpu %8.1f ms  (%d visible lines not coloured)\n", "Ctrl+End", threadMs() - cpu,
               uncolouredVisibleLines(editor));
        settle();
    }

    // Shortening the widest line, when it is wider than the view: left to
    // itself, the plain-text layout would look among all lines for the new
    // widest one and give every line a layout object on the way.
    {
        QTextCursor end(document);
        end.movePosition(QTextCursor::End);
        end.insertText(QLatin1Char('\n') + QString(400, QLatin1Char('w')));
        editor->setTextCursor(end);
        QCoreApplication::processEvents();
        settle();
        const double rss = mib(statusField("VmRSS:"));
        counter.paints = 0;
        const Samples keys = measure(3, [&](int) { QTest::keyClick(editor, Qt::Key_Backspace); });
        print("backspace in the widest line", keys, counter.paints);
        printf("  %-34s %8.1f MiB\n", "  resident growth", mib(statusField("VmRSS:")) - rss);
    }

    // Typing at the end of the file with a closer right of the cursor that
    // has no partner: the bracket mark looks for one on every key.
    {
        QTextCursor end(document);
        end.movePosition(QTextCursor::End);
        end.insertText(QStringLiteral("\nstray = 1;)"));
        end.movePosition(QTextCursor::Left);
        editor->setTextCursor(end);
        QCoreApplication::processEvents();
        counter.paints = 0;
        const Samples keys = measure(200, [&](int i) { QTest::keyClick(editor, char('a' + i % 26)); });
        print("key at end, partnerless ) right", keys, counter.paints);
    }

    // Typing C at the end after an unmatched opening parenthesis.
    {
        QTextCursor end(document);
        end.movePosition(QTextCursor::End);
        end.insertText(QStringLiteral("\nint open = f(\n"));
        editor->setTextCursor(end);
        QCoreApplication::processEvents();
        QString text;
        for (int i = 0; text.size() < 214; ++i)
            text += QLatin1String(typedLines[i % 6]);
        counter.paints = 0;
        const Samples keys = measure(text.size(), [&](int i) { typeCharacter(editor, text.at(i)); });
        print("key at end after unmatched (", keys, counter.paints);
        editor->completer()->popup()->hide();
        settle();
    }

    // Typing in the middle of the file, inside a line, with completion: the
    // prefix "ret" opens the popup for "return"; then "urn" narrows it, and
    // Backspace takes it back.
    QTextCursor cursor(document->findBlockByNumber(document->blockCount() / 2));
    cursor.movePosition(QTextCursor::EndOfBlock);
    editor->setTextCursor(cursor);
    editor->centerCursor();
    QCoreApplication::processEvents();
    const QString word = QStringLiteral(" return");
    int popupShown = 0;
    counter.paints = 0;
    const Samples typing = measure(400, [&](int i) {
        const int inCycle = i % (2 * word.size());
        if (inCycle < word.size())
            QTest::keyClick(editor, word.at(inCycle).toLatin1());
        else
            QTest::keyClick(editor, Qt::Key_Backspace);
        if (editor->completer()->popup()->isVisible())
            ++popupShown;
    });
    print("keystroke (completion, colouring)", typing, counter.paints);
    printf("  %-34s %d of %d keystrokes\n", "  completion popup open after", popupShown, typing.cpu.size());
    editor->completer()->popup()->hide();

    counter.paints = 0;
    const Samples moves = measure(400, [&](int i) {
        QTest::keyClick(editor, i % 2 ? Qt::Key_Up : Qt::Key_Right);
    });
    print("cursor move, no selection", moves, counter.paints);

    // Cursor moves with a word selected: every move searches the document
    // for the selection.
    cursor = editor->textCursor();
    cursor.movePosition(QTextCursor::StartOfBlock);
    cursor.movePosition(QTextCursor::NextWord);
    cursor.movePosition(QTextCursor::EndOfWord, QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);
    const QString selected = cursor.selectedText();
    QCoreApplication::processEvents();
    counter.paints = 0;
    int marks = 0;
    const Samples selectionMoves = measure(100, [&](int i) {
        QTest::keyClick(editor, i % 2 ? Qt::Key_Right : Qt::Key_Left, Qt::ShiftModifier);
        marks = std::max(marks, editor->extraSelections().size());
    });
    print("cursor move with a selection", selectionMoves, counter.paints);
    printf("  %-34s \"%s\", up to %d marks\n", "  selection", qPrintable(selected), marks);

    editor->moveCursor(QTextCursor::Start);
    QCoreApplication::processEvents();
    counter.paints = 0;
    int gutterPaints = 0;
    PaintCounter gutterCounter;
    editor->lineNumberWidget()->installEventFilter(&gutterCounter);
    const Samples pages = measure(200, [&](int) { QTest::keyClick(editor, Qt::Key_PageDown); });
    gutterPaints = gutterCounter.paints;
    print("page down with repaint", pages, counter.paints);
    printf("  %-34s %d\n", "  gutter paints", gutterPaints);

    // Copying everything and pasting it over everything, as Ctrl+A, Ctrl+C
    // and Ctrl+V do, then undoing the paste.
    {
        const auto once = [&](const char* name, const std::function<void()>& step) {
            const double cpu = threadMs();
            step();
            QCoreApplication::processEvents();
            printf("  %-34s cpu %8.1f ms\n", name, threadMs() - cpu);
            settle();
        };
        once("select all and copy", [&] {
            QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(editor, Qt::Key_C, Qt::ControlModifier);
        });
        once("paste over everything", [&] { QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier); });
        once("undo the paste", [&] { QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier); });
    }

    printf("  %-34s %8.1f MiB\n", "peak resident (VmHWM)", mib(statusField("VmHWM:")));
    fflush(stdout);
    // Closing without a prompt: the typing left the file modified.
    document->setModified(false);
    edit.fileCloseAll();
    return 0;
}

// Typing with recovery copies off and on: the same keystrokes in the middle of
// a file of the given size, once without a RecoveryStore and once with one
// writing copies at its usual pace (a second of quiet, at most three seconds
// apart, so about every three seconds of non-stop typing), each in a fresh
// process; then what taking the whole text on the GUI thread costs, which
// the store pays for a long document's first copy only and avoids for the
// later ones by taking only the changed part.
//
//   bench_editor recovery [LINES [on|off]]
int runRecoveryTyping(int argc, char** argv)
{
    const int lines = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 100000;
    if (argc < 4) {
        printf("%d lines, typing with recovery copies off and on\n", lines);
        fflush(stdout);
        for (const char* mode : {"off", "on"}) {
            QProcess run;
            run.setProcessChannelMode(QProcess::ForwardedChannels);
            run.start(QString::fromLocal8Bit(argv[0]),
                      {QStringLiteral("recovery"), QString::number(lines), QString::fromLatin1(mode)});
            run.waitForFinished(-1);
        }
        return 0;
    }
    const bool recovery = qstrcmp(argv[3], "on") == 0;

    QTemporaryDir appDir;
    QDir::setCurrent(appDir.path());
    const QString source = QStringLiteral(QUORVANE_SOURCE_DIR);
    QDir().mkpath(QStringLiteral("configs"));
    QDir().mkpath(QStringLiteral("templates"));
    QFile::copy(source + QStringLiteral("/data/templates/C.json"), QStringLiteral("templates/C.json"));
    QFile config(QStringLiteral("configs/config.json"));
    config.open(QIODevice::WriteOnly);
    config.write("{ \"Font\": \"DejaVu Sans Mono\", \"FontSize\": 11, \"AutoIndent\": true, \"AutoInsert\": true,"
                 " \"DefHighlightTemplate\": \"C\" }\n");
    config.close();
    const QString path = appDir.path() + QStringLiteral("/recovery.c");
    if (QProcess::execute(QStringLiteral("python3"),
                          {source + QStringLiteral("/bench/gen_c.py"), QString::number(lines), path})
        != 0) {
        fprintf(stderr, "gen_c.py failed\n");
        return 1;
    }
    SettingLoader::instance();

    FileEdit edit;
    edit.resize(1200, 800);
    std::unique_ptr<RecoveryStore> store;
    if (recovery) {
        store = std::make_unique<RecoveryStore>();
        edit.setRecoveryStore(store.get());
    }
    edit.fileOpen(path);
    edit.show();
    QCoreApplication::processEvents();
    QTextDocument* document = edit.currentDocument();
    CodeEdit* editor = edit.codeEdit();
    QTextCursor cursor(document->findBlockByNumber(document->blockCount() / 2));
    cursor.movePosition(QTextCursor::EndOfBlock);
    editor->setTextCursor(cursor);
    editor->centerCursor();
    QCoreApplication::processEvents();
    PaintCounter counter;
    editor->viewport()->installEventFilter(&counter);

    const QString word = QStringLiteral(" return");
    QElapsedTimer typingTime;
    typingTime.start();
    // Ten seconds of typing without a pause: the copies come from the longest
    // wait, about three seconds apart.
    Samples typing;
    int keystroke = 0;
    while (typingTime.elapsed() < 10000) {
        const Samples part = measure(200, [&](int) {
            const int inCycle = keystroke++ % (2 * word.size());
            if (inCycle < word.size())
                QTest::keyClick(editor, word.at(inCycle).toLatin1());
            else
                QTest::keyClick(editor, Qt::Key_Backspace);
        });
        typing.cpu += part.cpu;
        typing.wall += part.wall;
    }
    print(recovery ? "keystroke, recovery on" : "keystroke, recovery off", typing, counter.paints);
    if (store) {
        store->flush();
        printf("  %-34s %d in %.1f s of typing\n", "  copies written", store->copiesWritten(),
               typingTime.elapsed() / 1e3);
        QVector<double> snapshots;
        for (int i = 0; i < 20; ++i) {
            const double start = threadMs();
            document->toRawText();
            snapshots << threadMs() - start;
        }
        const Figures snapshot = summarise(snapshots);
        printf("  %-34s cpu median %7.3f ms  worst %7.3f ms\n", "  whole text (first copy only)", snapshot.median,
               snapshot.worst);
    }
    fflush(stdout);
    editor->completer()->popup()->hide();
    document->setModified(false);
    edit.fileCloseAll();
    return 0;
}

// One line of 5 MB: opening, typing in it and what the editor costs while it
// waits with the cursor blinking in that line. Its pieces either end in a line
// comment, which makes the rest of the line one comment, or not, which gives
// every piece its colours.
int runLongLine(int megabytes, bool colouredThroughout)
{
    QTemporaryDir appDir;
    prepareAppDir(appDir.path());
    const QString path = appDir.path() + QStringLiteral("/line.c");
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        QByteArray line;
        const QByteArray piece = colouredThroughout ? QByteArray("x = f(a, 3) + \"s // t\" * g[4]; /* c */ y = 2;")
                                                    : QByteArray("x = f(a, 3) + \"s // t\" * g[4]; /* c */ // k\t");
        while (line.size() < megabytes * 1000 * 1000)
            line += piece;
        file.write(line);
    }

    SettingLoader::instance();
    SkinLoader::instance()->loadSkin(QStringLiteral("Light"));
    FileEdit edit;
    edit.resize(1200, 800);
    CodeEdit* editor = edit.codeEdit();
    PaintCounter counter;
    editor->viewport()->installEventFilter(&counter);

    const double cpuStart = threadMs();
    edit.fileOpen(path);
    const double openedMs = threadMs() - cpuStart;
    edit.show();
    QCoreApplication::processEvents();
    const double shownMs = threadMs() - cpuStart;
    printf("  %-34s cpu %8.1f ms\n", "fileOpen", openedMs);
    const double readyMs = shownMs + settle();
    printf("one line of %.1f MB%s\n", QFileInfo(path).size() / 1e6,
           colouredThroughout ? ", coloured throughout" : ", a comment from its first pieces on");
    printf("  %-34s cpu %8.1f ms (shown %.1f ms), %d visible lines not coloured\n", "open to ready (idle)", readyMs,
           shownMs, uncolouredVisibleLines(editor));
    printf("  %-34s %8.1f MiB\n", "resident when ready", mib(statusField("VmRSS:")));

    QTextDocument* document = edit.currentDocument();
    QTextCursor cursor(document);
    cursor.setPosition(1000);
    editor->setTextCursor(cursor);
    // With the focus, as a user has it: a cursor move then repaints the
    // cursor's old and new places.
    edit.activateWindow();
    editor->setFocus();
    if (!QTest::qWaitForWindowActive(&edit))
        fprintf(stderr, "the window did not become active\n");
    QCoreApplication::processEvents();
    counter.paints = 0;
    const Samples keys = measure(10, [&](int i) { QTest::keyClick(editor, char('a' + i % 26)); });
    print("key in the line", keys, counter.paints);
    printf("  %-34s %8.1f MiB\n", "resident after the keys", mib(statusField("VmRSS:")));
    counter.paints = 0;
    const Samples moves = measure(10, [&](int i) { QTest::keyClick(editor, i % 2 ? Qt::Key_Left : Qt::Key_Right); });
    print("cursor move in the line", moves, counter.paints);
    settle();

    // Idle: the cursor blinks; nothing else should cost anything.
    edit.activateWindow();
    editor->setFocus();
    QTest::qWait(200);
    const double idleStart = threadMs();
    QElapsedTimer idle;
    idle.start();
    counter.paints = 0;
    {
        // A plain event loop sleeps between events, unlike qWait().
        QEventLoop loop;
        QTimer::singleShot(3000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    printf("  %-34s %8.2f ms CPU per s (%d paints in 3 s)\n", "idle with the cursor in the line",
           (threadMs() - idleStart) / (idle.elapsed() / 1000.0), counter.paints);
    printf("  %-34s %8.1f MiB\n", "peak resident (VmHWM)", mib(statusField("VmHWM:")));
    fflush(stdout);
    document->setModified(false);
    edit.fileCloseAll();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc > 1) {
        qInstallMessageHandler(quietMessages);
        mapLargeBlocksApart(); // as the program does
        QApplication app(argc, argv);
        if (qstrcmp(argv[1], "recovery") == 0)
            return runRecoveryTyping(argc, argv);
        if (qstrcmp(argv[1], "longline") == 0 || qstrcmp(argv[1], "colouredline") == 0)
            return runLongLine(argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 5,
                               qstrcmp(argv[1], "colouredline") == 0);
        return runOne(QString::fromLocal8Bit(argv[1]).toInt());
    }
    QCoreApplication app(argc, argv);
    for (const char* lines : {"10000", "100000", "1000000", "longline", "colouredline"}) {
        QProcess run;
        run.setProcessChannelMode(QProcess::ForwardedChannels);
        run.start(QString::fromLocal8Bit(argv[0]), {QString::fromLatin1(lines)});
        run.waitForFinished(-1);
    }
    return 0;
}
