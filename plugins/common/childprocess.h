#pragma once

#include <QProcess>

// A QProcess whose program runs in a process group of its own and dies with the
// editor: stop() ends the whole group (a script's own children included), and
// the kernel kills it should the editor end without cleaning up.
class ChildProcess : public QProcess
{
    Q_OBJECT

public:
    explicit ChildProcess(QObject* parent = nullptr);
    ~ChildProcess() override;

    // Kills the program and everything it started, then waits briefly for it.
    void stop();

protected:
    void setupChildProcess() override;
};
