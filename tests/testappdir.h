#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QString>

// A fresh temporary directory made the current directory, standing in for the
// program's own directory. Create it before any singleton is touched.
class TestAppDir
{
public:
    explicit TestAppDir(bool withConfigs = true)
    {
        QDir::setCurrent(dir.path());
        if (withConfigs)
            QDir().mkdir(QStringLiteral("configs"));
    }

    QString path() const { return dir.path(); }

    // Copies a folder of the source tree (for example "data/templates") to
    // target inside this directory, recursively.
    static bool copyTree(const QString& from, const QString& to)
    {
        QDir source(from);
        if (!source.exists() || !QDir().mkpath(to))
            return false;
        for (const QString& entry : source.entryList(QDir::Files | QDir::Hidden))
            QFile::copy(from + QLatin1Char('/') + entry, to + QLatin1Char('/') + entry);
        for (const QString& entry : source.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            copyTree(from + QLatin1Char('/') + entry, to + QLatin1Char('/') + entry);
        return true;
    }

private:
    QTemporaryDir dir;
};
