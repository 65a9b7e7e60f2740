#include "ground/settingloader.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include "ground/appfolders.h"
#include "ground/eventlog.h"
#include "ground/regularfile.h"
#include "ground/resourceinit.h"

SettingLoader* SettingLoader::instance()
{
    static SettingLoader* loader = new SettingLoader;
    return loader;
}

SettingLoader::SettingLoader()
{
    initResources();
    writeLog(QStringLiteral("Setting loader initialized."));
    load();
}

void SettingLoader::load()
{
    const QString settingsFile = AppFolders::current().filePath(AppFolders::Settings);
    const QString path = QFileInfo(settingsFile).absoluteFilePath();
    writeLog(path);

    // A dangling symbolic link counts as missing too; the copy then fails.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) {
        // The copy of a resource is read-only; the options dialog must be able
        // to rewrite it. A missing settings folder makes the copy fail.
        if (QFile::copy(QStringLiteral("://config.json"), settingsFile))
            QFile::setPermissions(
                settingsFile, QFile::permissions(settingsFile) | QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    // Something other than a regular file there (a FIFO would block the start)
    // is not read.
    QByteArray content;
    if (!readRegularFile(path, content))
        return;
    if (content.isEmpty())
        return;

    const QJsonObject object = QJsonDocument::fromJson(content).object();
    if (object.isEmpty())
        return;

    const int fontSize = object.value(QStringLiteral("FontSize")).toInt(0);
    QFont font;
    font.setFamily(object.value(QStringLiteral("Font")).toString());
    if (fontSize > 0)
        font.setPointSize(fontSize);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    font_ = font;
    skin_ = object.value(QStringLiteral("Skin")).toString();
    autoInsert_ = object.value(QStringLiteral("AutoInsert")).toBool(false);
    autoIndent_ = object.value(QStringLiteral("AutoIndent")).toBool(false);
    defHighlightTemplate_ = object.value(QStringLiteral("DefHighlightTemplate")).toString();
    windowWidth_ = object.value(QStringLiteral("WindowWidth")).toInt(0);
    windowHeight_ = object.value(QStringLiteral("WindowHeight")).toInt(0);
    windowIsMaximized_ = object.value(QStringLiteral("WindowIsMaximized")).toBool(false);

    emit loaded();
}
