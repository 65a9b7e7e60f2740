#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include "app/filelocation.h"

class QLocalServer;
class QLocalSocket;

// The channel between starts of the program: a start while an editor runs
// hands it its files and ends, and the editor listens for the starts that
// follow. A local socket in the user's private runtime folder, named after
// the settings folder: another user's editor is never reached, nor one that
// keeps other settings (another copy of the program). The main window takes
// what arrives through locationsReceived().
class StartChannel : public QObject {
    Q_OBJECT

public:
    enum Outcome {
        HandedOver, // the running editor took the files
        Listening, // no editor ran: this one takes the files of later starts
        Alone, // neither: no private folder, or the running editor did not answer
    };

    explicit StartChannel(QObject* parent = nullptr);

    // Hands locations to the editor running, or, when none runs, listens for
    // later starts.
    Outcome handOverOrListen(const QList<FileLocation>& locations);
    // Stops listening; later starts open editors of their own.
    void close();
    QString socketPath() const { return socketPath_; }

signals:
    // A later start handed over these files; an empty list asks for the
    // window alone.
    void locationsReceived(const QList<FileLocation>& locations);

private slots:
    void acceptConnection();
    void readRequest();

private:
    enum Delivery { Taken, NoEditor, NoAnswer };
    Delivery deliver(const QList<FileLocation>& locations) const;
    // Answers a start once its whole request is in.
    void takeRequest(QLocalSocket* socket);

    QLocalServer* server;
    QString socketPath_;
};
