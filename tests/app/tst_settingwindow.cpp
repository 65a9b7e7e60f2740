/*
 * Tests the settings dialog together with the loaders behind it: what it shows from the stored
 * settings, what Apply and Ok write, and how it shows and gives back the settings pages of the
 * plug-ins. Data goes in a circle: a test writes configs/config.json, has SettingLoader load it,
 * builds a window from the loaded values, changes widgets, applies, and then reads both the file
 * and the store again. The loaders are single instances shared by all the tests, so the folders
 * and plug-ins are laid out once at the start, and each test that looks at settings loads its own
 * before it makes a window.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFontComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLayout>
#include <QMetaMethod>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <csignal>
#include <sys/resource.h>

#include "ground/settingloader.h"
#include "app/settingwindow.h"
#include "editor/codeedit.h"
#include "highlight/highlighttemplateloader.h"
#include "highlight/skinloader.h"
#include "quorvane_project/projectinterface.h"
#include "project/projectpluginloader.h"
#include "testappdir.h"

namespace {

// Relative, so it names the file under the current directory of the test.
const char* const settingsPath = "configs/config.json";

// A failed check returns only from this helper, but it marks the running test as failed.
void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(content), qint64(content.size()));
}

// Gives an empty array for a file that cannot be opened, which differs from any settings the tests
// write.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Settings with the window keys and a key of no meaning, which Apply drops.
QByteArray settingsJson(const QString& skin, const QString& font, int fontSize, const QString& defTemplate,
                        bool autoInsert, bool autoIndent)
{
    QJsonObject object;
    object.insert(QStringLiteral("Skin"), skin);
    object.insert(QStringLiteral("Font"), font);
    object.insert(QStringLiteral("FontSize"), fontSize);
    object.insert(QStringLiteral("DefHighlightTemplate"), defTemplate);
    object.insert(QStringLiteral("AutoInsert"), autoInsert);
    object.insert(QStringLiteral("AutoIndent"), autoIndent);
    object.insert(QStringLiteral("WindowWidth"), 900);
    object.insert(QStringLiteral("WindowHeight"), 700);
    object.insert(QStringLiteral("WindowIsMaximized"), true);
    object.insert(QStringLiteral("Other"), QStringLiteral("kept nowhere"));
    return QJsonDocument(object).toJson();
}

} // namespace

class TestSettingWindow : public QObject
{
    Q_OBJECT

private:
    TestAppDir* appDir = nullptr;

    // Never returns null: a wrong name or type ends the program with the name in the message,
    // where a null pointer would crash later without one.
    template <typename T>
    static T* child(SettingWindow& window, const char* name)
    {
        T* widget = window.findChild<T*>(QLatin1String(name));
        if (!widget)
            qFatal("no child %s", name);
        return widget;
    }

    // Gives null both when the area has no layout yet and when its layout is empty.
    static QWidget* shownPage(SettingWindow& window)
    {
        QLayout* layout = child<QWidget>(window, "projectPluginSetupWidget")->layout();
        if (!layout || layout->count() == 0)
            return nullptr;
        return layout->itemAt(0)->widget();
    }

    // The area must have its layout already, so call this only after a page has been shown; unlike
    // shownPage() it does not check.
    static int pageCount(SettingWindow& window)
    {
        return child<QWidget>(window, "projectPluginSetupWidget")->layout()->count();
    }

    // Call this before making the window: the widgets take their values from the store when the
    // window is built.
    static void loadSettings(const QByteArray& content)
    {
        writeFile(QLatin1String(settingsPath), content);
        SettingLoader::instance()->load();
    }

private slots:
    void initTestCase()
    {
        appDir = new TestAppDir(true);

        QDir().mkpath(QStringLiteral("templates"));
        // The templates, skins and plug-ins are all in place before any loader is first asked for.
        writeFile(QStringLiteral("templates/Pawn.json"), R"({"Highlight": {"Keyword": ["\\bif\\b"]}})");
        writeFile(QStringLiteral("templates/Lua.json"), R"({"Completion": ["print"]})");
        for (const char* skin : {"Dark", "Light"}) {
            const QString dir = QStringLiteral("skins/") + QLatin1String(skin);
            QDir().mkpath(dir);
            writeFile(dir + QStringLiteral("/style.css"), "QWidget { }");
            writeFile(dir + QStringLiteral("/config.json"), R"({"ICONSPACK": "dark"})");
        }

        // Two plug-ins with a settings page, one without, and a library that
        // fails to load, listed last.
        QDir().mkpath(QStringLiteral("plugins/projects"));
        // The libraries come from paths given by the build. Their name in the folder becomes the
        // plug-in's name: Lua.so is listed as "Lua".
        QVERIFY(QFile::copy(QStringLiteral(LUA_PLUGIN), QStringLiteral("plugins/projects/Lua.so")));
        QVERIFY(QFile::copy(QStringLiteral(PYTHON_PLUGIN), QStringLiteral("plugins/projects/Python.so")));
        QVERIFY(QFile::copy(QStringLiteral(TEST_PROJECT_PLUGIN), QStringLiteral("plugins/projects/Test.so")));
        QVERIFY(QFile::copy(QStringLiteral(PLAIN_LIBRARY), QStringLiteral("plugins/projects/Zbroken.so")));

        loadSettings(settingsJson(QStringLiteral("Light"), QStringLiteral("Courier"), 12, QStringLiteral("Pawn"),
                                  true, true));
        QCOMPARE(ProjectPluginLoader::instance()->pluginNames(),
                 (QStringList{"Lua", "Python", "Test", "Zbroken"}));
        // Checked here so that a plug-in that does not load stops the run with a clear message;
        // switchingPluginPages() uses both pointers without a check.
        for (const QString& name : {QStringLiteral("Lua"), QStringLiteral("Python")}) {
            ProjectInterface* plugin = ProjectPluginLoader::instance()->plugin(name);
            QVERIFY2(plugin, qPrintable(QStringLiteral("the %1 plug-in did not load").arg(name)));
            QVERIFY(plugin->settingsWidget());
        }
        // The broken library is listed by name all the same, but has no plug-in object, so a name
        // in the list does not promise one.
        QVERIFY(!ProjectPluginLoader::instance()->plugin(QStringLiteral("Zbroken")));
    }

    void cleanupTestCase() { delete appDir; }

    void presetFromTheSettings_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("font");
        QTest::addColumn<int>("fontSize");
        QTest::addColumn<QString>("skin");
        QTest::addColumn<QString>("defTemplate");
        QTest::addColumn<bool>("autoInsert");
        QTest::addColumn<bool>("autoIndent");

        const QStringList templates = HighlightTemplateLoader::instance()->templateNames();
        const QStringList skins = SkinLoader::instance()->skinNames();
        // The expected values below rely on this order: skins.first() is "Dark".
        QCOMPARE(skins, (QStringList{"Dark", "Light"}));
        QCOMPARE(templates.size(), 2);

        QTest::newRow("stored values")
            << settingsJson("Light", "Monospace", 20, "Lua", false, true) << "Monospace" << 20 << "Light" << "Lua"
            << false << true;
        QTest::newRow("other values")
            << settingsJson("Dark", "Courier", 1, "Pawn", true, false) << "Courier" << 1 << "Dark" << "Pawn" << true
            << false;
        // The size box stops at 64, so a stored 100 is shown as 64, and Apply then stores the 64.
        QTest::newRow("a font size above 64") << settingsJson("Dark", "Courier", 100, "Pawn", true, true)
                                              << "Courier" << 64 << "Dark" << "Pawn" << true << true;
        QTest::newRow("unknown skin and template give the first entries")
            << settingsJson("Missing", "Courier", 12, "Missing", true, true) << "Courier" << 12 << skins.first()
            << templates.first() << true << true;
        // "light" must not be taken for "Light": the expected skin is the first entry, "Dark",
        // which a match that ignores case would not give.
        QTest::newRow("names differing in case are unknown")
            << settingsJson("light", "Courier", 12, "pawn", true, true) << "Courier" << 12 << skins.first()
            << templates.first() << true << true;
        QTest::newRow("a font that is not installed is kept by name")
            << settingsJson("Light", "No Such Font Family", 12, "Lua", true, true) << "No Such Font Family" << 12
            << "Light" << "Lua" << true << true;
    }

    // What the dialog shows is what Apply stores.
    void presetFromTheSettings()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QString, font);
        QFETCH(int, fontSize);
        QFETCH(QString, skin);
        QFETCH(QString, defTemplate);
        QFETCH(bool, autoInsert);
        QFETCH(bool, autoIndent);

        loadSettings(settings);
        SettingWindow window;
        QCOMPARE(child<QFontComboBox>(window, "fontSelectBox")->currentText(), font);
        QCOMPARE(child<QSpinBox>(window, "fontSizeSpinBox")->value(), fontSize);
        QCOMPARE(child<QComboBox>(window, "skinSelectBox")->currentText(), skin);
        QCOMPARE(child<QComboBox>(window, "defaultHighlightSelectBox")->currentText(), defTemplate);
        QCOMPARE(child<QCheckBox>(window, "autoInsertCheckBox")->isChecked(), autoInsert);
        QCOMPARE(child<QCheckBox>(window, "autoIndentCheckBox")->isChecked(), autoIndent);

        window.apply();
        const QJsonObject stored = QJsonDocument::fromJson(readFile(QLatin1String(settingsPath))).object();
        QCOMPARE(stored.value("Font").toString(), font);
        // The fallback is a value that no row expects, so a missing key cannot pass as a match.
        // The two booleans below do the same by falling back to the opposite.
        QCOMPARE(stored.value("FontSize").toInt(-1), fontSize);
        QCOMPARE(stored.value("Skin").toString(), skin);
        QCOMPARE(stored.value("DefHighlightTemplate").toString(), defTemplate);
        QCOMPARE(stored.value("AutoInsert").toBool(!autoInsert), autoInsert);
        QCOMPARE(stored.value("AutoIndent").toBool(!autoIndent), autoIndent);
    }

    void applyWritesTheSixKeysAndReloads()
    {
        loadSettings(settingsJson("Light", "Courier", 12, "Pawn", true, true));
        // Shows that the width did reach the store, so the 0 after Apply is a real change.
        QCOMPARE(SettingLoader::instance()->windowWidth(), 900);
        // Made before Apply, because the test is about an editor that is already open.
        CodeEdit editor;
        QCOMPARE(editor.font().pointSize(), 12);
        SettingWindow window;
        window.show();
        // Each widget set here gets a value other than the loaded one. Auto-indent is left alone,
        // to show that an untouched value is written too.
        child<QComboBox>(window, "skinSelectBox")->setCurrentText(QStringLiteral("Dark"));
        child<QFontComboBox>(window, "fontSelectBox")->setCurrentText(QStringLiteral("Monospace"));
        child<QSpinBox>(window, "fontSizeSpinBox")->setValue(17);
        child<QComboBox>(window, "defaultHighlightSelectBox")->setCurrentText(QStringLiteral("Lua"));
        child<QCheckBox>(window, "autoInsertCheckBox")->setChecked(false);

        // Created after the settings are loaded, so the counts cover only what the buttons cause.
        QSignalSpy settingsLoaded(SettingLoader::instance(), SIGNAL(loaded()));
        QSignalSpy skinLoaded(SkinLoader::instance(), SIGNAL(loaded()));
        QTest::mouseClick(child<QPushButton>(window, "applyButton"), Qt::LeftButton);
        QVERIFY(window.isVisible());

        const QByteArray content = readFile(QLatin1String(settingsPath));
        QVERIFY2(content.contains("\n    \"Font\": \"Monospace\""), content.constData()); // indented
        const QJsonObject stored = QJsonDocument::fromJson(content).object();
        // keys() comes sorted, so this list gives the exact set: the three window keys and "Other"
        // from the file before are gone, because the file is written anew and not merged.
        QCOMPARE(stored.keys(), (QStringList{"AutoIndent", "AutoInsert", "DefHighlightTemplate", "Font",
                                             "FontSize", "Skin"}));
        QCOMPARE(stored.value("AutoIndent"), QJsonValue(true));
        QCOMPARE(stored.value("AutoInsert"), QJsonValue(false));
        QCOMPARE(stored.value("DefHighlightTemplate"), QJsonValue("Lua"));
        QCOMPARE(stored.value("Font"), QJsonValue("Monospace"));
        QCOMPARE(stored.value("FontSize"), QJsonValue(17));
        QCOMPARE(stored.value("Skin"), QJsonValue("Dark"));

        // The store took the new values, the skin was reloaded after it.
        QCOMPARE(settingsLoaded.count(), 1);
        QCOMPARE(skinLoaded.count(), 1);
        SettingLoader* settings = SettingLoader::instance();
        QCOMPARE(settings->font().family(), QStringLiteral("Monospace"));
        QCOMPARE(settings->font().pointSize(), 17);
        QCOMPARE(settings->skin(), QStringLiteral("Dark"));
        QCOMPARE(settings->defHighlightTemplate(), QStringLiteral("Lua"));
        QVERIFY(!settings->autoInsert());
        QVERIFY(settings->autoIndent());
        // The window keys are no longer in the file, so reading it again resets them in the store
        // as well.
        QCOMPARE(settings->windowWidth(), 0);
        QVERIFY(!settings->windowIsMaximized());
        // An open editor takes the new font at once.
        QCOMPARE(editor.font().family(), QStringLiteral("Monospace"));
        QCOMPARE(editor.font().pointSize(), 17);

        // Unchanged values are written and the skin reloaded all the same; Ok
        // then hides the window.
        writeFile(QLatin1String(settingsPath), settingsJson("Dark", "Monospace", 17, "Lua", false, true));
        QTest::mouseClick(child<QPushButton>(window, "okButton"), Qt::LeftButton);
        QVERIFY(!window.isVisible());
        QCOMPARE(readFile(QLatin1String(settingsPath)), content);
        QCOMPARE(settingsLoaded.count(), 2);
        QCOMPARE(skinLoaded.count(), 2);
    }

    // A write that fails (here under a file-size limit) leaves the old file
    // whole; the store re-reads it and the skin is still reloaded.
    void failedWriteKeepsTheOldFile()
    {
        const QByteArray old = settingsJson("Light", "Courier", 12, "Pawn", true, true);
        loadSettings(old);
        SettingWindow window;
        child<QSpinBox>(window, "fontSizeSpinBox")->setValue(30);
        QSignalSpy skinLoaded(SkinLoader::instance(), SIGNAL(loaded()));

        struct rlimit saved;
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        struct rlimit limit = saved;
        // Every settings file here is longer than 16 bytes, so writing one must fail part of the
        // way. Only the soft limit is lowered, since a lowered hard limit could not be raised
        // again without privileges.
        limit.rlim_cur = 16;
        // By default SIGXFSZ ends the process when a write goes over the limit. Ignored, it lets
        // the write fail with an error that the code under test can handle.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
        // Called by itself for its result, which apply() does not show; apply() then goes through
        // the same failure and the reloads after it.
        const bool written = window.saveSettings();
        window.apply();
        // The limit and the signal handler are put back before the first check. A failed check
        // returns at once, and the limit would then hold for the tests that follow.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);

        QVERIFY(!written);
        QCOMPARE(readFile(QLatin1String(settingsPath)), old);
        // 12 is the value from the old file and not the 30 in the size box, so the store holds
        // what is on disk.
        QCOMPARE(SettingLoader::instance()->font().pointSize(), 12);
        QCOMPARE(SettingLoader::instance()->windowWidth(), 900);
        // One reload from the two calls: saveSettings() alone does not reload the skin.
        QCOMPARE(skinLoaded.count(), 1);
        // No partly written or temporary file may stay beside the settings.
        QCOMPARE(QDir(QStringLiteral("configs")).entryList(QDir::Files), QStringList{"config.json"});
    }

    // Closing with the window's close button discards nothing.
    void closeKeepsUnappliedValues()
    {
        const QByteArray old = settingsJson("Light", "Courier", 12, "Pawn", true, true);
        loadSettings(old);
        SettingWindow window;
        window.show();
        child<QSpinBox>(window, "fontSizeSpinBox")->setValue(30);
        child<QComboBox>(window, "skinSelectBox")->setCurrentText(QStringLiteral("Dark"));
        // Closing only hides the window here, and showing it again must not fill the widgets from
        // the store. Nothing has been applied, so the file keeps its old bytes as well.
        window.close();
        window.show();
        QCOMPARE(child<QSpinBox>(window, "fontSizeSpinBox")->value(), 30);
        QCOMPARE(child<QComboBox>(window, "skinSelectBox")->currentText(), QStringLiteral("Dark"));
        QCOMPARE(readFile(QLatin1String(settingsPath)), old);
    }

    // The slots a connect by signature can reach: the form's three, bound by
    // name, and apply(); writing the file is an ordinary operation.
    void slotsOfTheMetaObject()
    {
        const QMetaObject& meta = SettingWindow::staticMetaObject;
        QStringList slotList;
        // Starting at methodOffset() leaves out the slots inherited from the base classes.
        for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
            if (meta.method(i).methodType() == QMetaMethod::Slot)
                slotList << QString::fromLatin1(meta.method(i).methodSignature());
        }
        // The order is that of the declarations, so adding, renaming or moving a slot changes this
        // list. The on_..._clicked names must match the objects in the form, or they are not
        // connected.
        QCOMPARE(slotList, (QStringList{"on_okButton_clicked()", "on_applyButton_clicked()",
                                        "on_projectPluginSelectBox_currentIndexChanged(QString)", "apply()"}));
    }

    // Pages belong to their plug-ins: switching hides them without destroying
    // them, and each comes back when its plug-in is chosen again.
    void keyboardOrder()
    {
        SettingWindow window;
        child<QComboBox>(window, "projectPluginSelectBox")->setCurrentText(QStringLiteral("Python"));
        // Taken before the window is shown, so that the widgets visited later can be checked
        // against this page.
        QWidget* page = shownPage(window);
        window.show();
        // Key presses and focus checks need an active window.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QCOMPARE(QApplication::focusWidget(), child<QComboBox>(window, "skinSelectBox"));

        // From the plug-in box, Tab goes through the plug-in's fields, then to
        // Apply and Ok.
        child<QComboBox>(window, "projectPluginSelectBox")->setFocus();
        QList<QWidget*> visited;
        // At most 20 presses, so that a tab order that never reaches Ok ends in a failed check and
        // not in an endless loop.
        for (int i = 0; i < 20 && QApplication::focusWidget() != child<QPushButton>(window, "okButton"); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget();
        }
        // At least one field of the page, then Apply and Ok. This also makes sure that first() and
        // the mid() calls below have something to work on.
        QVERIFY(visited.size() >= 3);
        QVERIFY(page->isAncestorOf(visited.first()));
        QCOMPARE(visited.mid(visited.size() - 2),
                 (QList<QWidget*>{child<QPushButton>(window, "applyButton"), child<QPushButton>(window, "okButton")}));
        for (QWidget* widget : visited.mid(0, visited.size() - 2))
            QVERIFY(page->isAncestorOf(widget));

        // Shown again, the dialog starts at its first field, not at the
        // button left with the keyboard.
        QCOMPARE(window.focusWidget(), child<QPushButton>(window, "okButton"));
        // The loop left the focus on Ok. Without a reset at show(), the dialog would come back
        // with that button still holding the keyboard.
        window.hide();
        window.show();
        QCOMPARE(window.focusWidget(), child<QComboBox>(window, "skinSelectBox"));
    }

    void switchingPluginPages()
    {
        ProjectPluginLoader* loader = ProjectPluginLoader::instance();
        // A QPointer turns null when its widget is destroyed, so the plain checks on these two
        // further down mean that the page is still alive.
        QPointer<QWidget> luaPage = loader->plugin(QStringLiteral("Lua"))->settingsWidget();
        QPointer<QWidget> pythonPage = loader->plugin(QStringLiteral("Python"))->settingsWidget();
        QVERIFY(luaPage != pythonPage);

        // On the heap because it is deleted halfway through the test, while the pages must live
        // on.
        auto window = new SettingWindow;
        QComboBox* box = child<QComboBox>(*window, "projectPluginSelectBox");
        // All four names are offered, the library that does not load included.
        QCOMPARE(box->count(), 4);
        QCOMPARE(box->currentText(), QStringLiteral("Lua"));
        QCOMPARE(shownPage(*window), luaPage.data());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // Becoming visible may take a round of events after the page is put in the window, so this
        // is waited for.
        QTRY_VERIFY(luaPage->isVisible());

        box->setCurrentText(QStringLiteral("Python"));
        QCOMPARE(pageCount(*window), 1);
        QCOMPARE(shownPage(*window), pythonPage.data());
        QVERIFY(luaPage);
        // A page taken out has no parent, so the window cannot destroy it along with its children.
        // It has to be hidden too, or it could stay on screen as a window of its own.
        QVERIFY(!luaPage->parent());
        QVERIFY(!luaPage->isVisible());
        QTRY_VERIFY(pythonPage->isVisible());

        box->setCurrentText(QStringLiteral("Lua"));
        QCOMPARE(pageCount(*window), 1);
        QCOMPARE(shownPage(*window), luaPage.data());
        QVERIFY(pythonPage);
        QVERIFY(!pythonPage->parent());
        QTRY_VERIFY(luaPage->isVisible());
        // Shown inside the dialog again, and not as a top-level window.
        QCOMPARE(luaPage->window(), window);

        // A plug-in without a page empties the area; one that failed to load
        // leaves it as it is.
        box->setCurrentText(QStringLiteral("Test"));
        // The plug-in loads but has no page, so the Lua page is taken out and nothing replaces it.
        QCOMPARE(pageCount(*window), 0);
        QVERIFY(luaPage);
        // Puts a known page in the area first. The area was empty after "Test", and an empty area
        // could not show that the broken plug-in leaves it as it is.
        box->setCurrentText(QStringLiteral("Python"));
        box->setCurrentText(QStringLiteral("Zbroken"));
        QCOMPARE(shownPage(*window), pythonPage.data());

        // The window going away takes no page with it; a new one shows them again.
        delete window;
        QVERIFY(luaPage);
        QVERIFY(pythonPage);
        // The page in view was handed back before the window's children were destroyed; were it
        // still a child, it would have gone with them.
        QVERIFY(!pythonPage->parent());
        SettingWindow second;
        // A new window starts with the first plug-in in the list, "Lua", and takes over the same
        // page object that the deleted window showed.
        QCOMPARE(shownPage(second), luaPage.data());
        child<QComboBox>(second, "projectPluginSelectBox")->setCurrentText(QStringLiteral("Python"));
        QCOMPARE(shownPage(second), pythonPage.data());
    }
};

QTEST_MAIN(TestSettingWindow)
#include "tst_settingwindow.moc"
