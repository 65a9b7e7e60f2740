#pragma once

#include <QColor>
#include <QHash>
#include <QString>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <QVector>

#include "highlight/rulematcher.h"

class HighlightTemplateLoader;
class QTextBlock;
class SkinLoader;

// Colours a document line by line from one highlight template's rules with the
// current skin's text colours. Owned by a code editor, which moves it between
// documents; follows SkinLoader::loaded() to recolour everything.
class SyntaxHighlighter : public QSyntaxHighlighter
{
    Q_OBJECT

public:
    // The text property of the formats this highlighter sets that holds the
    // name of the style they colour.
    enum { StyleProperty = QTextFormat::UserProperty + 1 };

    explicit SyntaxHighlighter(QTextDocument* document = nullptr);

    void setTemplate(const QString& name);
    // Returns the style that colours the character at column of block, or an
    // empty text where no style does.
    static QString styleAt(const QTextBlock& block, int column);

protected:
    void highlightBlock(const QString& text) override;

protected slots:
    void on_skinLoader_loaded();

private:
    struct SingleRule
    {
        RuleMatcher pattern;
        QString style;
        bool isComment = false;
        bool isNumber = false;
        bool isFunction = false;
        bool skipped = false; // the skin colours the style opaque black
        QTextCharFormat format;
    };

    struct MultiRule
    {
        RuleMatcher start;
        RuleMatcher end;
        QString style;
        QVector<int> sameStyleRules; // single-line rules of the same style
        QTextCharFormat format;
    };

    struct Range
    {
        int first;
        int last;
        int rule;
    };

    // A template's rules compiled once, with the current skin's colours.
    struct CompiledTemplate
    {
        QVector<SingleRule> singleRules;
        QVector<MultiRule> multiRules;
        bool colorsResolved = false;
    };

    CompiledTemplate compileTemplate(const QString& name) const;
    void resolveColors(CompiledTemplate* compiled);
    void singleLinePass(const QString& text);
    void multiLinePass(const QString& text);
    bool insideSingleLineConstruct(const MultiRule& rule, const QString& text, int prefixLength);

    HighlightTemplateLoader* templateLoader;
    SkinLoader* skinLoader;
    QString templateName;

    // Compiled templates by name, kept for the highlighter's life (templates
    // never change during a run), so moving between documents with different
    // templates compiles nothing again. current belongs to currentName.
    QHash<QString, CompiledTemplate> compiledTemplates;
    CompiledTemplate* current = nullptr;
    QString currentName;
    QVector<Range> taken; // working list of one line, kept to reuse its memory
    LineCharacters lineCharacters; // of the line being coloured
    QVector<signed char> anyMatch; // per single-line rule on the current line: -1 unknown, 0 no, 1 yes
};
