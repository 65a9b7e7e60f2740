/*
 * Drives the main window as a user would, through its actions, keys, drops and dialogs, and
 * compares what it shows, logs and saves. Settings and skin are held by singletons and the files
 * lie in one shared folder, so they outlast a test, and several tests put the Light skin back at
 * their end. Settings must be written and loaded before the window that is to use them is built. A
 * modal box stops the test until it is answered, so the answer is queued before the call that
 * opens the box.
 */
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QUrl>
#include <QWidgetAction>

#include "app/mainwindow.h"
#include "ground/settingloader.h"
#include "editor/codeedit.h"
#include "editor/filechangedbar.h"
#include "editor/fileedit.h"
#include "editor/linenumberwidget.h"
#include "highlight/skinloader.h"
#include "testappdir.h"

namespace {

// A file that cannot be opened and an empty one both give an empty array.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns void because QVERIFY leaves a function by a bare return. A failed open is recorded as a
// failure, but it ends only this helper and the calling test runs on.
void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// Today's log without the time prefixes, in the order written, so that messages can be compared
// whatever the clock says.
QStringList logMessages()
{
    QStringList messages;
    const QString path = QStringLiteral("logs/") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + ".log";
    for (const QByteArray& line : readFile(path).split('\n')) {
        // The final line feed leaves an empty last part, which is not a message.
        if (!line.isEmpty())
            messages << QString::fromUtf8(line.mid(int(strlen("[HH:mm]"))));
    }
    return messages;
}

// Texts of a menu's entries, "-" for a separator.
QStringList entries(QMenu* menu)
{
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

// Answers the next modal message box with the given button.
void answerMessageBox(QMessageBox::StandardButton button)
{
    // The timer fires only once an event loop runs, which is the loop of the message box itself.
    // It must be set before the call that opens the box, and the box must have the given button,
    // as button() returns null otherwise. With no box active at that moment it does nothing and
    // does not try again.
    QTimer::singleShot(0, [button] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->button(button)->click();
    });
}

// Answers the message boxes that come next with buttons, in order, and notes
// each box's text.
void answerMessageBoxes(QList<QMessageBox::StandardButton> buttons, QStringList* texts)
{
    // On the heap because this function returns before the first box appears.
    auto* timer = new QTimer;
    // The lambda keeps its own copy of the buttons and uses it up from tick to tick, hence
    // mutable. The texts go through the pointer, so the list must outlive the last box.
    QObject::connect(timer, &QTimer::timeout, [timer, buttons, texts]() mutable {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Between two boxes there is nothing to click, so the tick passes and the next one looks
        // again 5 ms later.
        if (!box || !box->isVisible() || buttons.isEmpty())
            return;
        *texts << box->text();
        // The button is taken off the list before the click, so a tick that comes while the click
        // is being handled finds the next answer.
        box->button(buttons.takeFirst())->click();
        // Deleted later, not at once, since this code runs inside the timer's own signal. That
        // happens only when the last button has been used, so the list should match the number of
        // boxes expected.
        if (buttons.isEmpty())
            timer->deleteLater();
    });
    timer->start(5);
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private:
    TestAppDir* appDir = nullptr;

    // Replaces the whole settings file and makes the shared loader read it. A window built earlier
    // has already taken its size from the old values.
    static void writeSettings(const QByteArray& content)
    {
        writeFile(QStringLiteral("configs/config.json"), content);
        SettingLoader::instance()->load();
    }

private slots:
    void initTestCase()
    {
        appDir = new TestAppDir(true);
        QVERIFY(TestAppDir::copyTree(QStringLiteral(QUORVANE_SOURCE_DIR "/data/skins"), QStringLiteral("skins")));
        QVERIFY(TestAppDir::copyTree(QStringLiteral(QUORVANE_SOURCE_DIR "/data/templates"), QStringLiteral("templates")));
        // An empty list of recent projects gives the tests a known start.
        writeFile(QStringLiteral("configs/recentprojects.json"), "{}");
    }

    void cleanupTestCase() { delete appDir; }

    // Has to stay the first test that builds a window: the whole log of the day is compared, and
    // later windows append to it.
    void startUpAndDestructionLog()
    {
        // On the heap so that the window is gone, and its closing line written, before the log is
        // read.
        auto* window = new MainWindow;
        delete window;
        const QStringList expected = {
            QStringLiteral("Setting loader initialized."),
            QDir::currentPath() + "/configs/config.json",
            QStringLiteral("Project manager initialized."),
            QStringLiteral("Highligh templates loaded."),
            QStringLiteral("Project plugin list loaded."),
            QStringLiteral("Recent project list loaded."),
            QStringLiteral("Main window closed."),
        };
        QCOMPARE(logMessages(), expected);
    }

    // The ampersand marks the mnemonic letter and is part of the text compared. An empty shortcut
    // means the action must have none.
    void actions_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shortcut");
        QTest::newRow("new") << "actFileNew" << "&New File" << "Ctrl+N";
        QTest::newRow("open") << "actFileOpen" << "&Open File or Project..." << "Ctrl+O";
        QTest::newRow("save") << "actFileSave" << "&Save" << "Ctrl+S";
        QTest::newRow("save as") << "actFileSaveAs" << "Save as..." << "Ctrl+Shift+S";
        QTest::newRow("close") << "actFileClose" << "&Close" << "Ctrl+W";
        QTest::newRow("close all") << "actFileCloseAll" << "Close all" << "";
        QTest::newRow("close project") << "actProjectClose" << "&Close Project" << "Ctrl+Shift+W";
        QTest::newRow("quit") << "actQuit" << "&Quit" << "Ctrl+Q";
        // The edit keys are the platform's, the ones the editor itself answers.
        QTest::newRow("undo") << "actUndo" << "&Undo" << "Ctrl+Z";
        // Taken from Qt because it differs by platform, Ctrl+Y on Windows and Ctrl+Shift+Z on most
        // others.
        QTest::newRow("redo") << "actRedo" << "&Redo" << QKeySequence(QKeySequence::Redo).toString();
        QTest::newRow("cut") << "actCut" << "&Cut" << "Ctrl+X";
        QTest::newRow("copy") << "actCopy" << "C&opy" << "Ctrl+C";
        QTest::newRow("paste") << "actPaste" << "&Paste" << "Ctrl+V";
        QTest::newRow("select all") << "actSelectAll" << "&Select All" << "Ctrl+A";
        QTest::newRow("find") << "actFind" << "&Find" << "Ctrl+F";
        QTest::newRow("find next") << "actFindNext" << "Find Next" << "F3";
        QTest::newRow("go to") << "actGoTo" << "&Go to..." << "Ctrl+G";
        QTest::newRow("options") << "actOptions" << "Options" << "";
        QTest::newRow("about") << "actAbout" << "&About" << "";
    }

