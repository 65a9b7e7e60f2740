#include "steprunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "childprocess.h"

namespace {

// A transcript keeps its first part and a moving last part, which holds a
// traceback, once it grows beyond both.
const int transcriptHeadSize = 1 << 20;
const int transcriptTailSize = 256 << 10;
// A tool's standard output beyond this is not kept; its error output keeps its end.
const int maximumToolOutput = 64 << 20;

} // namespace

StepRunner::StepRunner(QObject* parent)
    : QObject(parent)
{
    timeLimitTimer.setSingleShot(true);
    connect(&timeLimitTimer, SIGNAL(timeout()), this, SLOT(on_timeLimitTimer_timeout()));
    // The editor never deletes project objects, so their children are ended
    // when the application quits.
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), SIGNAL(aboutToQuit()), this, SLOT(on_application_aboutToQuit()));
}

StepRunner::~StepRunner()
{
    stop();
}

void StepRunner::start(const QList<BuildStep>& buildSteps, int timeLimitSeconds, bool transcript)
{
    stop();
    steps = buildSteps;
    current = 0;
    running = true;
    keepTranscript = transcript;
    timeLimitTimer.setInterval(timeLimitSeconds * 1000);
    QMetaObject::invokeMethod(this, "runNext", Qt::QueuedConnection);
}

void StepRunner::skipRemaining()
{
    steps = steps.mid(0, current + 1);
}

void StepRunner::interrupt()
{
    if (!running)
        return;
    // Between two steps the next one has not started: none is left to run.
    steps = steps.mid(0, process ? current + 1 : current);
    if (!process)
        return;
    interruptedByUser = true;
    endRunningProgram();
}

void StepRunner::stop()
{
    timeLimitTimer.stop();
    running = false;
    steps.clear();
    if (!process)
        return;
    process->disconnect(this);
    process->stop();
    delete process;
    process = nullptr;
}

bool StepRunner::skipped() const
{
    return current < steps.size() && steps.at(current).program.isEmpty();
}

// The byte arrays are converted whole: a NUL byte in a program's output must
// not end the text there.
QString StepRunner::standardOutput() const
{
    return QString::fromUtf8(output.constData(), output.size());
}

QString StepRunner::standardError() const
{
    return QString::fromUtf8(errors.constData(), errors.size());
}

QString StepRunner::transcript() const
{
    return QString::fromUtf8(transcriptBytes.constData(), transcriptBytes.size());
}

void StepRunner::runNext()
{
    if (!running || process)
        return;
    if (current >= steps.size()) {
        running = false;
        steps.clear();
        emit finished();
        return;
    }

    clearResults();
    const BuildStep& step = steps.at(current);
    if (step.program.isEmpty()) {
        endStep();
        return;
    }

    process = new ChildProcess(this);
    process->setWorkingDirectory(step.workingDirectory);
    process->setProcessEnvironment(step.environment);
    // A script waiting for input gets end of file instead of waiting for the time limit.
    process->setStandardInputFile(QProcess::nullDevice());
    connect(process, SIGNAL(readyReadStandardOutput()), this, SLOT(on_process_readyReadStandardOutput()));
    connect(process, SIGNAL(readyReadStandardError()), this, SLOT(on_process_readyReadStandardError()));
    connect(process, SIGNAL(finished(int, QProcess::ExitStatus)), this,
        SLOT(on_process_finished(int, QProcess::ExitStatus)));
    connect(process, SIGNAL(errorOccurred(QProcess::ProcessError)), this,
        SLOT(on_process_errorOccurred(QProcess::ProcessError)));
    // The program is looked for here, so that one that is missing fails to
    // start rather than ending the supervisor that would have run it.
    QString failure;
    const QString program = findProgram(step, failure);
    if (program.isEmpty()) {
        startFailed = true;
        error = failure;
        QMetaObject::invokeMethod(this, "on_failedStart", Qt::QueuedConnection);
        return;
    }
    timeLimitTimer.start();
    process->startProgram(program, step.arguments);
}

