/*
 * Drives the two dialogs as a user would, through their named child widgets, and checks the
 * signals, messages and folders that result. The test plug-in is loaded once; before each test
 * init() makes a new project from it and shows a create-project dialog holding that project, and
 * cleanup() removes both along with the work folder. The input dialog tests make their own dialog
 * instead. Modal windows are answered by a timer armed before the click, because the click does
 * not return while such a window is open.
 */
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <memory>

#include "project/createprojectdialog.h"
#include "project/inputdialog.h"
#include "quorvane_project/projectinterface.h"
#include "project/projectpluginloader.h"
#include "projecttestsupport.h"
#include "testappdir.h"

// Lets the pointer travel in a QVariant, which the spies use to store signal arguments and value()
// needs to read them back.
Q_DECLARE_METATYPE(ProjectInterface*)

// The input dialog and the create-project dialog, with a project object from
// the test plug-in.
class TestProjectDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void inputDialogForm();
    void inputDialogShowsStoredTexts();
    void inputDialogAccept();
    void inputDialogTakesTheKeysWhenShown();

    void createProjectDialogForm();
    void createProjectMakesFolders();
    void createProjectReusesExistingFolder();
    void createProjectRefusesExistingProject();
    void createProjectRefusesNamesOutsideTheWorkspace_data();
    void createProjectRefusesNamesOutsideTheWorkspace();
    void createProjectRefusesARelativeWorkspace();
    void createProjectIgnoresEmptyFields_data();
    void createProjectIgnoresEmptyFields();
    void createProjectWithoutProjectCloses();
    void browserCancelledEmptiesWorkspace();

private:
    // Fills the two fields and presses "Create".
    void pressCreate(const QString& name, const QString& workspace);
    // Presses Create and returns the text of the message box that shows, if
    // any, closing it.
    QString refusalOf(const QString& name, const QString& workspace);
    // Only builds the path; nothing is created. It lies below "work", which cleanup() deletes, so
    // tests should keep their folders under it.
    QString workspace(const QString& name) const { return appDir->path() + QStringLiteral("/work/") + name; }

    std::unique_ptr<TestAppDir> appDir;
    // Owned by the test: made in init() and deleted in cleanup().
    ProjectInterface* project = nullptr;
    std::unique_ptr<CreateProjectDialog> dialog;
};

void TestProjectDialogs::initTestCase()
{
    // The spies below name their signal as text, so the argument type must be known at run time
    // before the first of them is made.
    qRegisterMetaType<ProjectInterface*>();
    appDir.reset(new TestAppDir);
    QVERIFY(QDir().mkpath(QStringLiteral("plugins/projects")));
    QVERIFY(ProjectTestSupport::placeLibrary(QStringLiteral("test"), QStringLiteral("plugins/projects/test.so")));
    // A failure here makes Qt Test skip the test functions, none of which could get a project
    // without the plug-in.
    QVERIFY(ProjectPluginLoader::instance()->plugin(QStringLiteral("test")));
}

void TestProjectDialogs::init()
{
    project = ProjectPluginLoader::instance()->createProject(QStringLiteral("test"));
    QVERIFY(project);
    // Differs from the plug-in's default "tpj", so a project file ending in ".xpj" shows that the
    // extension was asked of this project.
    project->setProperty("extension", QStringLiteral("xpj"));
    // The five groups cover the folder cases: "src" and "lib" share one folder, "notes" has an
    // empty one, and the unnamed group has no entry at all. What remains is two folders, "doc" and
    // "src".
    project->setProperty("groupNames", QStringList{"src", "", "doc", "lib", "notes"});
    project->setProperty("groupDirectories",
                         QVariantMap{{"src", "src"}, {"doc", "doc"}, {"lib", "src"}, {"notes", ""}});
    dialog.reset(new CreateProjectDialog);
    dialog->setProject(project);
    dialog->show();
}

void TestProjectDialogs::cleanup()
{
    // The dialog was given the project's pointer, so it goes first and cannot outlive the project.
    dialog.reset();
    delete project;
    project = nullptr;
    // Removes what the test made, so a later test that expects a folder to be absent does not find
    // one left over.
    QDir(appDir->path() + QStringLiteral("/work")).removeRecursively();
}

