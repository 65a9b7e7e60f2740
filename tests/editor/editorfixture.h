/*
 * Writes a complete set of configuration, template and skin files through writeFile(), all with
 * paths relative to the current directory. writeAll() lays down the starting state, while
 * settings() also lets a test rewrite the configuration later with other values.
 */
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

// Files the editor tests run against, written into the current (temporary
// application) directory before any singleton is created: a settings file, a
// small template "Test" and two skins, "One" and "Two", that differ in every
// editor colour.
namespace EditorFixture {

inline bool writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // Opening for writing truncates, so a second call replaces the file. Empty content counts as
    // success, since 0 bytes written equals size 0; style.css relies on that.
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

inline QByteArray settings(bool autoIndent, bool autoInsert, int fontSize = 10,
                           const QByteArray& templateName = "Test")
{
    // The template name goes in unescaped, so it must hold no quotes or backslashes. The
    // parentheses around the conditions are needed because + binds tighter than ?:.
    return "{\n"
           "    \"Skin\": \"One\",\n"
           "    \"Font\": \"DejaVu Sans Mono\",\n"
           "    \"FontSize\": "
        + QByteArray::number(fontSize) + ",\n    \"AutoIndent\": " + (autoIndent ? "true" : "false")
        + ",\n    \"AutoInsert\": " + (autoInsert ? "true" : "false")
        + ",\n    \"DefHighlightTemplate\": \"" + templateName + "\"\n}\n";
}

inline bool writeAll()
{
    bool ok = writeFile(QStringLiteral("configs/config.json"), settings(true, true));
    // Backslashes are escaped for C++ and again for JSON: four in the source leave one in the
    // pattern, giving \bint\b. The order of the completion entries matters, as tests step through
    // them with the Down key; "pri" matches print, Print, printf and private.
    ok = ok
        && writeFile(QStringLiteral("templates/Test.json"),
                     "{\n"
                     "  \"Highlight\": { \"Keyword\": [\"\\\\bint\\\\b\"] },\n"
                     "  \"Multihighlight\": { \"Comment\": [{ \"Start\": \"/\\\\*\", \"End\": \"\\\\*/\" }] },\n"
                     "  \"Completion\": [\"print\", \"Print\", \"printf\", \"private\", \"max_2\","
                     " \"m\xc3\xbc\x68len\", \"return\"]\n"
                     "}\n");
    // The second value becomes the current-line background and the line number colour, which lets
    // a test see that a skin was switched. The other colours are the same in both skins.
    const char* const skins[2][2] = {{"One", "#101010"}, {"Two", "#202020"}};
    for (const auto& skin : skins) {
        const QString dir = QStringLiteral("skins/") + QLatin1String(skin[0]) + QLatin1Char('/');
        const QByteArray tint(skin[1]);
        // The brace entry carries a font size and bold so that a test can check that bracket marks
        // take only its colours. After a failed write, && skips the remaining ones.
        ok = ok && writeFile(dir + QStringLiteral("style.css"), "")
            && writeFile(dir + QStringLiteral("config.json"), "{ \"ICONSPACK\": \"dark\" }")
            && writeFile(dir + QStringLiteral("syntax.json"), "{ \"Keyword\": { \"color\": \"#0000ff\" },"
                                   " \"Comment\": { \"color\": \"#008000\" },"
                                   " \"String\": { \"color\": \"#a00000\" },"
                                   " \"Docstring\": { \"color\": \"#a00000\" } }")
            && writeFile(dir + QStringLiteral("editor.json"),
                         "{\n"
                         "  \"TEXTHIGHLIGHT\": { \"background-color\": \"#ffff00\" },\n"
                         "  \"LINEHIGHLIGHT\": { \"background-color\": \""
                             + tint
                             + "\" },\n"
                               "  \"BRACEHIGHLIGHT\": { \"background-color\": \"#00ff00\", \"font-size\": 30,"
                               " \"bold\": true },\n"
                               "  \"LINENUMBERAREA\": { \"background-color\": \"#e0e0e0\", \"color\": \""
                             + tint + "\" }\n}\n");
    }
    return ok;
}

} // namespace EditorFixture