    void actions()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QString, shortcut);
        MainWindow window;
        auto* action = window.findChild<QAction*>(name);
        QVERIFY(action);
        // findChild looks through the whole tree of children, so this line adds that the action
        // belongs to the window directly and not to a menu or bar.
        QCOMPARE(action->parent(), &window);
        QCOMPARE(action->text(), text);
        QCOMPARE(action->shortcut().toString(), shortcut);
    }

    void widgetSet()
    {
        MainWindow window;
        QCOMPARE(window.objectName(), QStringLiteral("MainWindow"));
        QCOMPARE(window.windowTitle(), QStringLiteral("Quorvane"));
        QVERIFY(window.acceptDrops());

        QStringList menus;
        // Name and text are joined with a colon, so a single comparison covers both along with the
        // order of the menus.
        for (QAction* action : window.menuBar()->actions())
            menus << action->menu()->objectName() + ":" + action->text();
        QCOMPARE(menus, QStringList({"menuFile:Fi&le", "menuProject:Project", "menuView:View", "menuEdit:Edit",
                                     "menuSearch:Sea&rch", "menuTools:Tools", "menuHelp:Help"}));
        QCOMPARE(entries(window.findChild<QMenu*>("menuFile")),
                 QStringList({"&New File", "&New Project", "&Open File or Project...", "Recent Projects", "-",
                              "&Save", "Save as...", "Reopen with Encoding", "Save with Encoding", "Line Ends", "-",
                              "&Close Project", "-", "&Close", "Close all", "-",
                              "Compile as...", "-", "&Quit"}));
        QCOMPARE(entries(window.findChild<QMenu*>("menuView")), QStringList({"Set Highlighter"}));
        QCOMPARE(entries(window.findChild<QMenu*>("menuEdit")),
                 QStringList({"&Undo", "&Redo", "-", "&Cut", "C&opy", "&Paste", "-", "&Select All"}));
        QCOMPARE(entries(window.findChild<QMenu*>("menuSearch")), QStringList({"&Find", "Find Next", "&Go to..."}));
        QCOMPARE(entries(window.findChild<QMenu*>("menuTools")), QStringList({"Options"}));
        QCOMPARE(entries(window.findChild<QMenu*>("menuHelp")), QStringList({"&About"}));
        QStringList menuNames;
        // Finds submenus too, and the pattern leaves out menus whose name does not begin with
        // menu.
        for (QMenu* menu : window.findChildren<QMenu*>(QRegularExpression("^menu")))
            menuNames << menu->objectName();
        // Sorted because the order of the children follows how the window was built, which is not
        // under test here.
        menuNames.sort();
        QCOMPARE(menuNames, QStringList({"menuEdit", "menuFile", "menuFileCompile", "menuFileLineEnd",
                                         "menuFileReopenEncoding", "menuFileSaveEncoding", "menuHelp", "menuProject",
                                         "menuProjectNew", "menuProjectRecent", "menuSearch", "menuSet_Highlighter",
                                         "menuTools", "menuView"}));

        auto* toolBar = window.findChild<QToolBar*>("toolBar");
        QVERIFY(toolBar);
        QCOMPARE(toolBar->windowTitle(), QStringLiteral("Tool Bar"));
        QVERIFY(!toolBar->isMovable());
        QVERIFY(!toolBar->isFloatable());
        QCOMPARE(toolBar->iconSize(), QSize(24, 24));
        QCOMPARE(toolBar->toolButtonStyle(), Qt::ToolButtonIconOnly);
        QStringList tools;
        for (QAction* action : toolBar->actions()) {
            // The project tool bar sits inside this one as a widget and is listed by the widget's
            // name. An ordinary action has a tool button as its widget, so the cast gives null and
            // the action's own name is taken.
            if (action->isSeparator())
                tools << "-";
            else if (auto* widgetAction = toolBar->widgetForAction(action); qobject_cast<QToolBar*>(widgetAction))
                tools << widgetAction->objectName();
            else
                tools << action->objectName();
        }
        QCOMPARE(tools, QStringList({"actFileNew", "actFileOpen", "actFileSave", "actFileClose", "-", "actUndo",
                                     "actRedo", "-", "projectToolBar"}));

        QVERIFY(!window.statusBar()->isSizeGripEnabled());
        auto* progressBar = window.findChild<QProgressBar*>("progressBar");
        // Asks isHidden and not isVisible: the window was not shown, so isVisible would be false
        // for the widgets that are meant to appear too.
        QVERIFY(progressBar && progressBar->isHidden() && !progressBar->isTextVisible());

        auto* mainSplitter = window.findChild<QSplitter*>("mainSplitter");
        auto* buildSplitter = window.findChild<QSplitter*>("buildSplitter");
        QVERIFY(mainSplitter && buildSplitter);
        QCOMPARE(mainSplitter->orientation(), Qt::Horizontal);
        QCOMPARE(mainSplitter->count(), 2);
        QCOMPARE(mainSplitter->widget(0), window.findChild<QTreeWidget*>("treeWidget"));
        QCOMPARE(mainSplitter->widget(1), buildSplitter);
        // Stretch 0 against 1 means that extra width goes to the editor side and the tree keeps
        // its own.
        QCOMPARE(mainSplitter->widget(0)->sizePolicy().horizontalStretch(), 0);
        QCOMPARE(mainSplitter->widget(1)->sizePolicy().horizontalStretch(), 1);
        QCOMPARE(buildSplitter->orientation(), Qt::Vertical);
        QCOMPARE(buildSplitter->contentsMargins(), QMargins(8, 8, 8, 8));
        QVERIFY(!buildSplitter->childrenCollapsible());
        QCOMPARE(buildSplitter->count(), 4);
        QCOMPARE(buildSplitter->widget(0)->objectName(), QStringLiteral("editorArea"));
        QCOMPARE(buildSplitter->widget(1)->objectName(), QStringLiteral("issueWidget"));
        QCOMPARE(buildSplitter->widget(2)->objectName(), QStringLiteral("outputWidget"));
        QCOMPARE(buildSplitter->widget(3)->objectName(), QStringLiteral("buildButtonBar"));
        // The same rule downwards: the editor area grows with the window, the issue list does not.
        QCOMPARE(buildSplitter->widget(0)->sizePolicy().verticalStretch(), 1);
        QCOMPARE(buildSplitter->widget(1)->sizePolicy().verticalStretch(), 0);
        QVERIFY(buildSplitter->widget(1)->isHidden());
        QVERIFY(buildSplitter->widget(2)->isHidden());
        QCOMPARE(buildSplitter->widget(3)->height(), 24);
        QVERIFY(window.findChild<QPlainTextEdit*>("outputWidget")->isReadOnly());

        auto* tree = window.findChild<QTreeWidget*>("treeWidget");
        QVERIFY(tree->isHeaderHidden());
        QVERIFY(tree->isSortingEnabled());
        QCOMPARE(tree->columnCount(), 1);
    }

    void issuesAndOutputToggle()
    {
        MainWindow window;
        auto* issues = window.findChild<QListWidget*>("issueWidget");
        auto* output = window.findChild<QPlainTextEdit*>("outputWidget");
        auto* issuesButton = window.findChild<QPushButton*>("buildIssuesButton");
        auto* outputButton = window.findChild<QPushButton*>("buildOutputButton");
        QCOMPARE(issuesButton->text(), QStringLiteral("Issues"));
        QCOMPARE(outputButton->text(), QStringLiteral("Output"));

        // The two buttons share one place: showing a pane hides the other, and a click on the
        // button of the pane already shown hides it. At most one of the two is visible after any
        // click below.
        issuesButton->click();
        QVERIFY(!issues->isHidden());
        QVERIFY(output->isHidden());
        outputButton->click();
        QVERIFY(issues->isHidden());
        QVERIFY(!output->isHidden());
        outputButton->click();
        QVERIFY(issues->isHidden());
        QVERIFY(output->isHidden());
        // Two clicks in a row from the state with both hidden must lead back to it.
        issuesButton->click();
        issuesButton->click();
        QVERIFY(issues->isHidden());
    }

    void restoresGeometry_data()
    {
        // Read at run time, so that the limits in the rows fit whatever screen the test runs on.
        const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("maximized");
        QTest::newRow("no window keys") << QByteArray(R"({"Skin": "Light"})") << QSize(640, 480) << false;
        QTest::newRow("stored size")
            << QByteArray(R"({"WindowWidth": 500, "WindowHeight": 300})") << QSize(500, 300) << false;
        // One pixel more than the screen is refused and falls back to 640, while the height of 300
        // is kept. The two values are judged apart.
        QTest::newRow("too wide, height judged alone")
            << QStringLiteral(R"({"WindowWidth": %1, "WindowHeight": 300})").arg(screen.width() + 1).toUtf8()
            << QSize(640, 300) << false;
        // Zero is refused at the lower end as the screen size plus one is at the upper, so both
        // sides fall back to 640 by 480.
        QTest::newRow("zero width, too high")
            << QStringLiteral(R"({"WindowWidth": 0, "WindowHeight": %1})").arg(screen.height() + 1).toUtf8()
            << QSize(640, 480) << false;
        // The limit is included: exactly the size of the screen is still accepted.
        QTest::newRow("screen size fits")
            << QStringLiteral(R"({"WindowWidth": %1, "WindowHeight": %2})").arg(screen.width()).arg(screen.height()).toUtf8()
            << screen << false;
        QTest::newRow("maximized") << QByteArray(R"({"WindowIsMaximized": true})") << QSize(640, 480) << true;
    }

    void restoresGeometry()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QSize, size);
        QFETCH(bool, maximized);
        writeSettings(settings);
        MainWindow window;
        QCOMPARE(window.isMaximized(), maximized);
        // For a maximized window only the state is compared, since its geometry is up to the
        // platform.
        if (!maximized) {
            const QRect screen = QGuiApplication::primaryScreen()->geometry();
            // The window sits in the middle of the screen. On one of 1920 by 1080, a stored 500 by
            // 300 gives the corner 710, 390.
            QCOMPARE(window.geometry(),
                     QRect((screen.width() - size.width()) / 2, (screen.height() - size.height()) / 2, size.width(),
                           size.height()));
        }
    }

    void closeSavesGeometryAndKeepsOtherKeys()
    {
        // Skin and Custom are not about geometry and have to come through the saving unchanged,
        // which shows that the file is updated and not written anew from the window's own keys.
        writeSettings(R"({"Skin": "Light", "Custom": [1, 2], "WindowWidth": 500, "WindowHeight": 300})");
        {
            // The inner block destroys the window before the file is read, so the result also
            // covers anything done on destruction.
            MainWindow window;
            window.show();
            QVERIFY(window.close());
        }
        const QJsonObject object = QJsonDocument::fromJson(readFile("configs/config.json")).object();
        QCOMPARE(object.value("Skin").toString(), QStringLiteral("Light"));
        QCOMPARE(object.value("Custom").toArray().size(), 2);
        QCOMPARE(object.value("WindowWidth").toInt(), 500);
        QCOMPARE(object.value("WindowHeight").toInt(), 300);
        // The default is true, so a missing key fails here just as a wrong value does.
        QCOMPARE(object.value("WindowIsMaximized").toBool(true), false);
    }

    void closeLeavesUnreadableSettingsAlone_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not json") << QByteArray("{\"Skin\": ");
    }

    void closeLeavesUnreadableSettingsAlone()
    {
        QFETCH(QByteArray, content);
        // The window starts with good settings, and the file is spoilt only afterwards, as if
        // another program had done it. Closing must then leave the bytes as found and not replace
        // what it cannot read with a fresh object.
        writeSettings(R"({"Skin": "Light"})");
        MainWindow window;
        window.show();
        writeFile(QStringLiteral("configs/config.json"), content);
        QVERIFY(window.close());
        QCOMPARE(readFile("configs/config.json"), content);
    }

    void dropOpensEveryUrlInOrder()
    {
        writeFile(QStringLiteral("first.txt"), "one\n");
        writeFile(QStringLiteral("second.txt"), "two\n");
        MainWindow window;
        window.show();
        auto* fileEdit = window.findChild<FileEdit*>();
        QVERIFY(fileEdit);

        // The events hold only a pointer to this data, so it has to live until both have been
        // sent.
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QDir::current().absoluteFilePath("first.txt")),
                      QUrl::fromLocalFile(QDir::current().absoluteFilePath("second.txt"))});
        // The drag has to be accepted on entry, or a real desktop would not deliver the drop that
        // follows. Both events are sent directly, so they are handled before the next line runs.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &drop);

        QCOMPARE(fileEdit->count(), 2);
        QCOMPARE(fileEdit->filePath(0), QDir::current().absoluteFilePath("first.txt"));
        QCOMPARE(fileEdit->filePath(1), QDir::current().absoluteFilePath("second.txt"));
        // The last file dropped is the current one.
        QCOMPARE(fileEdit->currentIndex(), 1);
        fileEdit->fileCloseAll();
    }

    // The edit keys act on the widget that has the keyboard: the project
    // tree leaves the editor's text alone, and the output pane copies its own.
    void editActionsFollowTheText()
    {
        writeFile(QStringLiteral("actions.txt"), "alpha\n");
        MainWindow window;
        window.show();
        auto* fileEdit = window.findChild<FileEdit*>();
        CodeEdit* editor = fileEdit->codeEdit();
        const auto action = [&window](const char* name) { return window.findChild<QAction*>(name)->isEnabled(); };
        const auto states = [&] {
            // The order in the lists below is undo, redo, cut, copy, paste, select all.
            return QList<bool>{action("actUndo"), action("actRedo"), action("actCut"),
                               action("actCopy"), action("actPaste"), action("actSelectAll")};
        };
        // No tab: nothing to act on.
        QCOMPARE(states(), (QList<bool>{false, false, false, false, false, false}));

        window.openPath(QDir::current().absoluteFilePath("actions.txt"));
        // A file just opened has no history and no selection, so only paste and select all are on.
        QCOMPARE(states(), (QList<bool>{false, false, false, false, true, true}));
        editor->moveCursor(QTextCursor::End);
        QTest::keyClicks(editor, QStringLiteral("Z"));
        // The typed letter is one step to undo. Without a selection, cut and copy stay off.
        QCOMPARE(states(), (QList<bool>{true, false, false, false, true, true}));
        editor->selectAll();
        QCOMPARE(states(), (QList<bool>{true, false, true, true, true, true}));
        editor->undo();
        QCOMPARE(editor->toPlainText(), QStringLiteral("alpha\n"));
        // Only undo and redo are looked at, because undoing may also move the selection, on which
        // cut and copy depend.
        QCOMPARE(states().mid(0, 2), (QList<bool>{false, true}));

        // Another tab brings its own history; closing the last leaves none.
        QVERIFY(fileEdit->fileNew());
        QCOMPARE(states(), (QList<bool>{false, false, false, false, true, true}));
        fileEdit->showPreviousTab();
        // Going back to the first tab brings its redo step back, so the states follow the document
        // shown and not the last edit made.
        QCOMPARE(states().mid(0, 2), (QList<bool>{false, true}));
        // Marks the document as unchanged, so that closing has nothing to ask and no box waits for
        // an answer.
        fileEdit->document(0)->setModified(false);
        QVERIFY(fileEdit->fileCloseAll());
        QCOMPARE(states(), (QList<bool>{false, false, false, false, false, false}));
    }

    void editKeysActWhereTheKeyboardIs()
    {
        writeFile(QStringLiteral("keys.txt"), "alpha beta\n");
        MainWindow window;
        window.show();
        // Keyboard focus exists only in the active window, so nothing below would hold without
        // this wait.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window.openPath(QDir::current().absoluteFilePath("keys.txt"));
        auto* fileEdit = window.findChild<FileEdit*>();
        CodeEdit* editor = fileEdit->codeEdit();
        // Focus arrives through the event loop, so it is waited for rather than read once.
        QTRY_COMPARE(QApplication::focusWidget(), editor);
        // The typed letter gives a wrongly routed undo something to take back, and the full
        // selection gives a cut or paste something to replace. Without them a stray key could pass
        // unseen.
        QTest::keyClicks(editor, QStringLiteral("Z"));
        editor->selectAll();
        const QString text = editor->toPlainText();
        const QString selected = editor->textCursor().selectedText();
        // A known text, so that a cut or copy reaching the editor by mistake would show in the
        // clipboard.
        QApplication::clipboard()->setText(QStringLiteral("pasted"));

        auto* tree = window.findChild<QTreeWidget*>("treeWidget");
        tree->setFocus();
        const QList<QKeySequence::StandardKey> keys{QKeySequence::Paste, QKeySequence::Cut, QKeySequence::Undo,
                                                    QKeySequence::Redo, QKeySequence::SelectAll};
        for (QKeySequence::StandardKey key : keys) {
            // A standard key may have several bindings on a platform, and the first is the one
            // pressed.
            const QKeySequence sequence = QKeySequence::keyBindings(key).first();
            QTest::keySequence(tree, sequence);
            QCOMPARE(editor->toPlainText(), text);
        }
        // The first binding for redo need not be Ctrl+Y, so that key is pressed on the tree as
        // well.
        QTest::keySequence(tree, QKeySequence(Qt::CTRL | Qt::Key_Y));
        QCOMPARE(editor->toPlainText(), text);
        QCOMPARE(editor->textCursor().selectedText(), selected);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("pasted"));

        auto* output = window.findChild<QPlainTextEdit*>("outputWidget");
        // The pane starts hidden, and a hidden widget cannot take the keyboard.
        output->show();
        output->setPlainText(QStringLiteral("build said hi"));
        output->setFocus();
        QTest::keySequence(output, QKeySequence::SelectAll);
        QTest::keySequence(output, QKeySequence::Copy);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("build said hi"));
        // Select all and copy in the output pane must not have touched the selection in the
        // editor.
        QCOMPARE(editor->textCursor().selectedText(), selected);

        // In the editor, the keys are the editor's; Ctrl+Y redoes as well.
        editor->setFocus();
        // Takes back the letter typed at the start. It also proves that none of the keys pressed
        // on the tree had used up that step.
        QTest::keySequence(editor, QKeySequence::Undo);
        QCOMPARE(editor->toPlainText(), QStringLiteral("alpha beta\n"));
        QTest::keySequence(editor, QKeySequence(Qt::CTRL | Qt::Key_Y));
        QCOMPARE(editor->toPlainText(), text);
        // Leaves the document unmodified, so that no recovery copy is left for the window of the
        // next test.
        editor->document()->setModified(false);
    }

    // A file that does not open says why in the status bar.
    void failedOpenSaysWhy()
    {
        MainWindow window;
        const QString path = QDir::current().absoluteFilePath("not-there.txt");
        window.openPath(path);
        QCOMPARE(window.statusBar()->currentMessage(),
                 QStringLiteral("Cannot open %1: it does not exist.").arg(QDir::toNativeSeparators(path)));
    }

    // F6 and Shift+F6 take the keyboard round the panes shown.
    void f6GoesRoundThePanes()
    {
        writeFile(QStringLiteral("panes.txt"), "text\n");
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window.openPath(QDir::current().absoluteFilePath("panes.txt"));
        CodeEdit* editor = window.findChild<FileEdit*>()->codeEdit();
        auto* tree = window.findChild<QTreeWidget*>("treeWidget");
        auto* issues = window.findChild<QListWidget*>("issueWidget");
        auto* output = window.findChild<QPlainTextEdit*>("outputWidget");
        QTRY_COMPARE(QApplication::focusWidget(), editor);
        // Sends the key to whichever widget has the keyboard and returns the one that has it
        // afterwards, so each check starts from where the last one ended.
        const auto press = [](Qt::KeyboardModifiers modifiers) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6, modifiers);
            return QApplication::focusWidget();
        };

        // The issue list and the output are hidden: only two panes.
        QCOMPARE(press(Qt::NoModifier), tree);
        // From the tree the way leads back to the editor, which closes the ring.
        QCOMPARE(press(Qt::NoModifier), editor);
        QCOMPARE(press(Qt::ShiftModifier), tree);

        // The issue list or the output, when shown, comes after the tree.
        window.findChild<QPushButton*>("buildIssuesButton")->click();
        QVERIFY(issues->isVisible());
        // The tree had the keyboard when the list was shown, so the list is the very next stop.
        QCOMPARE(press(Qt::NoModifier), issues);
        QCOMPARE(press(Qt::NoModifier), editor);
        QCOMPARE(press(Qt::NoModifier), tree);
        QCOMPARE(press(Qt::NoModifier), issues);
        window.findChild<QPushButton*>("buildOutputButton")->click();
        QVERIFY(output->isVisible());
        // The issue list that had the keyboard is gone: the first pane is next.
        QCOMPARE(press(Qt::NoModifier), editor);
        // Backwards from the first pane leads to the last one shown, which is now the output.
        QCOMPARE(press(Qt::ShiftModifier), output);
        QCOMPARE(press(Qt::ShiftModifier), tree);
        // The key presses must not have left anything in the text.
        QCOMPARE(editor->toPlainText(), QStringLiteral("text\n"));
    }

    void closeWithModifiedFileAnsweredNo()
    {
        writeFile(QStringLiteral("kept.txt"), "original\n");
        MainWindow window;
        window.show();
        window.openPath(QDir::current().absoluteFilePath("kept.txt"));
        auto* fileEdit = window.findChild<FileEdit*>();
        fileEdit->codeEdit()->insertPlainText(QStringLiteral("changed "));
        // Queued before close(), which does not return until the box has been answered.
        answerMessageBox(QMessageBox::No);
        QVERIFY(window.close());
        // No means the change is dropped, so the file on disk keeps its old content.
        QCOMPARE(readFile("kept.txt"), QByteArray("original\n"));
    }

    // Quit closes as the close button does: a modified file is asked about.
    void quitClosesLikeTheCloseButton()
    {
        writeFile(QStringLiteral("quit.txt"), "original\n");
        MainWindow window;
        window.show();
        window.openPath(QDir::current().absoluteFilePath("quit.txt"));
        window.findChild<FileEdit*>()->codeEdit()->insertPlainText(QStringLiteral("changed "));
        // Tells a quit that asked from one that threw the change away silently, as both leave the
        // window closed.
        bool asked = false;
        QTimer::singleShot(0, [&asked] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                asked = true;
                box->button(QMessageBox::No)->click();
            }
        });
        // Returns only after the question is answered, so the checks below see the final state.
        window.findChild<QAction*>(QStringLiteral("actQuit"))->trigger();
        QVERIFY(asked);
        QVERIFY(!window.isVisible());
        QCOMPARE(window.findChild<FileEdit*>()->count(), 0);
    }

    // The event loop ends with the main window, whatever other window of the
    // program is open or was open.
    void closingEndsTheEventLoop_data()
    {
        QTest::addColumn<QString>("other");
        QTest::newRow("Find open") << "actFind";
        QTest::newRow("Go to open") << "actGoTo";
        QTest::newRow("Options open") << "actOptions";
        QTest::newRow("About open") << "actAbout";
        // Not the name of an action: the test opens Find for this row and closes it again before
        // the main window goes.
        QTest::newRow("Find hidden again") << "hidden";
    }

    void closingEndsTheEventLoop()
    {
        QFETCH(QString, other);
        writeFile(QStringLiteral("loop.txt"), "text\n");
        MainWindow window;
        window.show();
        window.openPath(QDir::current().absoluteFilePath("loop.txt"));
        QWidget* dialog = nullptr;
        if (other == "hidden") {
            window.findChild<QAction*>(QStringLiteral("actFind"))->trigger();
            // The dialog just opened is expected to be the active window. If none is active, or
            // only the main one, nothing is closed here.
            dialog = QApplication::activeWindow();
            if (dialog && dialog != &window)
                dialog->close();
        } else {
            window.findChild<QAction*>(other)->trigger();
        }
        bool timedOut = false;
        // Waits for the loop below to start, because closing the window before exec() would leave
        // no loop to end.
        QTimer::singleShot(0, &window, [&window] { window.close(); });
        // A guard against a loop that never ends, generous enough for the
        // slow sanitizer build. It goes with this test: a timer left behind
        // would fire in a later one, and write to this frame long gone.
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, [&timedOut] {
            // The code 1 ends the loop by force and also differs from the 0 expected of a normal
            // end.
            timedOut = true;
            QCoreApplication::exit(1);
        });
        guard.start(60000);
        const int code = QCoreApplication::exec();
        QVERIFY(!timedOut);
        QCOMPARE(code, 0);
        // Every window the program opened is a window of the main window.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            // A window without that parent could outlive the main one on screen and keep the loop
            // running.
            if (widget != &window && widget->isVisible())
                QCOMPARE(widget->window()->parentWidget(), &window);
        }
    }

    // Each button of the tool bars, the project's included, shows an image
    // of its own, in both icon packs.
    void toolBarIconsAreDistinct_data()
    {
        QTest::addColumn<QByteArray>("skin");
        QTest::newRow("Light") << QByteArray("Light");
        QTest::newRow("Dark") << QByteArray("Dark");
    }

    void toolBarIconsAreDistinct()
    {
        QFETCH(QByteArray, skin);
        // The raw string is closed and opened again round the name, giving for Dark the text
        // {"Skin": "Dark"}.
        writeSettings(R"({"Skin": ")" + skin + R"("})");
        MainWindow window;
        QList<QAction*> actions = window.findChild<QToolBar*>(QStringLiteral("toolBar"))->actions();
        actions += window.findChild<QToolBar*>(QStringLiteral("projectToolBar"))->actions();
        // From the bytes of an image to the text of the action that has it, so that a clash can
        // name both buttons.
        QMap<QByteArray, QString> images;
        for (QAction* action : qAsConst(actions)) {
            // Separators and embedded widgets, such as the project bar inside the main one, have
            // no image of their own to compare.
            if (action->isSeparator() || qobject_cast<QWidgetAction*>(action))
                continue;
            QVERIFY2(!action->icon().isNull(), qPrintable(action->text()));
            const QImage image = action->icon().pixmap(24, 24).toImage();
            // Copies the pixels, as the image is gone at the end of this round while the key stays
            // in the map. Equal bytes at 24 by 24 count as the same picture, even if the icon
            // files differ.
            const QByteArray key(reinterpret_cast<const char*>(image.constBits()), int(image.sizeInBytes()));
            QVERIFY2(!images.contains(key), qPrintable(action->text() + " looks like " + images.value(key)));
            images.insert(key, action->text());
        }
        // Guards against passing on nothing: if the bars were nearly empty, the loop above would
        // find no clash.
        QVERIFY(images.size() >= 12);
        // Later tests build their windows from the settings found, so Light goes back in.
        writeSettings(R"({"Skin": "Light"})");
    }

    void dialogsAreToolWindowsOfTheMainWindow()
    {
        MainWindow window;
        // Looked up by object name in a window never shown, so both dialogs must be built together
        // with it.
        for (const char* name : {"FindDialog", "GoToDialog"}) {
            auto* dialog = window.findChild<QDialog*>(QLatin1String(name));
            QVERIFY2(dialog, name);
            // The parent ties the dialog to the main window, and the window flag keeps it from
            // being drawn inside it. Tool is the type that stays above its parent.
            QCOMPARE(dialog->parentWidget(), &window);
            QVERIFY(dialog->isWindow());
            QCOMPARE(dialog->windowType(), Qt::Tool);
        }
    }

    void aboutBoxIsCentredOnTheWindow()
    {
        MainWindow window;
        window.setGeometry(40, 60, 700, 500);
        window.show();
        // The frame that the window manager adds is known only once the window is on screen, and
        // the centres below are those of the frames.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.findChild<QAction*>(QStringLiteral("actAbout"))->trigger();
        QLabel* about = nullptr;
        // The about box has no name to search for: it is taken to be the visible label that is a
        // window by itself.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* label = qobject_cast<QLabel*>(widget); label && label->isVisible())
                about = label;
        }
        QVERIFY(about);
        QVERIFY(about->text().startsWith(QStringLiteral("Hello,")));
        // Centres are whole pixels, so halving an odd size can shift each axis by one. Hence 2 in
        // sum.
        QVERIFY((about->frameGeometry().center() - window.frameGeometry().center()).manhattanLength() <= 2);
        about->close();
    }

    // The skin's style sheet is the application's: windows made anywhere in the
    // program, such as a message box without parent, are drawn with it.
    void styleSheetReachesEveryWindow()
    {
        writeSettings(R"({"Skin": "Dark"})");
        MainWindow window;
        QVERIFY(!qApp->styleSheet().isEmpty());
        // Without a parent the box can get its colours only from the application, which is the
        // point of the test.
        QMessageBox box(QMessageBox::Question, QStringLiteral("Title"), QStringLiteral("Text"));
        const QImage image = box.grab().toImage();
        // Close to the corner, clear of the text and the icon, so the pixel shows plain
        // background.
        QCOMPARE(image.pixelColor(2, 2), QColor(QStringLiteral("#23262C")));
        writeSettings(R"({"Skin": "Light"})");
    }

    // A font chosen in the settings reaches the text of the open file, of
    // files opened after it and the gutter at once, whether the skin stays or
    // changes with it; the output pane keeps its font.
    void newFontReachesTheTextAtOnce_data()
    {
        QTest::addColumn<QString>("skin");
        QTest::newRow("same skin") << QStringLiteral("Light");
        QTest::newRow("other skin") << QStringLiteral("Dark");
    }

    void newFontReachesTheTextAtOnce()
    {
        QFETCH(QString, skin);
        writeSettings(R"({"Skin": "Light", "Font": "DejaVu Sans Mono", "FontSize": 10})");
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        FileEdit* fileEdit = window.findChild<FileEdit*>();
        // A file read, not typed: a modified document would leave a recovery
        // copy that the next window offers.
        writeFile(QStringLiteral("font.txt"), "text\n");
        window.openPath(QDir::current().absoluteFilePath("font.txt"));
        CodeEdit* editor = fileEdit->codeEdit();
        // Measured afresh at each call from the laid out first line, so it shows what the text
        // really takes up and not just the font that is set.
        auto lineHeight = [editor] {
            return editor->document()->documentLayout()->blockBoundingRect(editor->document()->firstBlock()).height();
        };
        const qreal smallHeight = lineHeight();
        const int smallGutter = editor->lineNumberWidget()->width();
        auto* output = window.findChild<QPlainTextEdit*>(QStringLiteral("outputWidget"));
        // Size 9 is neither the old nor the new size of the editor, so a change reaching this pane
        // by either would be noticed.
        QFont outputFont(QStringLiteral("DejaVu Sans Mono"), 9);
        output->setFont(outputFont);

        // The window stays open through the change. Settings are loaded first and the skin second,
        // so that the new font is in place when the skin is applied, also when its name is the
        // same as before.
        writeFile(QStringLiteral("configs/config.json"),
                  QStringLiteral(R"({"Skin": "%1", "Font": "DejaVu Sans Mono", "FontSize": 20})").arg(skin).toUtf8());
        SettingLoader::instance()->load();
        SkinLoader::instance()->loadSkin(skin);
        // Lets events that were posted by the change arrive before anything is measured.
        QCoreApplication::processEvents();

        QCOMPARE(editor->font().pointSize(), 20);
        QCOMPARE(editor->document()->defaultFont().pointSize(), 20);
        // Going from 10 to 20 points should about double the height. The factor 1.5 leaves room
        // for rounding and still rules out an unchanged line.
        QVERIFY2(lineHeight() > smallHeight * 1.5, qPrintable(QStringLiteral("%1 then %2").arg(smallHeight).arg(lineHeight())));
        // The gutter has to widen for the larger digits, although the number of lines is the same.
        QVERIFY(editor->lineNumberWidget()->width() > smallGutter);
        QCOMPARE(output->font().toString(), outputFont.toString());
        // A document made after the change must start with the new font, not only the one that was
        // open.
        QVERIFY(fileEdit->fileNew());
        QCOMPARE(fileEdit->codeEdit()->document()->defaultFont().pointSize(), 20);
        writeSettings(R"({"Skin": "Light"})");
        SkinLoader::instance()->loadSkin(QStringLiteral("Light"));
    }

    // Building the window prints nothing: no connection that fails, no slot
    // that looks like one to connect by name.
    // The first filter of the Open dialog shows files without an extension,
    // as most scripts are.
    void openDialogShowsEveryFile()
    {
        // A local subclass whose using line makes the filter text callable from here, without
        // opening a real file dialog.
        struct Window : MainWindow {
            using MainWindow::openFileFilter;
        } window;
        // Qt separates the filters of a file dialog with two semicolons.
        const QStringList filters = window.openFileFilter().split(QStringLiteral(";;"));
        QCOMPARE(filters.first(), QStringLiteral("All files (*)"));
        QVERIFY(QDir::match(QStringLiteral("*"), QStringLiteral("rc.local.sh")));
    }

    void constructionPrintsNothing()
    {
        // Static because a message handler is a plain function pointer: the lambda may capture
        // nothing and can still reach this list.
        static QStringList messages;
        messages.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& message) { messages << message; });
        {
            // Built and destroyed with the handler in place, so messages from taking the window
            // down count as well.
            MainWindow window;
        }
        // The old handler returns before the comparison, so that a failure is reported in the
        // usual way.
        qInstallMessageHandler(previous);
        QCOMPARE(messages, QStringList());
    }

    void closeIsRefusedWhenAnAskedSaveFails()
    {
        writeFile(QStringLiteral("locked.txt"), "original\n");
        MainWindow window;
        window.show();
        window.openPath(QDir::current().absoluteFilePath("locked.txt"));
        auto* fileEdit = window.findChild<FileEdit*>();
        fileEdit->codeEdit()->insertPlainText(QStringLiteral("changed "));
        // Turn the file's path into a folder so that the save fails.
        QVERIFY(QFile::remove("locked.txt"));
        QVERIFY(QDir().mkdir("locked.txt"));
        // The tab learns of the change on disk before the window closes, however
        // slowly the test runs.
        QTRY_VERIFY(fileEdit->changedBar()->isVisible());
        // Yes, then the failed save's offer of Save As declined; the window
        // then says which file stays unsaved, and why.
        QStringList texts;
        answerMessageBoxes({QMessageBox::Yes, QMessageBox::Cancel, QMessageBox::Ok}, &texts);
        // The refusal is the main result, and on failure the texts of the boxes tell how far the
        // dialogue got.
        QVERIFY2(!window.close(), qPrintable(texts.join(QLatin1String(" | "))));
        QCOMPARE(texts.size(), 3);
        const QString path = QDir::current().absoluteFilePath("locked.txt");
        // The second box gives the reason for the failed save, worded for a path that exists but
        // is a folder.
        QCOMPARE(texts.at(1), QStringLiteral("%1 could not be saved: it is not a regular file.").arg(path));
        QCOMPARE(texts.at(2),
                 QStringLiteral("These files could not be saved and stay open:\n%1: it is not a regular file").arg(path));
        // The tab and its unsaved text have to survive the refused close.
        QCOMPARE(fileEdit->count(), 1);
        QVERIFY(fileEdit->currentDocument()->isModified());

        // The second attempt drops the change, so no save is tried and the window can go.
        answerMessageBox(QMessageBox::No);
        QVERIFY(window.close());
        // The folder has the name of a file, so it is removed before it can get in the way of
        // anything run later.
        QVERIFY(QDir().rmdir("locked.txt"));
    }
};

// Windows, focus and the clipboard need the full widget application that this macro sets up.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
