/*
 * Maps a file's absolute path to the highlight template picked for it by hand, and falls back on
 * the template loader's own match when nothing was picked. The choices are read once, when the
 * singleton is built, then live in a hash that setChoice changes and save writes back whole.
 * Lookups and changes both go through key, so different spellings of one path meet in one entry.
 */
#include "highlight/templatechooser.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include "ground/appfolders.h"
#include "ground/atomicwrite.h"
#include "ground/regularfile.h"
#include "highlight/highlighttemplateloader.h"

namespace {
QString choicesFile()
{
    return AppFolders::current().filePath(AppFolders::Highlighters);
}
} // namespace

TemplateChooser* TemplateChooser::instance()
{
    static TemplateChooser* chooser = new TemplateChooser;
    return chooser;
}

TemplateChooser::TemplateChooser()
    : templateLoader(HighlightTemplateLoader::instance())
{
    QByteArray content;
    if (!readRegularFile(choicesFile(), content))
        return;
    // Content that is not a JSON object yields an empty object: a damaged file means no choices,
    // not a failure.
    const QJsonObject object = QJsonDocument::fromJson(content).object();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (it.value().isString())
            choices.insert(it.key(), it.value().toString());
    }
}

// "a/../b.c" and "b.c" give the same key. Links are not resolved, so a link and its target have
// separate choices.
QString TemplateChooser::key(const QString& path)
{
    return path.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString TemplateChooser::templateFor(const QString& path, const QString& firstLine) const
{
    if (hasChoice(path))
        return choice(path);
    return templateLoader->templateForFile(path, firstLine);
}

bool TemplateChooser::hasChoice(const QString& path) const
{
    return !path.isEmpty() && choices.contains(key(path));
}

QString TemplateChooser::choice(const QString& path) const
{
    if (!hasChoice(path))
        return QString();
    // The empty choice ("None") is an empty, not a null, string.
    QString name = choices.value(key(path));
    if (name.isNull())
        name = QLatin1String("");
    return name;
}

void TemplateChooser::setChoice(const QString& path, const QString& name)
{
    if (path.isEmpty())
        return;
    const QString file = key(path);
    // A missing entry's null value equals an empty name, so without contains() a first choice of
    // "None" would be lost here.
    if (choices.contains(file) && choices.value(file) == name)
        return;
    choices.insert(file, name);
    save();
}

void TemplateChooser::save() const
{
    // Choices for files that are gone are dropped, so the file does not grow
    // with every file ever coloured by hand.
    QJsonObject object;
    for (auto it = choices.constBegin(); it != choices.constEnd(); ++it) {
        if (QFileInfo::exists(it.key()))
            object.insert(it.key(), it.value());
    }
    writeFileAtomically(choicesFile(), QJsonDocument(object).toJson(QJsonDocument::Indented));
}
