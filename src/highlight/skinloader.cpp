#include "highlight/skinloader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

#include "ground/appfolders.h"
#include "ground/regularfile.h"

namespace {

// Point sizes above this are ignored like invalid ones: a skin asking for a
// giant font would make every text layout allocate glyphs of that size.
const int maxFontSize = 1000;

// Only the long form #RRGGBB counts; #RGB, colour words and alpha forms do not.
bool readColor(const QJsonValue& value, QColor* color)
{
    if (!value.isString())
        return false;
    const QString text = value.toString();
    if (text.size() != 7 || text.at(0) != QLatin1Char('#'))
        return false;
    for (int i = 1; i < 7; ++i) {
        const QChar c = text.at(i);
        const bool hex = (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                         || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
                         || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
        if (!hex)
            return false;
    }
    *color = QColor(text);
    return color->isValid();
}

QTextCharFormat readFormat(const QJsonObject& entry)
{
    QTextCharFormat format;
    QColor color;
    if (readColor(entry.value(QStringLiteral("background-color")), &color))
        format.setBackground(QBrush(color, Qt::SolidPattern));
    if (readColor(entry.value(QStringLiteral("color")), &color))
        format.setForeground(QBrush(color, Qt::SolidPattern));

    QFont font = QGuiApplication::font();
    font.setFamily(entry.value(QStringLiteral("font-family")).toString());
    const QJsonValue size = entry.value(QStringLiteral("font-size"));
    if (size.isDouble()) {
        const double points = size.toDouble();
        if (points > 0 && points <= maxFontSize && std::floor(points) == points)
            font.setPointSize(static_cast<int>(points));
    }
    format.setFont(font);
    format.setFontItalic(entry.value(QStringLiteral("italic")).toBool(false));
    format.setFontWeight(entry.value(QStringLiteral("bold")).toBool(false) ? QFont::Bold : QFont::Normal);
    return format;
}

// Reads a text file as UTF-8 up to its first NUL byte.
bool readText(const QString& path, QString* text)
{
    // Only a regular file is read: a FIFO in its place would block.
    QByteArray data;
    if (!readRegularFile(path, data))
        return false;
    const int nul = data.indexOf('\0');
    if (nul >= 0)
        data.truncate(nul);
    *text = QString::fromUtf8(data);
    return true;
}

} // namespace

SkinLoader* SkinLoader::instance()
{
    static SkinLoader* loader = new SkinLoader;
    return loader;
}

SkinLoader::SkinLoader()
{
    // A skin of the user's own takes the place of one of the same name beside
    // the program. Its style sheet can name its images skins:<name>/<file>,
    // which is looked up in the same folders.
    const QStringList searched = AppFolders::current().skinFolders();
    QDir::setSearchPaths(QStringLiteral("skins"), searched);
    for (const QString& folder : searched) {
        const QDir dir(folder);
        const QStringList entries = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                                                  QDir::Name | QDir::IgnoreCase);
        for (const QString& entry : entries) {
            if (!names.contains(entry) && QFileInfo(dir.filePath(entry) + QStringLiteral("/style.css")).isFile()) {
                names.append(entry);
                folders.insert(entry, folder);
            }
        }
    }
    if (searched.size() > 1)
        std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
            return QString::compare(a, b, Qt::CaseInsensitive) < 0;
        });
    // A skin not found is looked for beside the program, where it reads as empty.
    fallbackFolder = searched.last();
}

QString SkinLoader::skinPath(const QString& name, const char* file) const
{
    return folders.value(name, fallbackFolder) + QLatin1Char('/') + name + QLatin1Char('/') + QLatin1String(file);
}

QStringList SkinLoader::skinNames() const
{
    return names;
}

void SkinLoader::loadSkin(const QString& name)
{
    QByteArray config;
    if (readRegularFile(skinPath(name, "config.json"), config)) {
        const QJsonObject object = QJsonDocument::fromJson(config).object();
        iconPack_ = object.value(QStringLiteral("ICONSPACK")).toString();
    }

    QString sheet;
    if (readText(skinPath(name, "style.css"), &sheet))
        styleSheet_ = sheet;

    syntaxFormats = readFormats(skinPath(name, "syntax.json"));
    editorFormats = readFormats(skinPath(name, "editor.json"));
    emit loaded();
}

QHash<QString, QTextCharFormat> SkinLoader::readFormats(const QString& path)
{
    QHash<QString, QTextCharFormat> formats;
    QByteArray content;
    if (!readRegularFile(path, content))
        return formats;
    const QJsonObject object = QJsonDocument::fromJson(content).object();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it)
        formats.insert(it.key(), readFormat(it.value().toObject()));
    return formats;
}

QString SkinLoader::styleSheet() const
{
    return styleSheet_;
}

QString SkinLoader::iconPack() const
{
    return iconPack_;
}

QTextCharFormat SkinLoader::syntaxFormat(const QString& name) const
{
    return syntaxFormats.value(name);
}

QTextCharFormat SkinLoader::editorFormat(const QString& name) const
{
    return editorFormats.value(name);
}
