// Colours generated C files with the shipped C template and the Light skin and
// prints lines per second and the peak resident memory.
//
// Usage: bench_highlight [FILE...]
// Without files it writes 10k, 100k and 1M line files with bench/gen_c.py.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <cstdio>
#include <ctime>

#include "highlight/skinloader.h"
#include "highlight/syntaxhighlighter.h"

namespace {

// CPU time of the process: steadier than wall time on a shared machine.
double cpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

long peakRssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

bool copyFolder(const QString& from, const QString& to)
{
    QDir source(from);
    if (!source.exists() || !QDir().mkpath(to))
        return false;
    for (const QString& entry : source.entryList(QDir::Files))
        QFile::copy(from + QLatin1Char('/') + entry, to + QLatin1Char('/') + entry);
    for (const QString& entry : source.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        copyFolder(from + QLatin1Char('/') + entry, to + QLatin1Char('/') + entry);
    return true;
}

bool run(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return false;
    }
    const QString text = QString::fromUtf8(file.readAll());

    QElapsedTimer timer;
    timer.start();
    QTextDocument document;
    document.setPlainText(text);
    const qint64 loadMs = timer.elapsed();

    SyntaxHighlighter highlighter;
    highlighter.setTemplate(QStringLiteral("C"));
    timer.restart();
    const double cpuStart = cpuMs();
    highlighter.setDocument(&document);
    // setDocument colours later from the event loop; colour everything now.
    highlighter.rehighlight();
    const qint64 colourMs = timer.elapsed();
    const double colourCpuMs = cpuMs() - cpuStart;

    // A coloured last block shows that the whole document was done.
    int colouredBlocks = 0;
    for (QTextBlock block = document.firstBlock(); block.isValid(); block = block.next()) {
        if (!block.layout()->formats().isEmpty())
            ++colouredBlocks;
    }
    const int lines = document.blockCount();
    std::printf("%-28s %8d lines %6.2f MB  load %6lld ms  colour %6lld ms (cpu %6.0f ms)  %9.0f lines/s  coloured %d  peak RSS %ld MB\n",
                qPrintable(QFileInfo(path).fileName()), lines, text.toUtf8().size() / 1e6, loadMs, colourMs, colourCpuMs,
                colourMs > 0 ? lines * 1000.0 / colourMs : 0.0, colouredBlocks, peakRssKb() / 1024);
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    QStringList files = app.arguments().mid(1);
    for (QString& file : files)
        file = QFileInfo(file).absoluteFilePath();

    QTemporaryDir appDir;
    if (files.isEmpty()) {
        for (const char* lines : {"10000", "100000", "1000000"}) {
            const QString out = appDir.filePath(QStringLiteral("gen_%1.c").arg(QLatin1String(lines)));
            const int status = QProcess::execute(QStringLiteral("python3"),
                                                 {QStringLiteral(QUORVANE_SOURCE_DIR "/bench/gen_c.py"),
                                                  QLatin1String(lines), out});
            if (status != 0) {
                std::fprintf(stderr, "gen_c.py failed\n");
                return 1;
            }
            files.append(out);
        }
    }

    // The loaders read templates/ and skins/ from the working directory.
    QDir::setCurrent(appDir.path());
    copyFolder(QStringLiteral(QUORVANE_SOURCE_DIR "/data/templates"), QStringLiteral("templates"));
    copyFolder(QStringLiteral(QUORVANE_SOURCE_DIR "/data/skins"), QStringLiteral("skins"));
    SkinLoader::instance()->loadSkin(QStringLiteral("Light"));

    for (const QString& file : qAsConst(files)) {
        if (!run(file))
            return 1;
    }
    return 0;
}
