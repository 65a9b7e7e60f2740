#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegExp>
#include <QSet>
#include <QtTest>

#include "app/resourceinit.h"
#include "highlight/highlighttemplateloader.h"
#include "highlight/skinloader.h"
#include "testappdir.h"

// The templates and skins shipped in data/: every pattern is a valid regular
// expression, every style a template uses is coloured by every skin, and every
// skin is complete.
class TestShippedData : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void templatesShipped();
    void patternsValid();
    void stylesCoveredBySkins_data();
    void stylesCoveredBySkins();
    void skinsComplete_data();
    void skinsComplete();

private:
    TestAppDir* appDir = nullptr;
};

void TestShippedData::initTestCase()
{
    appDir = new TestAppDir;
    QVERIFY(TestAppDir::copyTree(QStringLiteral(QUORVANE_SOURCE_DIR "/data/templates"), QStringLiteral("templates")));
    QVERIFY(TestAppDir::copyTree(QStringLiteral(QUORVANE_SOURCE_DIR "/data/skins"), QStringLiteral("skins")));
}

void TestShippedData::templatesShipped()
{
    const QStringList names = HighlightTemplateLoader::instance()->templateNames();
    for (const char* name : {"C", "C++", "JSON", "Lua", "Pawn", "Python", "Shell"}) {
        QVERIFY2(names.contains(QLatin1String(name)), name);
        QVERIFY2(!HighlightTemplateLoader::instance()->highlightRules(QLatin1String(name)).isEmpty(), name);
        QVERIFY2(!HighlightTemplateLoader::instance()->completions(QLatin1String(name)).isEmpty(), name);
    }
    QCOMPARE(SkinLoader::instance()->skinNames(), QStringList({QStringLiteral("Dark"), QStringLiteral("Light")}));
}

void TestShippedData::patternsValid()
{
    HighlightTemplateLoader* loader = HighlightTemplateLoader::instance();
    for (const QString& name : loader->templateNames()) {
        QStringList patterns;
        for (const HighlightRule& rule : loader->highlightRules(name))
            patterns << rule.pattern;
        for (const MultiHighlightRule& rule : loader->multiHighlightRules(name))
            patterns << rule.start << rule.end;
        for (const QString& pattern : qAsConst(patterns)) {
            const QRegExp regExp(pattern, Qt::CaseSensitive, QRegExp::RegExp);
            QVERIFY2(regExp.isValid(), qPrintable(name + QStringLiteral(": ") + pattern + QStringLiteral(": ")
                                                  + regExp.errorString()));
            // An empty pattern colours nothing and is a slip in the file.
            QVERIFY2(!pattern.isEmpty(), qPrintable(name));
        }
    }
}

void TestShippedData::stylesCoveredBySkins_data()
{
    QTest::addColumn<QString>("skin");
    for (const QString& skin : SkinLoader::instance()->skinNames())
        QTest::newRow(qPrintable(skin)) << skin;
}

void TestShippedData::stylesCoveredBySkins()
{
    QFETCH(QString, skin);
    SkinLoader::instance()->loadSkin(skin);
    HighlightTemplateLoader* loader = HighlightTemplateLoader::instance();
    for (const QString& name : loader->templateNames()) {
        QSet<QString> styles;
        for (const HighlightRule& rule : loader->highlightRules(name))
            styles << rule.style;
        for (const MultiHighlightRule& rule : loader->multiHighlightRules(name))
            styles << rule.style;
        for (const QString& style : qAsConst(styles)) {
            const QTextCharFormat format = SkinLoader::instance()->syntaxFormat(style);
            QVERIFY2(format.hasProperty(QTextFormat::ForegroundBrush),
                     qPrintable(skin + QStringLiteral(" lacks ") + style + QStringLiteral(" of ") + name));
            // Opaque black would make the highlighter skip the style.
            QVERIFY2(format.foreground().color().rgba() != qRgba(0, 0, 0, 255), qPrintable(style));
        }
    }
}

void TestShippedData::skinsComplete_data()
{
    stylesCoveredBySkins_data();
}

void TestShippedData::skinsComplete()
{
    QFETCH(QString, skin);
    SkinLoader* loader = SkinLoader::instance();
    loader->loadSkin(skin);
    QVERIFY(loader->styleSheet().size() > 1000);
    QCOMPARE(loader->iconPack(), skin.toLower());
    initResources();
    QVERIFY(QFile::exists(QStringLiteral(":/icons/") + loader->iconPack() + QStringLiteral("/save.png")));
    for (const char* element : {"TEXTHIGHLIGHT", "LINEHIGHLIGHT", "BRACEHIGHLIGHT", "LINENUMBERAREA",
                                "ISSUE_WARNING", "ISSUE_ERROR", "ISSUE_FATAL_ERROR"}) {
        const QTextCharFormat format = loader->editorFormat(QLatin1String(element));
        QVERIFY2(format.hasProperty(QTextFormat::BackgroundBrush), element);
        // The current line and the other occurrences keep the syntax colours
        // of their text; every other element gives its own text colour.
        const bool overText = qstrcmp(element, "TEXTHIGHLIGHT") == 0 || qstrcmp(element, "LINEHIGHLIGHT") == 0;
        QVERIFY2(format.hasProperty(QTextFormat::ForegroundBrush) != overText, element);
    }
    // Every file of the skin parses as a JSON object (a slip would silently
    // give empty formats).
    for (const char* file : {"config.json", "syntax.json", "editor.json"}) {
        QFile json(QStringLiteral("skins/") + skin + QLatin1Char('/') + QLatin1String(file));
        QVERIFY(json.open(QIODevice::ReadOnly));
        QJsonParseError error{};
        QVERIFY2(QJsonDocument::fromJson(json.readAll(), &error).isObject(), file);
    }
}

QTEST_MAIN(TestShippedData)
#include "tst_shippeddata.moc"
