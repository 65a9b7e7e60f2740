// Colours generated C files with the shipped C template and the Light skin and
// prints lines per second and the peak resident memory.
//
// Usage: bench_highlight [FILE...]
//        bench_highlight lines
// Without files it writes 10k, 100k and 1M line files with bench/gen_c.py.
// With "lines" it colours single long lines of hostile shapes (runs of comment
// starters, a one-line JSON file, unclosed quotes) at growing lengths under
// every shipped template and a template with catastrophic patterns: the time
// should grow with the length, not with its square.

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

// Milliseconds of CPU to colour one line of text under a template.
double colourLine(const QString& templateName, const QString& line)
{
    QTextDocument document;
    document.setPlainText(line);
    SyntaxHighlighter highlighter;
    highlighter.setTemplate(templateName);
    const double start = cpuMs();
    highlighter.setDocument(&document);
    highlighter.rehighlight();
    return cpuMs() - start;
}

void runLines()
{
    QFile hostile(QStringLiteral("templates/Hostile.json"));
    hostile.open(QIODevice::WriteOnly);
    hostile.write("{ \"Highlight\": { \"Keyword\": [\"(a*)\\\\1b\", \"(a*)*b\", \"(x+x+)+y\"] } }\n");
    hostile.close();

    struct Shape
    {
        const char* name;
        QString (*make)(int length);
    };
    const Shape shapes[] = {
        {"slashes", [](int n) { return QString(n, QLatin1Char('/')); }},
        {"dashes", [](int n) { return QString(n, QLatin1Char('-')); }},
        {"hashes", [](int n) { return QString(n, QLatin1Char('#')); }},
        {"quote then slashes", [](int n) { return QLatin1Char('"') + QString(n, QLatin1Char('/')); }},
        {"one-line JSON", [](int n) {
             QString text;
             for (int i = 0; text.size() < n; ++i)
                 text += QStringLiteral("{\"url\": \"http://x.org/%1\", \"n\": %1, \"s\": \"a'b\"}, ").arg(i);
             return text.left(n);
         }},
        {"letters a", [](int n) { return QString(n, QLatin1Char('a')); }},
    };
    const QStringList templates = QDir(QStringLiteral("templates")).entryList({QStringLiteral("*.json")});
    std::printf("%-10s %-20s %10s %10s %10s %10s   (ms CPU to colour one line of that length)\n", "template", "line",
                "4k", "16k", "64k", "256k");
    for (QString name : templates) {
        name.chop(5);
        for (const Shape& shape : shapes) {
            std::printf("%-10s %-20s", qPrintable(name), shape.name);
            for (int length : {4096, 16384, 65536, 262144}) {
                std::printf(" %10.1f", colourLine(name, shape.make(length)));
                std::fflush(stdout);
            }
            std::printf("\n");
        }
    }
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
    const bool linesOnly = files.size() == 1 && QFileInfo(files.first()).fileName() == QLatin1String("lines");
    if (files.isEmpty() && !linesOnly) {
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

    if (linesOnly) {
        runLines();
        return 0;
    }
    for (const QString& file : qAsConst(files)) {
        if (!run(file))
            return 1;
    }
    return 0;
}
