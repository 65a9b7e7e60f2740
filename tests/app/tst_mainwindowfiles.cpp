/*
 * Drives a real MainWindow through opening, recovering, switching and closing files, then compares
 * the template, keyboard focus, title, status bar and restored session with what a user should
 * see. initTestCase first fills the working directory with skins, templates, the example project,
 * its plugin and a config, and the tests use paths relative to that directory. Each test writes
 * its own input, builds its own window and reads results through the static helpers, which look
 * widgets up by type or object name. Remembered template choices and the session file outlive a
 * window, so tests use separate subdirectories, and the session tests build several windows in
 * turn.
 */
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTreeWidget>
#include <QUrl>

#include "app/mainwindow.h"
#include "editor/codeedit.h"
#include "editor/fileedit.h"
#include "editor/gotodialog.h"
#include "editor/recoverycopy.h"
#include "highlight/templatechooser.h"
#include "testappdir.h"

namespace {

// Creates the parent directories first, because QFile::open does not, and replaces old content. A
// failing QVERIFY returns from this helper alone: the test is marked as failed, but its caller
// runs on.
void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// Gives an empty array both for an empty file and for one that cannot be opened, so a caller that
// compares two results must first check that one of them has content.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes a path absolute without resolving symbolic links or requiring that the file exists.
QString absolute(const QString& path)
{
    return QDir::current().absoluteFilePath(path);
}

// Compares the whole text, including any mnemonic ampersand, and looks at the menu's direct
// entries without descending into submenus. Returns null when nothing matches.
QAction* menuEntry(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// The tree item of a project file, found by its text.
QTreeWidgetItem* treeItem(QTreeWidget* tree, const QString& text)
{
    // MatchRecursive is needed because files sit below a project's top-level item; without it the
    // search would stop at the top level. If several items share the text, the first one found is
    // taken.
    const QList<QTreeWidgetItem*> items = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return items.isEmpty() ? nullptr : items.first();
}

} // namespace

// The main window on real files and the Lua example project: which template
// a file gets, where the keyboard is after opening, what the title and the
// status bar say, and what the next start brings back.
class TestMainWindowFiles : public QObject
{
    Q_OBJECT

private:
    // Created in initTestCase and deleted in cleanupTestCase, so one directory serves the whole
    // run.
    TestAppDir* appDir = nullptr;

    static FileEdit* fileEdit(MainWindow& window) { return window.findChild<FileEdit*>(); }
    static CodeEdit* codeEdit(MainWindow& window) { return fileEdit(window)->codeEdit(); }
    // A missing or hidden label reads as an empty string, so comparing with QString() also accepts
    // a label that is not shown. The window must be shown first, since isVisible is false for
    // children of a hidden window.
    static QString label(MainWindow& window, const char* name)
    {
        auto* label = window.findChild<QLabel*>(QLatin1String(name));
        return label && label->isVisible() ? label->text() : QString();
    }
    // Asks the editor which template the current document has, independently of the status bar, so
    // tests can check the two against each other. An empty name means no template.
    static QString currentTemplate(MainWindow& window)
    {
        return codeEdit(window)->documentHighlightTemplate(fileEdit(window)->currentDocument());
    }
    // Triggers the menu action as a click would. If the entry is missing, QVERIFY leaves this
    // helper without triggering anything and the calling test continues with its next check.
    static void chooseHighlighter(MainWindow& window, const QString& name)
    {
        QAction* action = menuEntry(window.findChild<QMenu*>(QStringLiteral("menuSet_Highlighter")), name);
        QVERIFY(action);
        action->trigger();
    }

private slots:
    void initTestCase()
    {
        appDir = new TestAppDir(true);
        QVERIFY(TestAppDir::copyTree(QStringLiteral(QUORVANE_SOURCE_DIR "/data/skins"), QStringLiteral("skins")));
        QVERIFY(TestAppDir::copyTree(QStringLiteral(QUORVANE_SOURCE_DIR "/data/templates"), QStringLiteral("templates")));
        QVERIFY(TestAppDir::copyTree(QStringLiteral(QUORVANE_SOURCE_DIR "/examples/lua-demo"), QStringLiteral("lua-demo")));
        // QFile::copy neither creates directories nor overwrites, so the target directory has to
        // exist before the plugin is copied into it.
        QVERIFY(QDir().mkpath(QStringLiteral("plugins/projects")));
        QVERIFY(QFile::copy(QStringLiteral(LUA_PLUGIN), QStringLiteral("plugins/projects/Lua.so")));
        // Pawn is set as the default template here, which is why tests below expect Pawn for files
        // that no template claims.
        writeFile(QStringLiteral("configs/config.json"),
                  R"({"Skin": "Light", "Font": "DejaVu Sans Mono", "FontSize": 10, "DefHighlightTemplate": "Pawn"})");
    }

