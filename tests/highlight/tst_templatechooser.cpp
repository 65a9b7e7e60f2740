/*
 * Checks how TemplateChooser picks a template by running it on real files in a directory set up
 * for the test. The setup writes two templates, four text files and a stored table of choices
 * before the first call to TemplateChooser::instance(). The table-driven test then only queries
 * the chooser, while the last test changes a choice and reads the stored file back. Qt Test runs
 * the slots in declaration order, and the query rows need other.lua to have no choice yet, so the
 * changing test must stay last.
 */
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include "highlight/templatechooser.h"
#include "testappdir.h"

// The template a file gets outside a project: the user's remembered choice,
// else the template that claims the file.
class TestTemplateChooser : public QObject
{
    Q_OBJECT

private:
    TestAppDir* appDir = nullptr;

    static void write(const QString& path, const QByteArray& content)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }
    static QString absolute(const QString& path) { return QDir::current().absoluteFilePath(path); }

private slots:
    void initTestCase()
    {
        appDir = new TestAppDir;
        write(QStringLiteral("templates/Lua.json"), R"({"Extensions": ["lua"]})");
        write(QStringLiteral("templates/Python.json"), R"({"Extensions": ["py"]})");
        for (const char* name : {"kept.lua", "none.txt", "bad.lua", "other.lua"})
            write(QLatin1String(name), "text\n");
        QJsonObject choices;
        choices.insert(absolute("kept.lua"), QStringLiteral("Python"));
        choices.insert(absolute("none.txt"), QString());
        // gone.c gets a choice but is never created on disk, so the first setChoice call has a
        // stale entry to drop.
        choices.insert(absolute("gone.c"), QStringLiteral("Lua"));
        choices.insert(absolute("bad.lua"), 5);
        write(QStringLiteral("configs/highlighters.json"), QJsonDocument(choices).toJson());
    }

    void cleanupTestCase() { delete appDir; }

    void choiceBeforeKind_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("chosen");
        QTest::addColumn<QString>("expected");
        QTest::newRow("choice beats the extension") << absolute("kept.lua") << true << "Python";
        // Choices are keyed by absolute path, so this row matches only if the chooser reduces the
        // relative spelling to the same key.
        QTest::newRow("path spelt another way") << QStringLiteral("./sub/../kept.lua") << true << "Python";
        QTest::newRow("no highlighting chosen") << absolute("none.txt") << true << "";
        QTest::newRow("value not a name: the kind") << absolute("bad.lua") << false << "Lua";
        QTest::newRow("no choice: the kind") << absolute("other.lua") << false << "Lua";
        QTest::newRow("neither") << absolute("notes.txt") << false << "";
    }

    void choiceBeforeKind()
    {
        QFETCH(QString, path);
        QFETCH(bool, chosen);
        QFETCH(QString, expected);
        TemplateChooser* chooser = TemplateChooser::instance();
        QCOMPARE(chooser->hasChoice(path), chosen);
        const QString name = chooser->templateFor(path, QString());
        // QString compares null and empty as equal, so this passes either way for none.txt and
        // notes.txt. The null check below separates them: the first must be non-null, the second
        // null.
        QCOMPARE(name, expected);
        // Only "nothing chooses" is the null string; a choice of none is not.
        QCOMPARE(name.isNull(), !chosen && expected.isEmpty());
    }

    // A new choice is written at once; choices for files that are gone are
    // left out of the file.
    void setChoiceWritesTheFile()
    {
        TemplateChooser* chooser = TemplateChooser::instance();
        chooser->setChoice(QStringLiteral("other.lua"), QStringLiteral("Python"));
        QCOMPARE(chooser->templateFor(absolute("other.lua"), QString()), QStringLiteral("Python"));
        QFile file(QStringLiteral("configs/highlighters.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject stored = QJsonDocument::fromJson(file.readAll()).object();
        QCOMPARE(stored.value(absolute("other.lua")).toString(), QStringLiteral("Python"));
        QCOMPARE(stored.value(absolute("kept.lua")).toString(), QStringLiteral("Python"));
        // toString() would give an empty string for a missing key too, so isString() is what
        // proves the empty choice was kept.
        QVERIFY(stored.value(absolute("none.txt")).isString());
        QVERIFY(!stored.contains(absolute("gone.c")));
        // A file without a path (never saved) has nothing to remember.
        chooser->setChoice(QString(), QStringLiteral("Lua"));
        QVERIFY(!chooser->hasChoice(QString()));
    }
};

QTEST_GUILESS_MAIN(TestTemplateChooser)
#include "tst_templatechooser.moc"
