// Stands in for an editor that is killed with unsaved work: opens the main
// window in the application directory given, types a text at the end of the
// first line of the file given, prints "copied" once the recovery copy of it
// is on disk and runs until it is killed.
//
//   recoverychild APPDIR FILE TEXT

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QTextCursor>
#include <QTimer>

#include "app/mainwindow.h"
#include "editor/codeedit.h"
#include "editor/fileedit.h"
#include "editor/recoverystore.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 4)
        return 2;
    QDir::setCurrent(QString::fromLocal8Bit(argv[1]));
    MainWindow window(nullptr);
    window.show();
    window.openPath(QString::fromLocal8Bit(argv[2]));
    auto* fileEdit = window.findChild<FileEdit*>();
    auto* store = window.findChild<RecoveryStore*>();
    if (!fileEdit || !store || fileEdit->count() != 1)
        return 3;

    CodeEdit* editor = fileEdit->codeEdit();
    QTextCursor cursor = editor->textCursor();
    cursor.movePosition(QTextCursor::EndOfBlock);
    editor->setTextCursor(cursor);
    QTest::keyClicks(editor, QString::fromLocal8Bit(argv[3]));

    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (store->copiesWritten() > 0) {
            poll.stop();
            printf("copied\n");
            fflush(stdout);
        }
    });
    poll.start(20);
    return app.exec();
}
