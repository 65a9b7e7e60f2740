#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QTimer>

#include "buildstep.h"

class ChildProcess;

// Runs the steps of a build one after another, each in a ChildProcess stopped
// at the time limit, and keeps what the running step writes. It reports each
// step with stepFinished(index), during which the step's results can be read,
// and the end of the list with finished(); neither comes before start()
// returned. Its children end with it and when the application quits.
class StepRunner : public QObject {
    Q_OBJECT

public:
    explicit StepRunner(QObject* parent = nullptr);
    ~StepRunner() override;

    // Starts steps; a step without a program is reported as skipped. transcript:
    // keep both output channels in arrival order, shortened when huge.
    void start(const QList<BuildStep>& steps, int timeLimitSeconds, bool transcript);
    bool isRunning() const { return running; }
    // Reports no further steps: after the current stepFinished() comes finished().
    void skipRemaining();
    // Kills the running program and ends the run without further signals.
    void stop();
    // Ends the run early: the running program is ended as at the time limit and
    // reported as interrupted, then finished() follows without further steps.
    void interrupt();

    // The results of the step being reported.
    bool skipped() const;
    bool failedToStart() const { return startFailed; }
    bool timedOut() const { return limitReached; }
    bool interrupted() const { return interruptedByUser; }
    bool crashed() const { return exitCrashed; }
    int exitCode() const { return code; }
    QString errorString() const { return error; }
    QString standardOutput() const;
    QString standardError() const;
    QString transcript() const;
    bool transcriptShortened() const { return shortened; }

signals:
    void stepFinished(int index);
    void finished();
    // What a program writes while a transcript is kept, as it arrives; channel
    // is QProcess::StandardOutput or QProcess::StandardError.
    void transcriptReceived(QByteArray data, int channel);

private slots:
    void runNext();
    void on_process_readyReadStandardOutput();
    void on_process_readyReadStandardError();
    void on_process_finished(int exitCode, QProcess::ExitStatus exitStatus);
    void on_process_errorOccurred(QProcess::ProcessError error);
    void on_failedStart();
    void on_timeLimitTimer_timeout();
    void on_application_aboutToQuit();

private:
    // The full path of step's program, or empty with the reason in failure.
    static QString findProgram(const BuildStep& step, QString& failure);
    void appendTranscript(const QByteArray& data);
    // Ends the running program with all it started; its finished() follows.
    void endRunningProgram();
    void endStep();
    void clearResults();

    QList<BuildStep> steps;
    int current = 0;
    bool running = false;
    bool keepTranscript = false;
    ChildProcess* process = nullptr;
    QTimer timeLimitTimer;

    bool startFailed = false;
    bool limitReached = false;
    bool interruptedByUser = false;
    bool exitCrashed = false;
    int code = 0;
    QString error;
    QByteArray output;
    QByteArray errors;
    QByteArray transcriptBytes;
    bool shortened = false;
};
