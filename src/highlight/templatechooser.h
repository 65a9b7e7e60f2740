#pragma once

#include <QHash>
#include <QString>

class HighlightTemplateLoader;

// Chooses the highlight template of a file opened outside a project: the
// template the user last picked for that file (kept in
// configs/highlighters.json), else the template that claims the file by name,
// extension or first line. A process-wide singleton that reads its file on
// first use.
class TemplateChooser {
public:
    static TemplateChooser* instance();

    // Returns the template for the file, or a null string when nothing chooses
    // one (the document then follows the default template setting). An empty
    // string is a choice too: no highlighting.
    QString templateFor(const QString& path, const QString& firstLine) const;
    bool hasChoice(const QString& path) const;
    QString choice(const QString& path) const;
    // Remembers the user's choice for the file and writes the file of choices.
    void setChoice(const QString& path, const QString& name);

private:
    TemplateChooser();
    TemplateChooser(const TemplateChooser&) = delete;
    TemplateChooser& operator=(const TemplateChooser&) = delete;

    static QString key(const QString& path);
    void save() const;

    HighlightTemplateLoader* templateLoader;
    QHash<QString, QString> choices; // absolute file path -> template name
};