QString TestProjectDialogs::refusalOf(const QString& name, const QString& workspace)
{
    QString shownText;
    // Armed before the click: the message box runs its own event loop inside pressCreate(), and
    // that loop is what fires the timer. Armed afterwards, it would come too late, as the click
    // would still be waiting for the box.
    QTimer::singleShot(0, this, [&] {
        if (QMessageBox* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shownText = box->text();
            // Ends the box's event loop, which lets the click and then pressCreate() return.
            box->close();
        }
    });
    pressCreate(name, workspace);
    return shownText;
}

// Both fields are overwritten on each call, so nothing typed earlier carries over. The widgets are
// found by object name; renaming one in the dialog makes findChild() return null here.
void TestProjectDialogs::pressCreate(const QString& name, const QString& workspace)
{
    dialog->findChild<QLineEdit*>(QStringLiteral("nameEdit"))->setText(name);
    dialog->findChild<QLineEdit*>(QStringLiteral("workspaceEdit"))->setText(workspace);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("acceptButton")), Qt::LeftButton);
}

void TestProjectDialogs::inputDialogForm()
{
    InputDialog input;
    QCOMPARE(input.objectName(), QStringLiteral("InputDialog"));
    // Equal minimum and maximum sizes fix the dialog at 256 by 72. The line ends at 8 + 240 = 248
    // and the button at 152 + 96 = 248, which leaves a margin of 8 on the right; the button's
    // lower edge, 40 + 24 = 64, leaves 8 below.
    QCOMPARE(input.size(), QSize(256, 72));
    QCOMPARE(input.minimumSize(), QSize(256, 72));
    QCOMPARE(input.maximumSize(), QSize(256, 72));
    QCOMPARE(input.findChild<QLineEdit*>(QStringLiteral("textEdit"))->geometry(), QRect(8, 8, 240, 24));
    QCOMPARE(input.findChild<QPushButton*>(QStringLiteral("acceptButton"))->geometry(), QRect(152, 40, 96, 24));
    QVERIFY(input.windowTitle().isEmpty());
    QVERIFY(input.findChild<QPushButton*>(QStringLiteral("acceptButton"))->text().isEmpty());
}

void TestProjectDialogs::inputDialogShowsStoredTexts()
{
    InputDialog input;
    input.setDialogTitle(QStringLiteral("Rename file"));
    input.setInputText(QStringLiteral("main.lua"));
    input.setButtonText(QStringLiteral("Rename"));
    // Stored texts appear only when the dialog is shown.
    QVERIFY(input.windowTitle().isEmpty());
    input.show();
    QVERIFY(input.isVisible());
    QCOMPARE(input.windowTitle(), QStringLiteral("Rename file"));
    QCOMPARE(input.findChild<QLineEdit*>(QStringLiteral("textEdit"))->text(), QStringLiteral("main.lua"));
    QCOMPARE(input.findChild<QPushButton*>(QStringLiteral("acceptButton"))->text(), QStringLiteral("Rename"));
}

void TestProjectDialogs::inputDialogAccept()
{
    InputDialog input;
    // The signature is matched as text and picks the accepted signal that carries the entered
    // string.
    QSignalSpy spy(&input, SIGNAL(accepted(QString)));
    QLineEdit* edit = input.findChild<QLineEdit*>(QStringLiteral("textEdit"));
    QPushButton* button = input.findChild<QPushButton*>(QStringLiteral("acceptButton"));
    input.show();

    // The line is still empty, so the click must neither send the signal nor close the dialog.
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(spy.count(), 0);
    QVERIFY(input.isVisible());

    edit->setText(QStringLiteral("new.lua"));
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first().first().toString(), QStringLiteral("new.lua"));
    QVERIFY(!input.isVisible());

    // Closed any other way, it says nothing.
    input.show();
    // Text is entered before closing, so the unchanged count shows that closing is silent even
    // when there is something to send.
    edit->setText(QStringLiteral("other.lua"));
    input.close();
    QCOMPARE(spy.count(), 1);
}

