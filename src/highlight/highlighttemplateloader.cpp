/*
 * Turns the JSON files of the template folders into rule lists in memory and picks a template for
 * a given file. The constructor does the disk work in two passes: discover() settles the names and
 * the folder that serves each, then readTemplate() parses each file and flagHazardousPatterns()
 * logs its costly patterns. After that the public methods only look things up. The order of names
 * matters, because templateForFile() returns the first match in it.
 */
#include "highlight/highlighttemplateloader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegExp>

#include <algorithm>

#include "ground/appfolders.h"
#include "ground/eventlog.h"
#include "ground/regularfile.h"
#include "highlight/rulematcher.h"

namespace {

// Member names in ascending order of their character codes: the order in
// which a template's rules are applied, whatever the order in the file.
QStringList sortedKeys(const QJsonObject& object)
{
    QStringList keys = object.keys();
    // Compares character codes, not locale order: "String" (S is 83) comes before "comment" (c is
    // 99).
    std::sort(keys.begin(), keys.end(),
              [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseSensitive) < 0; });
    return keys;
}

// The strings of a JSON array; other elements are left out.
QStringList stringList(const QJsonValue& value)
{
    QStringList list;
    for (const QJsonValue& element : value.toArray()) {
        // Empty strings are dropped as well. A value that is missing or no array gives an empty
        // list.
        if (element.isString() && !element.toString().isEmpty())
            list.append(element.toString());
    }
    return list;
}

} // namespace

HighlightTemplateLoader* HighlightTemplateLoader::instance()
{
    static HighlightTemplateLoader* loader = new HighlightTemplateLoader;
    return loader;
}

HighlightTemplateLoader::HighlightTemplateLoader()
{
    // Must come first, as the loop below relies on the names and folders it fills in.
    discover();
    for (const QString& name : qAsConst(names)) {
        if (!templates.contains(name)) {
            const QString path = folders.value(name) + QLatin1Char('/') + name + QStringLiteral(".json");
            // A file that cannot be read still gets an entry, an empty template, so its name stays
            // listed and lookups return empty lists.
            templates.insert(name, readTemplate(path));
            flagHazardousPatterns(name, templates.value(name));
        }
    }
}

// Names in the log every pattern whose matching can take time out of all
// proportion to a line; the highlighter applies such a pattern to short
// lines only.
void HighlightTemplateLoader::flagHazardousPatterns(const QString& name, const HighlightTemplate& highlightTemplate)
{
    QStringList patterns;
    for (const HighlightRule& rule : highlightTemplate.highlightRules)
        patterns << rule.pattern;
    // Both ends of a span are regular expressions of their own, so either can be the slow one.
    for (const MultiHighlightRule& rule : highlightTemplate.multiHighlightRules)
        patterns << rule.start << rule.end;
    for (const QString& pattern : qAsConst(patterns)) {
        if (RuleMatcher::isHazardousPattern(pattern))
            writeLog(QStringLiteral("Highlight template \"%1\": pattern \"%2\" has a back-reference or nested "
                                    "quantifiers and may be slow on long lines.")
                         .arg(name, pattern));
    }
}

void HighlightTemplateLoader::discover()
{
    // A template of the user's own takes the place of one of the same name
    // beside the program.
    const QStringList searched = AppFolders::current().templateFolders();
    // The order of the folders decides which one wins: the first to supply a name keeps it, and a
    // later file of that name is passed over.
    for (const QString& folder : searched) {
        const QDir dir(folder);
        if (!dir.exists())
            continue;
        const QStringList files = dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
        for (const QString& file : files) {
            // Only the last dot separates the extension, so "a.b.json" names the template "a.b".
            // The comparison with "json" is case-sensitive, so "a.JSON" is skipped.
            const int dot = file.lastIndexOf(QLatin1Char('.'));
            const QString extension = dot < 0 ? file : file.mid(dot + 1);
            if (extension != QLatin1String("json"))
                continue;
            const QString name = dot < 0 ? file : file.left(dot);
            // "json" and "json.json" both name the template json; list it once.
            if (!names.contains(name)) {
                names.append(name);
                folders.insert(name, folder);
            }
        }
    }
    // Each folder's files arrive sorted, but two folders give two sorted runs: "rust" from the
    // first and "cpp" from the second must become "cpp", "rust". The sort is stable, so names that
    // differ only in case keep the order of their folders.
    if (searched.size() > 1)
        std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
            return QString::compare(a, b, Qt::CaseInsensitive) < 0;
        });
}

