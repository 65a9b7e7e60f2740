#include "childprocess.h"

#include <QFileInfo>

#include <csignal>
#include <dlfcn.h>
#include <sys/types.h>
#include <unistd.h>
#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

namespace {
const char* const supervisorName = "runsupervisor";
// How long a stopped run may take to end its processes before it is killed outright.
const int supervisorGraceMilliseconds = 3000;
} // namespace

ChildProcess::ChildProcess(QObject* parent)
    : QProcess(parent)
{
}

ChildProcess::~ChildProcess()
{
    stop();
}

QString ChildProcess::supervisorPath()
{
#ifdef Q_OS_LINUX
    // The supervisor lies beside the library this code is linked into.
    Dl_info info;
    if (::dladdr(reinterpret_cast<void*>(&ChildProcess::supervisorPath), &info) == 0 || !info.dli_fname)
        return QString();
    const QFileInfo supervisor(QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath() + QLatin1Char('/')
        + QLatin1String(supervisorName));
    return supervisor.isFile() && supervisor.isExecutable() ? supervisor.absoluteFilePath() : QString();
#else
    return QString();
#endif
}

void ChildProcess::startProgram(const QString& program, const QStringList& arguments)
{
    const QString supervisor = supervisorPath();
    supervised = !supervisor.isEmpty();
    parentId = ::getpid();
    if (supervised) {
        setProgram(supervisor);
        setArguments(QStringList { program } + arguments);
    } else {
        setProgram(program);
        setArguments(arguments);
    }
    start(QIODevice::ReadOnly);
}

void ChildProcess::stop()
{
    if (state() == QProcess::NotRunning)
        return;
    const qint64 pid = processId();
    // The process is not reaped yet, so neither its id nor its group id (which
    // equals it, see setupChildProcess) can have been reused.
    if (supervised && pid > 0) {
        ::kill(static_cast<pid_t>(pid), SIGTERM);
        if (waitForFinished(supervisorGraceMilliseconds))
            return;
    }
    if (state() == QProcess::NotRunning)
        return;
    if (pid > 0)
        ::kill(static_cast<pid_t>(-pid), SIGKILL);
    kill();
    waitForFinished(supervisorGraceMilliseconds);
}

void ChildProcess::setupChildProcess()
{
    // Runs in the forked child before exec: only async-signal-safe calls here.
    ::setpgid(0, 0);
#ifdef Q_OS_LINUX
    // The signal outlives exec. The supervisor answers SIGTERM by ending every
    // process of the run; a program run directly is killed.
    ::prctl(PR_SET_PDEATHSIG, supervised ? SIGTERM : SIGKILL);
    // The editor may have died before the line above.
    if (::getppid() != static_cast<pid_t>(parentId))
        ::_exit(127);
#endif
}