// Each time it is shown, typing goes to the line and replaces the proposed
// text, also after the button closed it.
void TestProjectDialogs::inputDialogTakesTheKeysWhenShown()
{
    InputDialog input;
    QSignalSpy spy(&input, SIGNAL(accepted(QString)));
    QLineEdit* edit = input.findChild<QLineEdit*>(QStringLiteral("textEdit"));
    QPushButton* button = input.findChild<QPushButton*>(QStringLiteral("acceptButton"));
    input.setInputText(QStringLiteral("file.py"));
    // The second round matters most: it starts from a dialog that the button has closed, with the
    // focus last on that button.
    for (const QString& typed : {QStringLiteral("first.py"), QStringLiteral("second.py")}) {
        input.show();
        // Key focus depends on the window being active, and activation arrives through the event
        // loop some time after show().
        QVERIFY(QTest::qWaitForWindowActive(&input));
        QCOMPARE(input.focusWidget(), edit);
        // Typed into whichever widget has the focus rather than into the line directly, so a wrong
        // focus would show up as missing text.
        QTest::keyClicks(input.focusWidget(), typed);
        // Holds only if the proposed text was selected when typing began; otherwise the first
        // round would mix "file.py" with "first.py".
        QCOMPARE(edit->text(), typed);
        // Takes the focus off the line, so the next show() has to bring it back by itself.
        button->setFocus();
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(spy.last().first().toString(), typed);
    }
}

void TestProjectDialogs::createProjectDialogForm()
{
    QCOMPARE(dialog->objectName(), QStringLiteral("CreateProjectDialog"));
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Create Project"));
    QCOMPARE(dialog->size(), QSize(336, 220));
    QCOMPARE(dialog->minimumSize(), dialog->maximumSize());
    // Positions are x, y, width and height. The workspace line ends at 8 + 256 = 264, exactly
    // where the browser button starts; that button and the accept button both end at 328, which
    // leaves 8 of the 336 pixels as margin.
    const QList<QPair<QString, QRect>> children = {
        {"infoLabel", {0, 0, 336, 48}},        {"nameLabel", {8, 48, 320, 24}},
        {"nameEdit", {8, 72, 320, 24}},        {"workspaceLabel", {8, 104, 320, 24}},
        {"workspaceEdit", {8, 128, 256, 24}},  {"workspaceBrowserButton", {264, 128, 64, 24}},
        {"acceptButton", {200, 184, 128, 24}},
    };
    for (const auto& child : children) {
        QWidget* widget = dialog->findChild<QWidget*>(child.first);
        QVERIFY2(widget, qPrintable(child.first));
        QCOMPARE(widget->geometry(), child.second);
    }
    QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("infoLabel"))->text(), QStringLiteral("Create new project"));
    QCOMPARE(dialog->findChild<QPushButton*>(QStringLiteral("acceptButton"))->text(), QStringLiteral("Create"));
    // In a QDialog, an autoDefault button can be the one that Enter presses; with this off, Enter
    // in a field does not open the folder browser that way.
    QVERIFY(!dialog->findChild<QPushButton*>(QStringLiteral("workspaceBrowserButton"))->autoDefault());
}

void TestProjectDialogs::createProjectMakesFolders()
{
    QSignalSpy spy(dialog.get(), SIGNAL(accepted(ProjectInterface*, QString)));
    // Neither "deep" nor "er" exists yet, so the dialog has to make the whole path and not just
    // the last folder.
    const QString work = workspace(QStringLiteral("deep/er"));
    pressCreate(QStringLiteral("demo"), work);

    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first().at(0).value<ProjectInterface*>(), project);
    // The path is workspace, then name, then name and extension: "demo" with "xpj" gives
    // "/demo/demo.xpj" below the workspace.
    QCOMPARE(spy.first().at(1).toString(), work + QStringLiteral("/demo/demo.xpj"));
    QVERIFY(!dialog->isVisible());

    // One folder per distinct, non-empty group folder; the project file is
    // left to the project manager.
    QDir folder(work + QStringLiteral("/demo"));
    QVERIFY(folder.exists());
    QCOMPARE(folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList({"doc", "src"}));
}

