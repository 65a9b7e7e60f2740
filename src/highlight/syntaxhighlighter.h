#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QSyntaxHighlighter>
#include <QTextBlock>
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

    // Colouring on demand, for a view that shows a part of a large document,
    // in place of setDocument(): the document's lines are not coloured all at
    // once but each when colourBlocks() asks for it, which a view does for the
    // lines it is about to show. Every line's end state is worked out at once
    // (without colours). An edit works out the states of the lines it changes
    // and of the lines after them whose state changed, as with setDocument(),
    // and recolours the first few hundred of them; the rest are coloured when
    // next asked for. Calling it again
    // (also for the same document, after a template change) makes every line
    // be coloured again when it is next asked for.
    void colourOnDemand(QTextDocument* document);
    QTextDocument* onDemandDocument() const { return demandDocument; }
    // Colours the lines from first to last (inclusive) of the document shown
    // on demand that have not been coloured since the last colourOnDemand()
    // or skin change.
    void colourBlocks(QTextBlock first, const QTextBlock& last);
    // Works out every line's end state from text that is about to replace
    // the whole text of the document shown on demand, so that the change
    // that puts it in takes the states from here instead of reading the
    // lines back from the document. Used by the next change of that
    // document only, and only when it has as many lines as text; a change
    // that does not take them drops them. Returns the number of lines of
    // text, or 0 when nothing was prepared (another document, no template).
    int prepareStates(const QTextDocument* document, QStringView text);

protected:
    void highlightBlock(const QString& text) override;

protected slots:
    void on_skinLoader_loaded();

private slots:
    void on_demandDocument_contentsChange(int from, int charsRemoved, int charsAdded);

private:
    struct SingleRule
    {
        RuleMatcher pattern;
        QString style;
        bool isComment = false;
        bool isNumber = false;
        bool isFunction = false;
        bool skipped = false; // the skin colours the style opaque black
        bool budgetNoted = false; // a line took it over its time, logged
        bool hazardNoted = false; // a line was too long for it, logged
        QTextCharFormat format;
    };

    struct MultiRule
    {
        RuleMatcher start;
        RuleMatcher end;
        QString style;
        QVector<int> sameStyleRules; // single-line rules of the same style
        QTextCharFormat format;
        bool budgetNoted = false;
        bool hazardNoted = false;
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
    void useTemplate();
    int colourText(const QString& text, int previousState);
    void paint(int start, int count, const QTextCharFormat& format);
    bool colourBlock(const QTextBlock& block);
    void singleLinePass(const QString& text);
    bool overBudget(qint64 ruleStart, const RuleMatcher& pattern, bool& noted);
    bool withinReach(const RuleMatcher& pattern, bool& noted, int length);
    int multiLinePass(const QString& text, int previousState, bool colour);
    bool insideSingleLineConstruct(const MultiRule& rule, const QString& text, int prefixLength);
    void computeStates();
    bool takePreparedStates();
    int lineEndState(QStringView line, int previousState);
    int scannedLineEndState(QStringView line, int previousState);
    bool isColoured(const QTextBlock& block) const;

    HighlightTemplateLoader* templateLoader;
    SkinLoader* skinLoader;
    QString templateName;

    // Compiled templates by name, kept for the highlighter's life (templates
    // never change during a run), so moving between documents with different
    // templates compiles nothing again. current belongs to currentName.
    QHash<QString, CompiledTemplate> compiledTemplates;
    CompiledTemplate* current = nullptr;
    QString currentName;
    QVector<int> owners; // of the line being coloured: per character, the rule of its first taken range or -1
    QElapsedTimer lineClock; // started for each line
    LineCharacters lineCharacters; // of the line being coloured
    QVector<signed char> anyMatch; // per single-line rule on the current line: -1 unknown, 0 no, 1 yes

    QPointer<QTextDocument> demandDocument; // coloured on demand, or null
    quint32 generation = 1; // lines coloured in an older one are coloured again
    bool collecting = false; // paint() fills demandLine
    QVector<int> demandLine; // per character of the line: index into demandFormats
    QVector<QTextCharFormat> demandFormats; // 0: no format
    // Line states made by prepareStates() for the next change of
    // preparedFor, under preparedTemplate.
    QVector<int> preparedStates;
    const QTextDocument* preparedFor = nullptr;
    QString preparedTemplate;
};
