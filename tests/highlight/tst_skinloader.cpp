/*
 * Writes small skins into a "skins" directory and checks what SkinLoader makes of them: which ones
 * it lists, what a load replaces or keeps, and how a JSON entry becomes a text format. The loader
 * is one shared instance whose sheet, icon pack and formats carry over between tests, so the
 * expected values depend on the order of the loads. Tests that rely on earlier content load a
 * known skin first, and listing() relies on nothing having been loaded yet.
 */
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QtTest>

#include "highlight/skinloader.h"
#include "testappdir.h"

// Listing skins, reading their parts and the colour and font rules of entries.
class TestSkinLoader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Has to stay ahead of the tests that call loadSkin(): it expects an empty sheet and pack, and
    // Qt Test runs the slots in the order they are declared.
    void listing();
    void loadParts();
    void keepPrevious();
    void missingSkin();
    void formatEntry_data();
    void formatEntry();
    void loadedOncePerCall();

private:
    // Replaces the content of an existing file, which lets the rows of formatEntry() reuse one
    // path, but the directory must exist already. The file is closed on return, so the loader then
    // reads the full content. A failed QVERIFY leaves only this helper; the caller goes on, with
    // the failure recorded.
    static void write(const QString& path, const QByteArray& content)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    TestAppDir* appDir = nullptr;
};