QString StepRunner::findProgram(const BuildStep& step, QString& failure)
{
    const QString program = step.program;
    if (!program.contains(QLatin1Char('/'))) {
        const QString searchPath = step.environment.value(QStringLiteral("PATH"));
        const QString found = searchPath.isEmpty()
            ? QStandardPaths::findExecutable(program)
            : QStandardPaths::findExecutable(program, searchPath.split(QLatin1Char(':'), Qt::SkipEmptyParts));
        if (found.isEmpty())
            failure = tr("No such file or directory");
        return found;
    }
    // A relative path with a folder in it names a program from the editor's own
    // folder, like every path in its settings, not from the step's folder.
    const QFileInfo info(program);
    if (!info.exists()) {
        failure = tr("No such file or directory");
        return QString();
    }
    if (!info.isFile() || !info.isExecutable()) {
        failure = tr("Permission denied");
        return QString();
    }
    return info.absoluteFilePath();
}

void StepRunner::on_process_readyReadStandardOutput()
{
    if (!process || sender() != process)
        return;
    const QByteArray data = process->readAllStandardOutput();
    if (keepTranscript) {
        appendTranscript(data);
        if (!data.isEmpty())
            emit transcriptReceived(data, QProcess::StandardOutput);
    } else if (output.size() < maximumToolOutput)
        output += data;
}

void StepRunner::on_process_readyReadStandardError()
{
    if (!process || sender() != process)
        return;
    const QByteArray data = process->readAllStandardError();
    errors += data;
    if (errors.size() > maximumToolOutput)
        errors.remove(0, errors.size() - maximumToolOutput / 2);
    if (keepTranscript) {
        appendTranscript(data);
        if (!data.isEmpty())
            emit transcriptReceived(data, QProcess::StandardError);
    }
}

void StepRunner::on_process_finished(int exitCode, QProcess::ExitStatus exitStatus)
{
    if (!process || sender() != process)
        return;
    timeLimitTimer.stop();
    on_process_readyReadStandardOutput();
    on_process_readyReadStandardError();
    code = exitCode;
    exitCrashed = exitStatus == QProcess::CrashExit && !limitReached && !interruptedByUser;
    endStep();
}

void StepRunner::on_process_errorOccurred(QProcess::ProcessError processError)
{
    if (!process || sender() != process || processError != QProcess::FailedToStart)
        return;
    // No finished() follows a failed start, and this may run inside start():
    // the step ends from the event loop.
    timeLimitTimer.stop();
    startFailed = true;
    error = process->errorString();
    QMetaObject::invokeMethod(this, "on_failedStart", Qt::QueuedConnection);
}

void StepRunner::on_failedStart()
{
    if (process && startFailed)
        endStep();
}

void StepRunner::on_timeLimitTimer_timeout()
{
    if (!process)
        return;
    limitReached = true;
    endRunningProgram();
}

void StepRunner::endRunningProgram()
{
    timeLimitTimer.stop();
    // finished() arrives while the process is stopped.
    process->stop();
}

void StepRunner::on_application_aboutToQuit()
{
    stop();
}

void StepRunner::appendTranscript(const QByteArray& data)
{
    transcriptBytes += data;
    if (transcriptBytes.size() > transcriptHeadSize + 2 * transcriptTailSize) {
        transcriptBytes.remove(transcriptHeadSize, transcriptBytes.size() - transcriptHeadSize - transcriptTailSize);
        shortened = true;
    }
}

void StepRunner::endStep()
{
    if (process) {
        process->disconnect(this);
        process->deleteLater();
        process = nullptr;
    }
    emit stepFinished(current);
    if (!running)
        return;
    ++current;
    QMetaObject::invokeMethod(this, "runNext", Qt::QueuedConnection);
}

void StepRunner::clearResults()
{
    startFailed = false;
    limitReached = false;
    interruptedByUser = false;
    exitCrashed = false;
    code = 0;
    error.clear();
    output.clear();
    errors.clear();
    transcriptBytes.clear();
    shortened = false;
}