    void cleanupTestCase() { delete appDir; }

    // The rows cover a claim by extension, by whole file name and by first line, and then the
    // default. Each row has its own path, so nothing remembered for one file can affect another.
    void templateByKind_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("expected");
        QTest::newRow("extension py") << "kind/module.py" << QByteArray("import os\n") << "Python";
        QTest::newRow("extension h is C") << "kind/stdio.h" << QByteArray("#pragma once\n") << "C";
        QTest::newRow("extension hpp is C++") << "kind/vector.hpp" << QByteArray("#pragma once\n") << "C++";
        // Extensions have to match regardless of case: SETUP.PY is treated like a .py file.
        QTest::newRow("extension in other case") << "kind/SETUP.PY" << QByteArray("x = 1\n") << "Python";
        QTest::newRow("extension inc is Pawn") << "kind/a_samp.inc" << QByteArray("native f();\n") << "Pawn";
        QTest::newRow("json") << "kind/data.json" << QByteArray("{}\n") << "JSON";
        QTest::newRow("name") << "kind/SConstruct" << QByteArray("env = Environment()\n") << "Python";
        QTest::newRow("dot name") << "kind/.bashrc" << QByteArray("alias l=ls\n") << "Shell";
        QTest::newRow("first line python") << "kind/tool" << QByteArray("#!/usr/bin/env python3\nprint()\n")
                                           << "Python";
        // Checks a looser first line, with a space after the marker and an argument after the
        // interpreter. The name does have an extension, local, but it must not keep the first line
        // from deciding.
        QTest::newRow("first line sh") << "kind/rc.local" << QByteArray("#! /bin/sh -e\nexit 0\n") << "Shell";
        QTest::newRow("first line bash") << "kind/deploy" << QByteArray("#!/usr/bin/env bash\n") << "Shell";
        // Both the extension and the first line make a claim here. JSON is expected, so the
        // extension is considered before the content.
        QTest::newRow("extension before first line") << "kind/odd.json" << QByteArray("#!/bin/sh\n") << "JSON";
        // Changed: zsh scripts are Shell now; csh is still no one's.
        QTest::newRow("no claim: default template") << "kind/notes.txt" << QByteArray("#!/bin/csh\n") << "Pawn";
        // With no bytes there is no first line to look at, so the lookup has to end at the
        // default.
        QTest::newRow("empty file without claim") << "kind/EMPTY" << QByteArray() << "Pawn";
    }

