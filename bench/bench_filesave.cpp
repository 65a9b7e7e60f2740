// File save benchmark: opens a generated text file of 50 MB (CRLF line ends,
// so that every line end is rewritten) in the real FileEdit, changes one
// character and saves it, while a 5 ms timer on the GUI thread notes how long
// the event loop went without turning. Prints the time to open, the time to
// save and the longest stretch the window could not draw during the save.
//
//   bench_filesave [MEGABYTES]

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <cstdio>

#include "editor/fileedit.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int megabytes = argc > 1 ? QByteArray(argv[1]).toInt() : 50;
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    const QString path = dir.filePath(QStringLiteral("large.txt"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        QByteArray line = "    value = compute(index, \"some text\") + 42; // a comment\r\n";
        const qint64 target = qint64(megabytes) << 20;
        QByteArray chunk;
        while (chunk.size() < (1 << 20))
            chunk += line;
        for (qint64 written = 0; written < target; written += chunk.size())
            file.write(chunk);
    }

    FileEdit edit;
    QElapsedTimer clock;
    clock.start();
    if (!edit.fileOpen(path))
        return 1;
    const qint64 openMs = clock.elapsed();
    QTextCursor(edit.currentDocument()).insertText(QStringLiteral("x"));

    // Gaps between turns of the event loop, measured only during the save.
    QElapsedTimer gaps;
    bool saving = false;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (!saving)
            return;
        const qint64 now = gaps.elapsed();
        longest = qMax(longest, now - last);
        last = now;
    });
    ticker.start(5);
    // Let the loop turn once, as it has in a running program.
    {
        QEventLoop probe;
        QTimer::singleShot(50, &probe, &QEventLoop::quit);
        probe.exec();
    }
    saving = true;
    gaps.start();
    const bool saved = edit.fileSave();
    const qint64 saveMs = gaps.elapsed();
    saving = false;
    longest = qMax(longest, saveMs - last);

    std::printf("file: %d MB, CRLF\nopen: %lld ms\nsave: %lld ms (%s)\nlongest time without an event loop turn "
                "during the save: %lld ms\n",
                megabytes, openMs, saveMs, saved ? "written" : "FAILED", longest);
    return saved ? 0 : 1;
}
