// The build panel's output pane fed as a run's output arrives: 64 KB chunks of
// one line without breaks and of short lines. Prints the total time, the
// longest single chunk (how long the window can stall) and what the pane holds
// at the end. Usage: bench_output [MEGABYTES] (default 100).

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <cstdio>

#include "project/buildpanel.h"

namespace {

void run(const char* name, const QString& chunk, int megabytes)
{
    QPlainTextEdit pane;
    pane.resize(800, 300);
    pane.show();
    BuildPanel panel;
    panel.setOutputWidget(&pane);
    panel.buildStarted();

    const qint64 total = qint64(megabytes) << 20;
    QElapsedTimer clock;
    QElapsedTimer step;
    qint64 longest = 0;
    clock.start();
    for (qint64 sent = 0; sent < total; sent += chunk.size()) {
        step.start();
        panel.appendOutput(chunk);
        QCoreApplication::processEvents();
        longest = qMax(longest, step.nsecsElapsed());
    }
    panel.buildFinished();
    QCoreApplication::processEvents();
    std::printf("%-12s %4d MB: %7.0f ms in all, longest chunk %6.1f ms, pane %d characters in %d lines\n", name,
        megabytes, clock.nsecsElapsed() / 1e6, longest / 1e6, pane.document()->characterCount(),
        pane.document()->blockCount());
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const int megabytes = argc > 1 ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt()) : 100;
    run("one line", QString(64 << 10, QLatin1Char('x')), megabytes);
    run("short lines", QStringLiteral("line of output\n").repeated((64 << 10) / 15), megabytes);
    return 0;
}
