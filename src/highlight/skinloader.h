#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTextCharFormat>

// Lists the skins in the skin folders (the user's own first, then skins/
// beside the program) and reads one at a time: style sheet, icon pack,
// syntax and editor formats. A process-wide singleton that applies nothing
// itself; views re-read what they need when loaded() is emitted.
class SkinLoader : public QObject
{
    Q_OBJECT

public:
    static SkinLoader* instance();

    QStringList skinNames() const;
    void loadSkin(const QString& name);
    QString styleSheet() const;
    QString iconPack() const;
    QTextCharFormat syntaxFormat(const QString& name) const;
    QTextCharFormat editorFormat(const QString& name) const;

signals:
    void loaded();

private:
    SkinLoader();

    static QHash<QString, QTextCharFormat> readFormats(const QString& path);
    QString skinPath(const QString& name, const char* file) const;

    QStringList names;
    QHash<QString, QString> folders; // skin name -> the folder holding its folder
    QString fallbackFolder;
    QString styleSheet_;
    QString iconPack_;
    QHash<QString, QTextCharFormat> syntaxFormats;
    QHash<QString, QTextCharFormat> editorFormats;
};