// Lays out one skin for each situation. "Light" has all four files, "dark" lacks the two format
// files, "Bare" has just an empty sheet, "NoCss" lacks the sheet, and "Broken" has files whose
// JSON is invalid or of the wrong type.
void TestSkinLoader::initTestCase()
{
    appDir = new TestAppDir;
    for (const char* dir : {"skins/Light", "skins/dark", "skins/Bare", "skins/NoCss", "skins/Broken"})
        QVERIFY(QDir().mkpath(QLatin1String(dir)));
    write(QStringLiteral("skins/Light/style.css"), "QWidget { color: #111111; }");
    write(QStringLiteral("skins/Light/config.json"), R"({"ICONSPACK": "light"})");
    write(QStringLiteral("skins/Light/syntax.json"), R"({"Keyword": {"color": "#aa0000", "bold": true}})");
    write(QStringLiteral("skins/Light/editor.json"), R"({"LINEHIGHLIGHT": {"background-color": "#EEEEEE"}})");
    // The style sheet is read up to a NUL byte.
    write(QStringLiteral("skins/dark/style.css"), QByteArray("QWidget { color: #eeeeee; }\0garbage", 36));
    write(QStringLiteral("skins/dark/config.json"), R"({"ICONSPACK": "dark"})");
    write(QStringLiteral("skins/Bare/style.css"), "");
    write(QStringLiteral("skins/NoCss/config.json"), R"({"ICONSPACK": "nocss"})");
    write(QStringLiteral("skins/NoCss/syntax.json"), R"({"String": {"color": "#00ff00"}})");
    write(QStringLiteral("skins/Broken/style.css"), "QWidget {}");
    write(QStringLiteral("skins/Broken/config.json"), R"({"ICONSPACK": 3})");
    write(QStringLiteral("skins/Broken/syntax.json"), "{ not json");
    write(QStringLiteral("skins/Broken/editor.json"), R"({"TEXTHIGHLIGHT": "a string", "LINEHIGHLIGHT": 5})");
    // A plain file directly in "skins", there to show that the listing takes directories only.
    write(QStringLiteral("skins/stray.css"), "");
}

void TestSkinLoader::listing()
{
    // Directories without style.css and plain files are not skins; sorted
    // without regard to case.
    QCOMPARE(SkinLoader::instance()->skinNames(),
             QStringList({QStringLiteral("Bare"), QStringLiteral("Broken"), QStringLiteral("dark"),
                          QStringLiteral("Light")}));
    QVERIFY(SkinLoader::instance()->styleSheet().isEmpty());
    QVERIFY(SkinLoader::instance()->iconPack().isEmpty());
}

// Loads three skins in turn, so each step also shows what the new skin does to the values of the
// one before.
void TestSkinLoader::loadParts()
{
    SkinLoader* loader = SkinLoader::instance();
    loader->loadSkin(QStringLiteral("Light"));
    QCOMPARE(loader->styleSheet(), QStringLiteral("QWidget { color: #111111; }"));
    QCOMPARE(loader->iconPack(), QStringLiteral("light"));
    QCOMPARE(loader->syntaxFormat(QStringLiteral("Keyword")).foreground().color(), QColor(0xaa, 0, 0));
    QCOMPARE(loader->syntaxFormat(QStringLiteral("Keyword")).fontWeight(), int(QFont::Bold));
    QCOMPARE(loader->editorFormat(QStringLiteral("LINEHIGHLIGHT")).background().color(), QColor(0xee, 0xee, 0xee));
    // Names the skin lacks give an empty format whose colours read as opaque black.
    const QTextCharFormat missing = loader->syntaxFormat(QStringLiteral("keyword"));
    QVERIFY(!missing.hasProperty(QTextFormat::ForegroundBrush));
    QCOMPARE(missing.foreground().color(), QColor(Qt::black));
    // "Keyword" is a syntax entry of this skin; asking for it as an editor element finds nothing,
    // because the two sets are kept apart.
    QCOMPARE(loader->editorFormat(QStringLiteral("Keyword")).background().color(), QColor(Qt::black));

    loader->loadSkin(QStringLiteral("dark"));
    // The file was written with an explicit size of 36: 27 characters of sheet, the NUL byte, 7
    // characters behind it and the literal's own closing NUL. Only the first 27 may come back.
    QCOMPARE(loader->styleSheet(), QStringLiteral("QWidget { color: #eeeeee; }"));
    QCOMPARE(loader->iconPack(), QStringLiteral("dark"));
    // Formats are replaced completely, even by an absent syntax.json.
    QVERIFY(!loader->syntaxFormat(QStringLiteral("Keyword")).hasProperty(QTextFormat::ForegroundBrush));

    // An unparsable config.json or a non-string pack gives an empty pack;
    // members that are not objects give formats built from an empty object.
    loader->loadSkin(QStringLiteral("Broken"));
    // The previous pack was "dark". A config.json that is there but holds a number clears it,
    // whereas a missing one keeps it, as keepPrevious() shows.
    QCOMPARE(loader->iconPack(), QString());
    QCOMPARE(loader->styleSheet(), QStringLiteral("QWidget {}"));
    QVERIFY(loader->syntaxFormat(QStringLiteral("Keyword")).properties().isEmpty());
    const QTextCharFormat notObject = loader->editorFormat(QStringLiteral("TEXTHIGHLIGHT"));
    QVERIFY(notObject.isValid());
    QVERIFY(!notObject.hasProperty(QTextFormat::ForegroundBrush));
    QVERIFY(!notObject.hasProperty(QTextFormat::BackgroundBrush));
    // An entry that is not an object still yields a format with the default point size. That tells
    // it from the format of an absent name, which has no properties at all.
    QCOMPARE(notObject.fontPointSize(), QGuiApplication::font().pointSizeF());
}

void TestSkinLoader::keepPrevious()
{
    SkinLoader* loader = SkinLoader::instance();
    // Gives the sheet and the pack known values, so that what is kept below can be told from what
    // is replaced.
    loader->loadSkin(QStringLiteral("Light"));
    // Not listed, but loadable: no style.css keeps the sheet, its own pack counts.
    loader->loadSkin(QStringLiteral("NoCss"));
    QCOMPARE(loader->styleSheet(), QStringLiteral("QWidget { color: #111111; }"));
    QCOMPARE(loader->iconPack(), QStringLiteral("nocss"));
    QCOMPARE(loader->syntaxFormat(QStringLiteral("String")).foreground().color(), QColor(0, 0xff, 0));
    // No config.json keeps the pack.
    loader->loadSkin(QStringLiteral("Bare"));
    QCOMPARE(loader->iconPack(), QStringLiteral("nocss"));
    // "Bare" does have a style.css, though an empty one, so the sheet is replaced by nothing
    // instead of being kept.
    QCOMPARE(loader->styleSheet(), QString());
}

void TestSkinLoader::missingSkin()
{
    SkinLoader* loader = SkinLoader::instance();
    loader->loadSkin(QStringLiteral("Light"));
    // The spy has to exist before the load, as it records only signals sent after its creation.
    QSignalSpy spy(loader, SIGNAL(loaded()));
    loader->loadSkin(QStringLiteral("Nowhere"));
    // The signal comes even when the directory does not exist, so listeners hear of a load that
    // found nothing.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(loader->styleSheet(), QStringLiteral("QWidget { color: #111111; }"));
    QCOMPARE(loader->iconPack(), QStringLiteral("light"));
    // Sheet and pack survive a missing skin, but the formats do not: "Keyword" was set by "Light"
    // and is now empty.
    QVERIFY(loader->syntaxFormat(QStringLiteral("Keyword")).properties().isEmpty());
    QVERIFY(loader->editorFormat(QStringLiteral("LINEHIGHLIGHT")).properties().isEmpty());
}

// An entry is the bare JSON value of one style; formatEntry() wraps it into a whole syntax.json.
// Rows with a rejected value expect the same result as if the key were absent.
void TestSkinLoader::formatEntry_data()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QColor>("color");      // invalid: no text colour
    QTest::addColumn<QColor>("background"); // invalid: no background
    QTest::addColumn<int>("pointSize");     // 0: the default point size
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<QString>("family");

    // An invalid QColor marks the absence of a colour, so that it cannot be confused with a real
    // black.
    const QColor none;
    QTest::newRow("long form") << QByteArray(R"({"color": "#00ff00", "background-color": "#1A2B3C"})")
                               << QColor(0, 255, 0) << QColor(0x1a, 0x2b, 0x3c) << 0 << false << false << "";
    // QColor itself would accept "#0f0" and "lime". The rows from here to "no hash" hold the
    // loader to a "#" followed by exactly six hexadecimal digits.
    QTest::newRow("short form") << QByteArray(R"({"color": "#0f0"})") << none << none << 0 << false << false << "";
    QTest::newRow("colour word") << QByteArray(R"({"color": "lime"})") << none << none << 0 << false << false << "";
    QTest::newRow("not hexadecimal") << QByteArray(R"({"color": "#GG0000"})") << none << none << 0 << false
                                     << false << "";
    QTest::newRow("alpha form") << QByteArray(R"({"background-color": "#80FF0000"})") << none << none << 0
                                << false << false << "";
    QTest::newRow("no hash") << QByteArray(R"({"color": "x00ff00"})") << none << none << 0 << false << false << "";
    QTest::newRow("not a string") << QByteArray(R"({"color": 65280})") << none << none << 0 << false << false << "";
    QTest::newRow("size 11") << QByteArray(R"({"font-size": 11})") << none << none << 11 << false << false << "";
    QTest::newRow("size 0") << QByteArray(R"({"font-size": 0})") << none << none << 0 << false << false << "";
    QTest::newRow("size negative") << QByteArray(R"({"font-size": -4})") << none << none << 0 << false << false
                                   << "";
    // A fraction is refused as a whole and not rounded: 10.5 gives the default size, neither 10
    // nor 11.
    QTest::newRow("size fractional") << QByteArray(R"({"font-size": 10.5})") << none << none << 0 << false
                                     << false << "";
    QTest::newRow("size as string") << QByteArray(R"({"font-size": "12"})") << none << none << 0 << false
                                    << false << "";
    // 1e30 is a whole number but far outside the range of int, so it must fall back to the default
    // before any conversion.
    QTest::newRow("size absurd") << QByteArray(R"({"font-size": 1e30})") << none << none << 0 << false << false
                                 << "";
    QTest::newRow("bold and italic") << QByteArray(R"({"bold": true, "italic": true})") << none << none << 0
                                     << true << true << "";
    // Only a JSON true switches a flag on; the string "true" and the number 1 both leave it off.
    QTest::newRow("bold as string") << QByteArray(R"({"bold": "true", "italic": 1})") << none << none << 0
                                    << false << false << "";
    QTest::newRow("family") << QByteArray(R"({"font-family": "Monospace"})") << none << none << 0 << false
                            << false << "Monospace";
}

void TestSkinLoader::formatEntry()
{
    QFETCH(QByteArray, entry);
    QFETCH(QColor, color);
    QFETCH(QColor, background);
    QFETCH(int, pointSize);
    QFETCH(bool, bold);
    QFETCH(bool, italic);
    QFETCH(QString, family);

    // Succeeds as well when the directory is there from an earlier row.
    QVERIFY(QDir().mkpath(QStringLiteral("skins/Entry")));
    // For the row "size 11" the file reads {"Style": {"font-size": 11}}.
    write(QStringLiteral("skins/Entry/syntax.json"), "{\"Style\": " + entry + "}");
    SkinLoader::instance()->loadSkin(QStringLiteral("Entry"));
    const QTextCharFormat format = SkinLoader::instance()->syntaxFormat(QStringLiteral("Style"));
    QVERIFY(format.isValid());

    // The property is compared apart from the colour, because a format without a brush reads as
    // black and the colour alone could not tell "none" from black.
    QCOMPARE(format.hasProperty(QTextFormat::ForegroundBrush), color.isValid());
    QCOMPARE(format.foreground().color(), color.isValid() ? color : QColor(Qt::black));
    if (color.isValid())
        QCOMPARE(format.foreground().style(), Qt::SolidPattern);
    QCOMPARE(format.hasProperty(QTextFormat::BackgroundBrush), background.isValid());
    QCOMPARE(format.background().color(), background.isValid() ? background : QColor(Qt::black));

    const QFont font = format.font();
    // The 0 in a row stands for the application font's point size, which differs between systems
    // and so cannot be written into the table.
    QCOMPARE(font.pointSize(), pointSize > 0 ? pointSize : QGuiApplication::font().pointSize());
    QCOMPARE(font.bold(), bold);
    QCOMPARE(font.italic(), italic);
    QCOMPARE(format.fontFamily(), family);
}

// Loading the same skin twice must signal twice: a repeated load is not skipped, so it also picks
// up files changed on disk in between.
void TestSkinLoader::loadedOncePerCall()
{
    QSignalSpy spy(SkinLoader::instance(), SIGNAL(loaded()));
    SkinLoader::instance()->loadSkin(QStringLiteral("Light"));
    QCOMPARE(spy.count(), 1);
    SkinLoader::instance()->loadSkin(QStringLiteral("Light"));
    QCOMPARE(spy.count(), 2);
}

// A GUI application is needed because the expected sizes come from QGuiApplication::font().
QTEST_MAIN(TestSkinLoader)
#include "tst_skinloader.moc"