HighlightTemplate HighlightTemplateLoader::readTemplate(const QString& path)
{
    HighlightTemplate result;
    // Only a regular file is read: a FIFO in its place would block the start.
    QByteArray content;
    // Also fails for a file above readRegularFile()'s default limit of 64 MiB; the caller then
    // gets an empty template.
    if (!readRegularFile(path, content))
        return result;
    // Malformed JSON, or a root that is no object, gives an empty object here, so every list below
    // stays empty without an error being reported.
    const QJsonObject root = QJsonDocument::fromJson(content).object();

    result.extensions = stringList(root.value(QStringLiteral("Extensions")));
    result.fileNames = stringList(root.value(QStringLiteral("Names")));
    result.firstLinePattern = root.value(QStringLiteral("FirstLine")).toString();

    const QJsonObject highlight = root.value(QStringLiteral("Highlight")).toObject();
    // Walking the styles in sorted order keeps the rules of one style together; within a style,
    // the array's own order is kept.
    for (const QString& style : sortedKeys(highlight)) {
        const QJsonArray patterns = highlight.value(style).toArray();
        for (const QJsonValue& pattern : patterns)
            result.highlightRules.append(HighlightRule{pattern.toString(), style});
    }

    const QJsonObject multi = root.value(QStringLiteral("Multihighlight")).toObject();
    for (const QString& style : sortedKeys(multi)) {
        const QJsonArray spans = multi.value(style).toArray();
        for (const QJsonValue& span : spans) {
            const QJsonObject object = span.toObject();
            result.multiHighlightRules.append(MultiHighlightRule{object.value(QStringLiteral("Start")).toString(),
                                                                 object.value(QStringLiteral("End")).toString(),
                                                                 style});
        }
    }

    const QJsonArray words = root.value(QStringLiteral("Completion")).toArray();
    for (const QJsonValue& word : words)
        result.completions.append(CompletionEntry{word.toString(), QString()});

    const QJsonArray blockStarts = root.value(QStringLiteral("BlockStart")).toArray();
    for (const QJsonValue& pattern : blockStarts) {
        // An empty pattern would match every line.
        if (!pattern.toString().isEmpty())
            result.blockStarts.append(pattern.toString());
    }
    return result;
}

QStringList HighlightTemplateLoader::templateNames() const
{
    return names;
}

QList<HighlightRule> HighlightTemplateLoader::highlightRules(const QString& name) const
{
    const auto found = templates.constFind(name);
    // The decltype names the list's type without evaluating found, so the end iterator is not
    // dereferenced. An unknown name therefore gives an empty list.
    return found == templates.constEnd() ? decltype(found->highlightRules)() : found->highlightRules;
}

QList<MultiHighlightRule> HighlightTemplateLoader::multiHighlightRules(const QString& name) const
{
    const auto found = templates.constFind(name);
    return found == templates.constEnd() ? decltype(found->multiHighlightRules)() : found->multiHighlightRules;
}

QList<CompletionEntry> HighlightTemplateLoader::completions(const QString& name) const
{
    const auto found = templates.constFind(name);
    return found == templates.constEnd() ? decltype(found->completions)() : found->completions;
}

QStringList HighlightTemplateLoader::blockStarts(const QString& name) const
{
    const auto found = templates.constFind(name);
    return found == templates.constEnd() ? QStringList() : found->blockStarts;
}

QString HighlightTemplateLoader::templateForFile(const QString& path, const QString& firstLine) const
{
    const QString fileName = QFileInfo(path).fileName();
    // A path without a file name, such as one ending in a slash, is claimed by no template, even
    // if its first line would match one.
    if (fileName.isEmpty())
        return QString();
    for (const QString& name : names) {
        // Whole names are compared with case, unlike extensions, which get a second try without
        // it.
        if (templates.value(name).fileNames.contains(fileName))
            return name;
    }
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    // "notes." has nothing after its dot and skips this step, while ".profile" counts as having
    // the extension "profile".
    if (dot >= 0 && dot + 1 < fileName.size()) {
        const QString extension = fileName.mid(dot + 1);
        // Case is the outer loop so that an exact match in any template beats a loose one in an
        // earlier template: with "c" listed by the first and "C" by the second, "x.C" goes to the
        // second.
        for (Qt::CaseSensitivity sensitivity : { Qt::CaseSensitive, Qt::CaseInsensitive }) {
            for (const QString& name : names) {
                if (templates.value(name).extensions.contains(extension, sensitivity))
                    return name;
            }
        }
    }
    if (firstLine.isEmpty())
        return QString();
    // A first line marks its kind at its start; a minified file's one huge
    // line is not searched through.
    const QString start = firstLine.left(1024);
    for (const QString& name : names) {
        const QString pattern = templates.value(name).firstLinePattern;
        if (pattern.isEmpty())
            continue;
        const QRegExp expression(pattern, Qt::CaseSensitive, QRegExp::RegExp);
        // An invalid pattern is passed over, leaving later templates their chance. The search
        // accepts a match anywhere in start, so a pattern meant for the very beginning needs its
        // own "^".
        if (expression.isValid() && expression.indexIn(start) >= 0)
            return name;
    }
    return QString();
}