    void templateByKind()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(QString, expected);
        writeFile(file, content);
        MainWindow window;
        window.show();
        window.openPath(absolute(file));
        // One tab also shows that the new window did not bring an earlier tab or an empty document
        // with it.
        QCOMPARE(fileEdit(window)->count(), 1);
        QCOMPARE(currentTemplate(window), expected);
        // The document's template is compared at once, while the label is polled and may follow
        // once events have been processed.
        QTRY_COMPARE(label(window, "templateLabel"), expected);
        fileEdit(window)->fileCloseAll();
    }

    // A recovered tab takes the template opening its file gives.
    void recoveredTabTemplateByKind_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("expected");
        QTest::newRow("extension") << "recovered/small.c" << "int x;\n" << QString() << "C";
        QTest::newRow("first line") << "recovered/tool" << "#!/usr/bin/env python3\n" << QString() << "Python";
        QTest::newRow("remembered choice") << "recovered/chosen.c" << "int x;\n" << "Lua" << "Lua";
    }

    void recoveredTabTemplateByKind()
    {
        QFETCH(QString, file);
        QFETCH(QString, text);
        QFETCH(QString, chosen);
        QFETCH(QString, expected);
        writeFile(file, text.toUtf8());
        // The chooser is one shared instance keyed here by absolute path, so this choice lasts
        // beyond the row. The file chosen.c is used by no other row for that reason.
        if (!chosen.isEmpty())
            TemplateChooser::instance()->setChoice(absolute(file), chosen);
        MainWindow window;
        window.show();
        RecoveryCopy copy;
        copy.path = absolute(file);
        // The recovered text has one line more than the file on disk, as an unsaved edit would.
        // The template must still follow from the path, the first line or the remembered choice.
        copy.text = text + QStringLiteral("unsaved\n");
        // Zero is the expected result in a window without tabs, and the same index is used below
        // to reach the recovered document.
        QCOMPARE(fileEdit(window)->fileRecover(copy), 0);
        QCOMPARE(currentTemplate(window), expected);
        QTRY_COMPARE(label(window, "templateLabel"), expected);
        // Clears the modified state so that fileCloseAll meets no unsaved document and has no
        // reason to ask about one.
        fileEdit(window)->document(0)->setModified(false);
        fileEdit(window)->fileCloseAll();
    }

    // A choice made with Set Highlighter beats the file's kind and comes back
    // in a later window, "None" included; a project file the user chose for
    // keeps that choice when the project opens it.
    void setHighlighterIsRemembered()
    {
        writeFile(QStringLiteral("chosen/module.py"), "import sys\n");
        writeFile(QStringLiteral("chosen/plain.py"), "import sys\n");
        {
            // This window is closed and destroyed at the end of the block, before the second one
            // is built, so the choices checked later cannot come from the window or its documents.
            MainWindow window;
            window.show();
            window.openPath(absolute("chosen/module.py"));
            QCOMPARE(currentTemplate(window), QStringLiteral("Python"));
            chooseHighlighter(window, QStringLiteral("Lua"));
            QCOMPARE(currentTemplate(window), QStringLiteral("Lua"));
            QTRY_COMPARE(label(window, "templateLabel"), QStringLiteral("Lua"));
            window.openPath(absolute("chosen/plain.py"));
            chooseHighlighter(window, QStringLiteral("None"));
            // Choosing None gives an empty template name, while the label spells it out as "None".
            QCOMPARE(currentTemplate(window), QString());
            QTRY_COMPARE(label(window, "templateLabel"), QStringLiteral("None"));
            window.close();
        }
        MainWindow window;
        window.show();
        window.openPath(absolute("chosen/module.py"));
        QCOMPARE(currentTemplate(window), QStringLiteral("Lua"));
        window.openPath(absolute("chosen/plain.py"));
        // A remembered None must differ from having no choice at all; otherwise the .py extension
        // would bring Python back here.
        QCOMPARE(currentTemplate(window), QString());
        fileEdit(window)->fileCloseAll();
    }

    // Opens the same text file twice, first by itself and then from the project tree, and expects
    // the default template the first time and the project's the second.
    void projectTemplateWins()
    {
        const QString names = absolute("lua-demo/data/names.txt");
        MainWindow window;
        window.show();
        // Outside the project the text file is claimed by no template.
        window.openPath(names);
        QCOMPARE(currentTemplate(window), QStringLiteral("Pawn"));
        fileEdit(window)->fileCloseAll();

        // Opening the project file opens its main file too, hence one tab although no source file
        // was named.
        window.openPath(absolute("lua-demo/lua-demo.luaproj"));
        QCOMPARE(fileEdit(window)->count(), 1);
        QCOMPARE(currentTemplate(window), QStringLiteral("Lua"));
        auto* tree = window.findChild<QTreeWidget*>(QStringLiteral("treeWidget"));
        QTreeWidgetItem* item = treeItem(tree, QStringLiteral("names.txt"));
        QVERIFY(item);
        tree->setCurrentItem(item);
        // Emits the tree's signal directly instead of simulating mouse events, so the item need
        // not be scrolled into view or expanded.
        emit tree->itemDoubleClicked(item, 0);
        // Canonical paths are compared because the project may spell the path differently, for
        // example through a symbolic link. Both would be empty for a missing file, but names.txt
        // was opened above.
        QCOMPARE(QFileInfo(fileEdit(window)->filePath(fileEdit(window)->currentIndex())).canonicalFilePath(),
                 QFileInfo(names).canonicalFilePath());
        QCOMPARE(currentTemplate(window), QStringLiteral("Lua"));
        fileEdit(window)->fileCloseAll();
    }

    void focusAfterOpening_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("path (command line, Open dialog)") << "path";
        QTest::newRow("dropped file") << "drop";
        QTest::newRow("new file") << "new";
        QTest::newRow("project: main file") << "project";
        QTest::newRow("project tree double-click") << "tree";
        QTest::newRow("go to line") << "goto";
    }

    // Puts the focus on the project tree, opens or jumps in the way the row names, and expects the
    // focus to end in the editor.
    void focusAfterOpening()
    {
        QFETCH(QString, way);
        writeFile(QStringLiteral("focus/long.c"), QByteArray("int x;\n").repeated(50));
        MainWindow window;
        window.show();
        // QApplication::focusWidget gives a widget only while a window of the application is
        // active, so the focus checks depend on this wait.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto* tree = window.findChild<QTreeWidget*>(QStringLiteral("treeWidget"));
        // These two ways need an open document or project beforehand. It is opened before the
        // focus moves to the tree, so that this preparation cannot satisfy the final check.
        if (way == "tree" || way == "goto") {
            window.openPath(absolute(way == "tree" ? "lua-demo/lua-demo.luaproj" : "focus/long.c"));
            QVERIFY(fileEdit(window)->count() > 0);
        }
        tree->setFocus();
        // Confirms the starting point: had the focus stayed in the editor, the last check would
        // pass without anything having moved it.
        QTRY_COMPARE(QApplication::focusWidget(), tree);

        if (way == "path") {
            window.openPath(absolute("focus/long.c"));
        } else if (way == "drop") {
            QMimeData data;
            data.setUrls({QUrl::fromLocalFile(absolute("focus/long.c"))});
            // A drop is preceded by a drag enter event, so both are sent in that order. sendEvent
            // returns after delivery, which lets the mime data and the events live on the stack.
            QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&window, &enter);
            QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&window, &drop);
        } else if (way == "new") {
            window.findChild<QAction*>(QStringLiteral("actFileNew"))->trigger();
        } else if (way == "project") {
            window.openPath(absolute("lua-demo/lua-demo.luaproj"));
        } else if (way == "tree") {
            QTreeWidgetItem* item = treeItem(tree, QStringLiteral("greet.lua"));
            QVERIFY(item);
            tree->setCurrentItem(item);
            emit tree->itemDoubleClicked(item, 0);
            QCOMPARE(QFileInfo(fileEdit(window)->filePath(fileEdit(window)->currentIndex())).fileName(),
                     QStringLiteral("greet.lua"));
        } else if (way == "goto") {
            window.findChild<QAction*>(QStringLiteral("actGoTo"))->trigger();
            auto* dialog = window.findChild<GoToDialog*>();
            QVERIFY(dialog && dialog->isVisible());
            // Waits until the dialog is the active window, so the focus has really left the main
            // window and has to come back after the jump.
            QTRY_VERIFY(dialog->isActiveWindow());
            dialog->findChild<QSpinBox*>(QStringLiteral("gotoSpin"))->setValue(30);
            dialog->findChild<QPushButton*>(QStringLiteral("gotoButton"))->click();
            QCOMPARE(codeEdit(window)->textCursor().blockNumber(), 29);
        }
        // The tree row has two tabs, the project's main file and greet.lua; each other way ends
        // with one.
        QCOMPARE(fileEdit(window)->count(), way == "tree" ? 2 : 1);
        // QCOMPARE needs both sides to have the same type, so the editor pointer is cast to the
        // QWidget pointer that focusWidget returns.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(codeEdit(window)));
        fileEdit(window)->fileCloseAll();
    }

    // Follows one window from empty to a project file, an edit, its undo, a closed project, a
    // second file and back to empty, checking the title and labels at each stage.
    void titleAndStatusBar()
    {
        writeFile(QStringLiteral("title/module.py"), "import os\n\ndef main():\n    pass\n");
        MainWindow window;
        window.show();
        QCOMPARE(window.windowTitle(), QStringLiteral("Quorvane"));
        QCOMPARE(label(window, "positionLabel"), QString());

        window.openPath(absolute("lua-demo/lua-demo.luaproj"));
        QTRY_COMPARE(window.windowTitle(), QStringLiteral("main.lua \u2014 lua-demo \u2014 Quorvane"));
        QCOMPARE(label(window, "templateLabel"), QStringLiteral("Lua"));
        QCOMPARE(label(window, "encodingLabel"), QStringLiteral("UTF-8"));
        QCOMPARE(label(window, "lineEndLabel"), QStringLiteral("LF"));
        QCOMPARE(label(window, "positionLabel"), QStringLiteral("Ln 1, Col 1"));
        // Inserting three characters at the start moves the cursor from column 1 to column 4 and
        // marks the title with an asterisk.
        codeEdit(window)->insertPlainText(QStringLiteral("-- "));
        QTRY_COMPARE(window.windowTitle(), QStringLiteral("main.lua* \u2014 lua-demo \u2014 Quorvane"));
        QCOMPARE(label(window, "positionLabel"), QStringLiteral("Ln 1, Col 4"));
        // Undoing the single edit returns the document to its unmodified state, so the asterisk
        // has to go without a save.
        codeEdit(window)->undo();
        QTRY_COMPARE(window.windowTitle(), QStringLiteral("main.lua \u2014 lua-demo \u2014 Quorvane"));

        // Without its project the file is named alone.
        auto* tree = window.findChild<QTreeWidget*>(QStringLiteral("treeWidget"));
        // The project's top-level item is made current before the close action is triggered. The
        // tab of main.lua stays open, and the title merely loses the project name.
        tree->setCurrentItem(tree->topLevelItem(0));
        window.findChild<QAction*>(QStringLiteral("actProjectClose"))->trigger();
        QCOMPARE(tree->topLevelItemCount(), 0);
        QTRY_COMPARE(window.windowTitle(), QStringLiteral("main.lua \u2014 Quorvane"));

        window.openPath(absolute("title/module.py"));
        QTRY_COMPARE(window.windowTitle(), QStringLiteral("module.py \u2014 Quorvane"));
        QCOMPARE(label(window, "templateLabel"), QStringLiteral("Python"));
        QTextCursor cursor(fileEdit(window)->currentDocument()->findBlockByNumber(3));
        cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 4);
        codeEdit(window)->setTextCursor(cursor);
        QCOMPARE(label(window, "positionLabel"), QStringLiteral("Ln 4, Col 5"));

        fileEdit(window)->fileCloseAll();
        QTRY_COMPARE(window.windowTitle(), QStringLiteral("Quorvane"));
        QCOMPARE(label(window, "templateLabel"), QString());
    }

    // The position label keeps its size while the cursor moves through a
    // document, so the status bar is not laid out again on every move, and
    // it always shows its whole text.
    void positionLabelKeepsItsSize()
    {
        QByteArray lines;
        for (int i = 1; i <= 1200; ++i)
            lines += "line " + QByteArray::number(i) + "\n";
        lines += QByteArray(12000, 'x') + "\n";
        writeFile(QStringLiteral("position/long.txt"), lines);
        MainWindow window;
        window.show();
        window.openPath(absolute("position/long.txt"));
        QTRY_COMPARE(label(window, "positionLabel"), QStringLiteral("Ln 1, Col 1"));
        auto* positionLabel = window.findChild<QLabel*>(QStringLiteral("positionLabel"));
        QTRY_VERIFY(positionLabel->isVisible());
        // Measures the current text in the label's own font against the width inside its margins.
        // The result is worked out anew on each call, so it can be used after every cursor move.
        const auto fits = [positionLabel] {
            return positionLabel->contentsRect().width()
                >= positionLabel->fontMetrics().horizontalAdvance(positionLabel->text());
        };
        QVERIFY(fits());
        // Lets pending layout work finish, so that the geometry stored next is the settled one.
        QCoreApplication::processEvents();
        const QRect first = positionLabel->geometry();

        QTextCursor cursor(fileEdit(window)->currentDocument()->findBlockByNumber(1199));
        cursor.movePosition(QTextCursor::EndOfBlock);
        codeEdit(window)->setTextCursor(cursor);
        QCOMPARE(label(window, "positionLabel"), QStringLiteral("Ln 1200, Col 10"));
        QVERIFY(fits());
        // A layout change requested by the cursor move would take effect here, before the geometry
        // is compared.
        QCoreApplication::processEvents();
        QCOMPARE(positionLabel->geometry(), first);

        // A column wider than the room kept for it widens the label.
        cursor.movePosition(QTextCursor::NextBlock);
        cursor.movePosition(QTextCursor::EndOfBlock);
        codeEdit(window)->setTextCursor(cursor);
        QCOMPARE(label(window, "positionLabel"), QStringLiteral("Ln 1201, Col 12001"));
        // No events are processed between the cursor move and this check, so the label must
        // already be wide enough when its text changes.
        QVERIFY(fits());
        fileEdit(window)->fileCloseAll();
    }

    // Two files and a project come back with their cursor lines and the
    // current tab; a file that is gone is skipped with a note.
    void sessionRestore()
    {
        // Forty lines are enough for the cursor blocks used below, 2, 5, 11 and 25, each different
        // so that a mixed-up position would show.
        QByteArray lines;
        for (int i = 1; i <= 40; ++i)
            lines += "line " + QByteArray::number(i) + "\n";
        writeFile(QStringLiteral("session/first.py"), lines);
        writeFile(QStringLiteral("session/second.c"), lines);
        writeFile(QStringLiteral("session/gone.txt"), lines);
        const QString first = absolute("session/first.py");
        const QString second = absolute("session/second.c");
        {
            MainWindow window;
            window.show();
            // Opened twice, the project comes back once.
            window.openPath(absolute("lua-demo/lua-demo.luaproj"));
            window.openPath(absolute("lua-demo/lua-demo.luaproj"));
            // The window has one editor that shows the current tab's document. The pointer can be
            // kept, but document() has to be asked again after each openPath.
            CodeEdit* editor = codeEdit(window);
            editor->setTextCursor(QTextCursor(editor->document()->findBlockByNumber(2)));
            for (const auto& [path, line] : {qMakePair(first, 11), qMakePair(second, 25),
                                              qMakePair(absolute("session/gone.txt"), 5)}) {
                window.openPath(path);
                editor->setTextCursor(QTextCursor(editor->document()->findBlockByNumber(line)));
            }
            // The file is already open, so this makes its tab current instead of adding another
            // one; the list of names below would show a duplicate.
            window.openPath(first);
            window.close();
        }
        // Removed after the window was closed, so the saved session still names a file that no
        // longer exists.
        QVERIFY(QFile::remove(QStringLiteral("session/gone.txt")));

        MainWindow window;
        window.show();
        // Restoring is a separate call, made after the window is shown.
        window.restoreSession();
        FileEdit* files = fileEdit(window);
        QStringList names;
        for (int i = 0; i < files->count(); ++i)
            names << QFileInfo(files->filePath(i)).fileName();
        // The tabs keep the order in which they were opened, with the missing file left out and no
        // gap in its place.
        QCOMPARE(names, QStringList({"main.lua", "first.py", "second.c"}));
        QCOMPARE(window.findChild<QTreeWidget*>(QStringLiteral("treeWidget"))->topLevelItemCount(), 1);
        QCOMPARE(files->filePath(files->currentIndex()), first);
        QCOMPARE(codeEdit(window)->textCursor().blockNumber(), 11);
        QCOMPARE(currentTemplate(window), QStringLiteral("Python"));
        QVERIFY(window.statusBar()->currentMessage().contains(QStringLiteral("gone.txt")));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(codeEdit(window)));

        // The file already has a tab, so fileOpen switches to it. The cursor must then be on the
        // line saved for that document, not on the line of the tab just left.
        files->fileOpen(second);
        QCOMPARE(codeEdit(window)->textCursor().blockNumber(), 25);
        files->fileOpen(files->filePath(0));
        QCOMPARE(codeEdit(window)->textCursor().blockNumber(), 2);
        QTRY_COMPARE(window.windowTitle(), QStringLiteral("main.lua \u2014 lua-demo \u2014 Quorvane"));
        files->fileCloseAll();
    }

    // The tabs come back in their order, and a project's main file whose tab
    // was closed stays closed, while its project comes back.
    void sessionKeepsTabOrderAndClosedMainFile()
    {
        writeFile(QStringLiteral("order/a.txt"), "a\n");
        writeFile(QStringLiteral("order/b.txt"), "b\n");
        const auto tabNames = [](MainWindow& window) {
            QStringList names;
            for (int i = 0; i < fileEdit(window)->count(); ++i)
                names << QFileInfo(fileEdit(window)->filePath(i)).fileName();
            return names;
        };
        {
            // The project is opened between two plain files, which puts main.lua in the middle.
            // Restoring projects before files, or after them, would give a different order.
            MainWindow window;
            window.show();
            window.openPath(absolute("order/b.txt"));
            window.openPath(absolute("lua-demo/lua-demo.luaproj"));
            window.openPath(absolute("order/a.txt"));
            QCOMPARE(tabNames(window), QStringList({"b.txt", "main.lua", "a.txt"}));
            window.close();
        }
        {
            MainWindow window;
            window.show();
            window.restoreSession();
            QCOMPARE(tabNames(window), QStringList({"b.txt", "main.lua", "a.txt"}));
            QCOMPARE(QFileInfo(fileEdit(window)->filePath(fileEdit(window)->currentIndex())).fileName(),
                     QStringLiteral("a.txt"));
            // Index 1 is main.lua, as the names compared above show. Closing the window afterwards
            // saves a session that has the project but not this tab.
            QVERIFY(fileEdit(window)->fileClose(1));
            window.close();
        }
        MainWindow window;
        window.show();
        window.restoreSession();
        // Opening a project normally opens its main file as well, so restoring the project must
        // not bring the closed tab back.
        QCOMPARE(tabNames(window), QStringList({"b.txt", "a.txt"}));
        QCOMPARE(window.findChild<QTreeWidget*>(QStringLiteral("treeWidget"))->topLevelItemCount(), 1);
        fileEdit(window)->fileCloseAll();
    }

    // A window told not to write the session (a start with a path) leaves
    // the last one for the next start.
    void sessionKeptWhenNotSaved()
    {
        writeFile(QStringLiteral("kept/one.txt"), "one\n");
        writeFile(QStringLiteral("kept/other.txt"), "other\n");
        {
            MainWindow window;
            window.show();
            window.openPath(absolute("kept/one.txt"));
            window.close();
        }
        const QByteArray saved = readFile(QStringLiteral("configs/session.json"));
        // Proves that the first window wrote its session. Without this check, two unreadable files
        // would compare as equal at the end.
        QVERIFY(saved.contains("one.txt"));
        {
            MainWindow window;
            // Set before the window is closed, since closing is what writes the session. This
            // window opens a different file, so a write would change the stored bytes.
            window.setSavesSession(false);
            window.show();
            window.openPath(absolute("kept/other.txt"));
            window.close();
        }
        QCOMPARE(readFile(QStringLiteral("configs/session.json")), saved);
    }
};

// QTEST_MAIN supplies main with a QApplication and runs the private slots. As the Q_OBJECT class
// is defined in a .cpp file, the moc output has to be included after it.
QTEST_MAIN(TestMainWindowFiles)
#include "tst_mainwindowfiles.moc"