void TestProjectDialogs::createProjectReusesExistingFolder()
{
    const QString work = workspace(QStringLiteral("reuse"));
    // Only "src" is made beforehand. The dialog must accept the folder that is there and still add
    // the missing "doc".
    QVERIFY(QDir().mkpath(work + QStringLiteral("/demo/src")));
    QFile kept(work + QStringLiteral("/demo/src/kept.lua"));
    QVERIFY(kept.open(QIODevice::WriteOnly) && kept.write("print(1)\n") > 0);
    kept.close();

    QSignalSpy spy(dialog.get(), SIGNAL(accepted(ProjectInterface*, QString)));
    pressCreate(QStringLiteral("demo"), work);
    QCOMPARE(spy.count(), 1);
    QVERIFY(QDir(work + QStringLiteral("/demo/doc")).exists());
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("print(1)\n"));
}

void TestProjectDialogs::createProjectRefusesExistingProject()
{
    const QString work = workspace(QStringLiteral("taken"));
    QVERIFY(QDir().mkpath(work + QStringLiteral("/demo")));
    QFile existing(work + QStringLiteral("/demo/demo.xpj"));
    QVERIFY(existing.open(QIODevice::WriteOnly) && existing.write("{}") == 2);
    existing.close();

    QString shownText;
    QMessageBox::Icon shownIcon = QMessageBox::NoIcon;
    // Written out instead of using refusalOf(), because the box's icon is wanted as well as its
    // text, and it can be read only while the box is open.
    QTimer::singleShot(0, this, [&] {
        QMessageBox* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        shownText = box->text();
        shownIcon = box->icon();
        box->close();
    });
    QSignalSpy spy(dialog.get(), SIGNAL(accepted(ProjectInterface*, QString)));
    pressCreate(QStringLiteral("demo"), work);

    QCOMPARE(shownText, QStringLiteral("A project with that name already exists"));
    QCOMPARE(shownIcon, QMessageBox::Critical);
    QCOMPARE(spy.count(), 0);
    QVERIFY(dialog->isVisible());
    // No "doc" or "src" appears, so the refusal must come before any group folder is made.
    QCOMPARE(QDir(work + QStringLiteral("/demo")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{"demo.xpj"});
    QVERIFY(existing.open(QIODevice::ReadOnly));
    QCOMPARE(existing.readAll(), QByteArray("{}"));
}

void TestProjectDialogs::createProjectRefusesNamesOutsideTheWorkspace_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("workspaceIsAFile");
    QTest::addColumn<QString>("message");
    const QString badName = QStringLiteral("A project name cannot hold \"/\" or be \".\" or \"..\"");
    QTest::newRow("a folder below") << QStringLiteral("a/b") << false << badName;
    QTest::newRow("a folder beside") << QStringLiteral("../escaped") << false << badName;
    QTest::newRow("the workspace") << QStringLiteral(".") << false << badName;
    QTest::newRow("its parent") << QStringLiteral("..") << false << badName;
    // The %1 stands for the workspace path, which is known only when the row runs; the test fills
    // it in.
    QTest::newRow("workspace is a file") << QStringLiteral("demo") << true
                                         << QStringLiteral("The project folder %1/demo could not be created");
}

