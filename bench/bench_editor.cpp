// Editor benchmark: opens generated C files (bench/gen_c.py) of 10k, 100k and
// 1M lines in the real FileEdit/CodeEdit with the shipped C template and Light
// skin, and prints the cost of opening, typing, moving and paging, and the
// resident memory. Without arguments it runs itself once per size, so that
// each size gets a fresh process and its own peak memory figure.
//
//   bench_editor                 all sizes
//   bench_editor LINES           one size

#include <algorithm>
#include <ctime>
#include <memory>

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QVector>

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

int uncolouredBlocks(QTextDocument* document)
{
    int count = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (block.userState() == -1)
            ++count;
    }
    return count;
}

int runOne(int lines)
{
    QTemporaryDir appDir;
    QDir::setCurrent(appDir.path());
    const QString source = QStringLiteral(QUORVANE_SOURCE_DIR);
    QDir().mkpath(QStringLiteral("configs"));
    QDir().mkpath(QStringLiteral("templates"));
    QDir().mkpath(QStringLiteral("skins/Light"));
    QFile::copy(source + QStringLiteral("/data/templates/C.json"), QStringLiteral("templates/C.json"));
    for (const QString& name : QDir(source + QStringLiteral("/data/skins/Light")).entryList(QDir::Files))
        QFile::copy(source + QStringLiteral("/data/skins/Light/") + name, QStringLiteral("skins/Light/") + name);
    QFile config(QStringLiteral("configs/config.json"));
    config.open(QIODevice::WriteOnly);
    config.write("{ \"Skin\": \"Light\", \"Font\": \"DejaVu Sans Mono\", \"FontSize\": 11, \"AutoIndent\": true,"
                 " \"AutoInsert\": true, \"DefHighlightTemplate\": \"C\" }\n");
    config.close();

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
    const int uncoloured = uncolouredBlocks(document);

    printf("%d lines, %.1f MB\n", document->blockCount(), bytes / 1e6);
    printf("  %-34s cpu %8.1f ms (fileOpen %.1f ms) | wall %8.1f ms  (%d of %d lines not coloured, %d paints)\n",
           "open and show, fully coloured", openCpuMs, readCpuMs, openMs, uncoloured, document->blockCount(),
           counter.paints);
    printf("  %-34s %8.1f MiB (before open %.1f MiB)\n", "resident with the file open", mib(statusField("VmRSS:")),
           mib(rssBefore));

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
// process; then what taking the whole text on the GUI thread would cost,
// which the store avoids for long documents by taking only the changed part.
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
        printf("  %-34s cpu median %7.3f ms  worst %7.3f ms\n", "  whole text at once (avoided)", snapshot.median,
               snapshot.worst);
    }
    fflush(stdout);
    editor->completer()->popup()->hide();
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
        QApplication app(argc, argv);
        if (qstrcmp(argv[1], "recovery") == 0)
            return runRecoveryTyping(argc, argv);
        return runOne(QString::fromLocal8Bit(argv[1]).toInt());
    }
    QCoreApplication app(argc, argv);
    for (const char* lines : {"10000", "100000", "1000000"}) {
        QProcess run;
        run.setProcessChannelMode(QProcess::ForwardedChannels);
        run.start(QString::fromLocal8Bit(argv[0]), {QString::fromLatin1(lines)});
        run.waitForFinished(-1);
    }
    return 0;
}
