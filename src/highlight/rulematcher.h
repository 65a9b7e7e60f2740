#pragma once

#include <QHash>
#include <QPair>
#include <QRegExp>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVector>

#include <limits>

#include "highlight/linecharacters.h"

// A template pattern compiled once, matching exactly as QRegExp does (case
// sensitive, caret at position 0 of the line). Three shortcuts keep large files
// fast without changing any match: a line that lacks a character every match
// needs is not searched at all; a plain word list ("\b(?:if|else)\b") is looked
// up word by word, and the usual function-call rule
// ("\b[A-Za-z_][A-Za-z0-9_]*(?=\s*\()") is scanned by hand, and so is the line
// comment that starts only outside a double-quoted string (its look-ahead checks
// that the quotes after it balance, which the engine does anew for every "//"
// of the line), and a pattern that is plain text (such as "/\*") is looked up
// as text, instead of running the regular-expression engine; and a pattern
// that ends in plain characters and "$" is not run on a line that does not end
// in those characters; and alternatives of single characters that all hold the
// same text (as the block-comment closer "[^/]\*/|./\*/|^\*/" does) are
// matched by hand around each place that text occurs. All give exactly
// QRegExp's matches.
class RuleMatcher
{
public:
    RuleMatcher() = default;
    explicit RuleMatcher(const QString& pattern);

    bool isValid() const { return valid; }
    QString pattern() const { return regExp.pattern(); }
    // Whether matching can take time out of all proportion to the text: the
    // pattern holds a back-reference, or a repeated group one of whose
    // branches starts with a repeated part (nested quantifiers, as in (a*)*
    // or (x+x+)+). A shortcut matches in linear time whatever the pattern.
    bool isHazardous() const { return hazardous; }
    static bool isHazardousPattern(const QString& pattern);
    // False when the line cannot hold a match; true means "search it".
    bool mayMatch(const LineCharacters& line) const;
    // Returns the position of the first match in text at offset or after,
    // or -1. The caller has no use for a match starting at startLimit or
    // later: one may be reported as none, which spares reading the rest of a
    // long line.
    int indexIn(const QString& text, int offset, int startLimit = std::numeric_limits<int>::max());
    int matchedLength() const { return length; }

    enum Shortcut { NoShortcut, WordList, IdentifierCall, QuotedLineComment, Literal, FixedAlternatives };
    // Exposed for tests: which shortcut, if any, replaces the engine.
    Shortcut shortcut() const { return shortcut_; }
    // Exposed for tests: the text a line must end with to be searched, or
    // an empty text.
    QString requiredLineEnd() const { return requiredEnd; }

    // At least one character of the set must occur in the line.
    struct CharacterSet
    {
        quint64 ascii[2] = {0, 0};
        bool other = false; // any character beyond ASCII satisfies the set
    };

private:
    // One character of a fixed alternative: any character, or one of a set.
    struct Atom
    {
        bool any = false;
        quint64 ascii[2] = {0, 0};
        bool negated = false; // characters beyond ASCII match unless listed in others
        QVector<QPair<ushort, ushort>> others; // ranges of characters beyond ASCII
        bool matches(QChar c) const;
    };
    // A branch of single characters, perhaps behind "^" and before "$"; the
    // text every branch holds starts at textAt.
    struct Alternative
    {
        bool atStart = false;
        bool atEnd = false;
        QVector<Atom> atoms;
        int textAt = 0;
    };

    bool detectWordList(const QString& pattern);
    bool detectLiteral(const QString& pattern);
    bool detectFixedAlternatives(const QString& pattern);
    int indexInFixedAlternatives(const QString& text, int offset, int startLimit);
    int indexInWordList(const QString& text, int offset, int startLimit);
    int indexInIdentifierCall(const QString& text, int offset, int startLimit);
    int indexInQuotedLineComment(const QString& text, int offset);

    QRegExp regExp;
    bool valid = false;
    bool hazardous = false;
    int length = -1;
    QVector<CharacterSet> required;
    QStringList wordStore; // owns the texts the views in words point into
    QHash<QStringView, bool> words;
    // Bit n of wordShapes[c] is set when some word starts with ASCII c and has
    // n characters (31 standing for 31 or more): rejects most runs unhashed.
    quint32 wordShapes[128] = {};
    Shortcut shortcut_ = NoShortcut;
    // For QuotedLineComment: the line last searched, and per position whether
    // the text from there on has balanced double quotes, read from outside a
    // string (bit 0) or from inside one (bit 1).
    QString balancedText;
    QVector<quint8> balanced;
    QString literal; // for Literal: the text the pattern stands for; for
                     // FixedAlternatives: the text every branch holds
    QVector<Alternative> alternatives; // for FixedAlternatives
    int furthestTextAt = 0; // for FixedAlternatives: the largest textAt
    // The text a line must end with to hold a match, when the pattern ends
    // in plain characters and "$"; else empty.
    QString requiredEnd;
};
