#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include "highlight/highlighttemplate.h"

// Reads every template in the template folders (the user's own first, then
// templates/ beside the program) once, on the first instance() call, and
// keeps them for the whole run. A process-wide singleton without signals; the
// lists it hands out are implicitly shared, so asking per line is cheap.
class HighlightTemplateLoader
{
public:
    static HighlightTemplateLoader* instance();

    QStringList templateNames() const;
    QList<HighlightRule> highlightRules(const QString& name) const;
    QList<MultiHighlightRule> multiHighlightRules(const QString& name) const;
    QList<CompletionEntry> completions(const QString& name) const;
    QStringList blockStarts(const QString& name) const;
    // Returns the first template that claims the file: by its whole name, then
    // by its extension (same case first, then any case), then by the first line
    // of its text. A null string when no template claims it.
    QString templateForFile(const QString& path, const QString& firstLine) const;

private:
    HighlightTemplateLoader();
    HighlightTemplateLoader(const HighlightTemplateLoader&) = delete;
    HighlightTemplateLoader& operator=(const HighlightTemplateLoader&) = delete;

    void discover();
    static HighlightTemplate readTemplate(const QString& path);
    static void flagHazardousPatterns(const QString& name, const HighlightTemplate& highlightTemplate);

    QStringList names;
    QHash<QString, QString> folders; // template name -> the folder it is read from
    QHash<QString, HighlightTemplate> templates;
};