// A name that is not one folder's, or a project folder that cannot be made,
// is refused with a message: nothing is made, outside the workspace least of
// all, and the dialog stays open for another try.
void TestProjectDialogs::createProjectRefusesNamesOutsideTheWorkspace()
{
    QFETCH(QString, name);
    QFETCH(bool, workspaceIsAFile);
    QFETCH(QString, message);
    // Gives each row a folder of its own, named after its tag: "a folder below" works in
    // "refusals/a_folder_below". The workspace "ws" sits one level deeper, so that a folder made
    // beside it would be noticed.
    const QString parent = workspace(QStringLiteral("refusals/") + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')));
    const QString work = parent + QStringLiteral("/ws");
    QVERIFY(QDir().mkpath(parent));
    // With a plain file where the workspace should be, no folder can be made beneath it. The
    // failure is thus forced without touching permissions.
    if (workspaceIsAFile) {
        QFile file(work);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else {
        QVERIFY(QDir().mkpath(work));
    }
    QSignalSpy spy(dialog.get(), SIGNAL(accepted(ProjectInterface*, QString)));
    const QString shownText = refusalOf(name, work);

    // arg() is called only when there is a marker to replace, since Qt prints a warning for a text
    // without one.
    QCOMPARE(shownText, message.contains(QLatin1String("%1")) ? message.arg(work) : message);
    QCOMPARE(spy.count(), 0);
    QVERIFY(dialog->isVisible());
    // Looks one level above the workspace, where "../escaped" would have landed; hidden entries
    // are listed too.
    QCOMPARE(QDir(parent).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{"ws"});
    if (!workspaceIsAFile)
        QCOMPARE(QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

// A workspace given without its full path is refused, not made inside the
// program's own folder.
void TestProjectDialogs::createProjectRefusesARelativeWorkspace()
{
    QSignalSpy spy(dialog.get(), SIGNAL(accepted(ProjectInterface*, QString)));
    const QString shownText = refusalOf(QStringLiteral("demo"), QStringLiteral("relative-ws"));
    QCOMPARE(shownText, QStringLiteral("The workspace must be a full path, such as a folder chosen with Browser"));
    QCOMPARE(spy.count(), 0);
    QVERIFY(dialog->isVisible());
    // Checked against the current directory, which is where a relative path would have been
    // created.
    QVERIFY(!QFileInfo::exists(QStringLiteral("relative-ws")));
}

void TestProjectDialogs::createProjectIgnoresEmptyFields_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("withWorkspace");
    QTest::newRow("empty name") << QString() << true;
    QTest::newRow("empty workspace") << QStringLiteral("demo") << false;
}

void TestProjectDialogs::createProjectIgnoresEmptyFields()
{
    QFETCH(QString, name);
    QFETCH(bool, withWorkspace);
    QSignalSpy spy(dialog.get(), SIGNAL(accepted(ProjectInterface*, QString)));
    // No timer is armed here, so the refusal has to be silent: a modal message box would hold the
    // test inside this call.
    pressCreate(name, withWorkspace ? workspace(QStringLiteral("empty")) : QString());
    QCOMPARE(spy.count(), 0);
    QVERIFY(dialog->isVisible());
    QVERIFY(!QDir(workspace(QStringLiteral("empty"))).exists());
}

void TestProjectDialogs::createProjectWithoutProjectCloses()
{
    // Both fields are filled in below, so the missing project is the only thing that keeps
    // accepted from being sent. The dialog closes all the same and makes no folder. The project
    // made by init() is still deleted by cleanup().
    dialog->setProject(nullptr);
    QSignalSpy spy(dialog.get(), SIGNAL(accepted(ProjectInterface*, QString)));
    pressCreate(QStringLiteral("demo"), workspace(QStringLiteral("none")));
    QCOMPARE(spy.count(), 0);
    QVERIFY(!dialog->isVisible());
    QVERIFY(!QDir(workspace(QStringLiteral("none"))).exists());
}

void TestProjectDialogs::browserCancelledEmptiesWorkspace()
{
    QLineEdit* edit = dialog->findChild<QLineEdit*>(QStringLiteral("workspaceEdit"));
    // Starts from a non-empty text, so that the empty line at the end proves the cancelled browser
    // cleared it.
    edit->setText(QStringLiteral("/somewhere"));
    bool answered = false;
    QTimer::singleShot(0, this, [&] {
        // The cast finds only a file dialog that is a Qt widget; if none is the active modal
        // window, answered stays false and the test fails below.
        QFileDialog* fileDialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!fileDialog)
            return;
        answered = true;
        // The same as pressing Cancel, and it ends the loop in which the click is waiting.
        fileDialog->reject();
    });
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("workspaceBrowserButton")), Qt::LeftButton);
    QVERIFY(answered);
    QVERIFY(edit->text().isEmpty());
}

// Supplies main() with a QApplication, which the widgets need. The moc output is included after it
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestProjectDialogs)
#include "tst_projectdialogs.moc"
