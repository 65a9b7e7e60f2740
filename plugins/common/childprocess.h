#pragma once

#include <QProcess>
#include <QStringList>

// A QProcess whose program cannot outlive it. Where the supervisor program
// (runsupervisor, beside the plug-in) is found, the program runs under it: the
// supervisor adopts everything the program starts, sessions of their own
// included, and kills all of it when the program ends, when stop() is called
// and when the editor dies. Without the supervisor the program runs in a
// process group of its own, which stop() kills.
class ChildProcess : public QProcess {
    Q_OBJECT

public:
    explicit ChildProcess(QObject* parent = nullptr);
    ~ChildProcess() override;

    // Starts program (a full path) with arguments, read-only, under the supervisor when there is one.
    void startProgram(const QString& program, const QStringList& arguments);
    // Kills the program and everything it started, then waits briefly for it.
    // The one way a run is ended early: by the user, the time limit or the editor.
    void stop();

    // The supervisor's full path, or empty when it is missing.
    static QString supervisorPath();

protected:
    void setupChildProcess() override;

private:
    bool supervised = false;
    qint64 parentId = 0;
};
