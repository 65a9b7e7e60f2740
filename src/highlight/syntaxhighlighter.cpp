#include "highlight/syntaxhighlighter.h"

#include <utility>

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include "ground/eventlog.h"
#include "ground/linebreak.h"
#include "highlight/highlighttemplateloader.h"
#include "highlight/skinloader.h"

namespace {

const QString commentStyle = QStringLiteral("Comment");
const QString numberStyle = QStringLiteral("Number");
const QString functionStyle = QStringLiteral("Function");

// How long one rule may search one line, and how long all rules together may
// take over it, before the rest of the line is left plain.
const qint64 ruleBudgetNs = 60 * 1000 * 1000;
const qint64 lineBudgetNs = 400 * 1000 * 1000;
// Patterns that can take time out of proportion to the line run only on lines
// up to this length.
const int hazardousLineLength = 500;
// Lines an edit colours at once; the rest of the lines it changes are
// coloured when they are shown.
const int colourNowLines = 256;
// Characters of text copied at a time when every line's state is worked out.
const int stretchCharacters = 16384;

// Marks a line as coloured in one generation of on-demand colouring.
class ColouredLine : public QTextBlockUserData
{
public:
    quint32 generation = 0;
};

// The format of a style: its colour, and its name for styleAt().
QTextCharFormat colorFormat(const QColor& color, const QString& style)
{
    QTextCharFormat format;
    format.setForeground(color);
    format.setProperty(SyntaxHighlighter::StyleProperty, style);
    return format;
}

} // namespace

SyntaxHighlighter::SyntaxHighlighter(QTextDocument* document)
    : QSyntaxHighlighter(document)
    , templateLoader(HighlightTemplateLoader::instance())
    , skinLoader(SkinLoader::instance())
{
    connect(skinLoader, SIGNAL(loaded()), this, SLOT(on_skinLoader_loaded()));
}

void SyntaxHighlighter::setTemplate(const QString& name)
{
    templateName = name;
}

QString SyntaxHighlighter::styleAt(const QTextBlock& block, int column)
{
    if (!block.isValid() || !block.layout())
        return QString();
    const QVector<QTextLayout::FormatRange> ranges = block.layout()->formats();
    // Later ranges are drawn over earlier ones.
    for (int i = ranges.size() - 1; i >= 0; --i) {
        const QTextLayout::FormatRange& range = ranges.at(i);
        if (column >= range.start && column < range.start + range.length)
            return range.format.stringProperty(StyleProperty);
    }
    return QString();
}

void SyntaxHighlighter::on_skinLoader_loaded()
{
    for (CompiledTemplate& compiled : compiledTemplates)
        compiled.colorsResolved = false;
    // Colouring on demand recolours each line when it is next shown.
    if (demandDocument)
        ++generation;
    else
        rehighlight();
}

void SyntaxHighlighter::colourOnDemand(QTextDocument* document)
{
    ++generation;
    if (demandDocument != document) {
        if (demandDocument)
            disconnect(demandDocument, nullptr, this, nullptr);
        demandDocument = document;
        if (document)
            connect(document, SIGNAL(contentsChange(int, int, int)), this,
                SLOT(on_demandDocument_contentsChange(int, int, int)));
    }
    // States of a document that was edited while another one was shown may
    // be out of date: all are worked out again.
    computeStates();
}

bool SyntaxHighlighter::isColoured(const QTextBlock& block) const
{
    const auto* line = dynamic_cast<const ColouredLine*>(block.userData());
    return line && line->generation == generation;
}

void SyntaxHighlighter::colourBlocks(QTextBlock first, const QTextBlock& last)
{
    if (!demandDocument || first.document() != demandDocument)
        return;
    int dirtyFrom = -1;
    int dirtyTo = -1;
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        if (!isColoured(block) && colourBlock(block)) {
            if (dirtyFrom < 0)
                dirtyFrom = block.position();
            dirtyTo = block.position() + block.length() - 1;
        }
        if (block == last)
            break;
    }
    // One layout update for all the lines whose colours changed.
    if (dirtyFrom >= 0)
        demandDocument->markContentsDirty(dirtyFrom, dirtyTo - dirtyFrom);
}

// An edit recolours the lines it touched, and the lines after them as long as
// a line's end state changed: the same lines QSyntaxHighlighter recolours. Of
// those, only the first colourNowLines are coloured at once; the others get
// their end state and are coloured when they are next asked for, so that a
// large insertion or an opened comment costs no colours for lines out of view.
void SyntaxHighlighter::on_demandDocument_contentsChange(int from, int charsRemoved, int charsAdded)
{
    QTextDocument* document = demandDocument;
    QTextBlock block = document->findBlock(from);
    // The whole text replaced, as opening or reloading a file does: every
    // state is worked out again in one pass over the text, unless they were
    // worked out from the text before it went in.
    if (block.isValid() && from == 0 && charsAdded >= document->characterCount() - 1
        && document->blockCount() > colourNowLines) {
        ++generation;
        if (!takePreparedStates())
            computeStates();
        return;
    }
    preparedStates = QVector<int>();
    preparedFor = nullptr;
    if (!block.isValid())
        return;
    const QTextBlock lastBlock = document->findBlock(from + charsAdded + (charsRemoved > 0 ? 1 : 0));
    const int endPosition
        = lastBlock.isValid() ? lastBlock.position() + lastBlock.length() : document->characterCount();
    const int dirtyFrom = block.position();
    int dirtyTo = -1;
    bool nextToo = false;
    int coloured = 0;
    if (!templateName.isEmpty())
        useTemplate();
    while (block.isValid() && (block.position() < endPosition || nextToo)) {
        const int before = block.userState();
        if (coloured < colourNowLines) {
            if (colourBlock(block))
                dirtyTo = block.position() + block.length() - 1;
            ++coloured;
        } else {
            const QTextBlock previous = block.previous();
            if (!templateName.isEmpty())
                block.setUserState(lineEndState(block.text(), previous.isValid() ? previous.userState() : -1));
            // Its colours may be out of date: it is coloured again when shown.
            if (auto* line = dynamic_cast<ColouredLine*>(block.userData()))
                line->generation = 0;
            dirtyTo = block.position() + block.length() - 1;
        }
        nextToo = block.userState() != before;
        block = block.next();
    }
    if (dirtyTo > dirtyFrom)
        document->markContentsDirty(dirtyFrom, dirtyTo - dirtyFrom);
}

// Colours one line as highlightBlock() does and sets its end state; returns
// whether its colours changed.
bool SyntaxHighlighter::colourBlock(const QTextBlock& block)
{
    auto* line = dynamic_cast<ColouredLine*>(block.userData());
    if (!line) {
        line = new ColouredLine;
        const_cast<QTextBlock&>(block).setUserData(line);
    }
    line->generation = generation;

    QVector<QTextLayout::FormatRange> ranges;
    if (!templateName.isEmpty()) {
        const QString text = block.text();
        demandLine.fill(0, text.size());
        demandFormats.clear();
        demandFormats.append(QTextCharFormat());
        collecting = true;
        const QTextBlock previous = block.previous();
        const int state = colourText(text, previous.isValid() ? previous.userState() : -1);
        collecting = false;
        const_cast<QTextBlock&>(block).setUserState(state);
        // Runs of characters of one colour become the line's format ranges.
        for (int i = 0; i < demandLine.size();) {
            const int id = demandLine.at(i);
            int j = i + 1;
            while (j < demandLine.size() && demandLine.at(j) == id)
                ++j;
            if (id != 0) {
                QTextLayout::FormatRange range;
                range.start = i;
                range.length = j - i;
                range.format = demandFormats.at(id);
                ranges.append(range);
            }
            i = j;
        }
    }
    QTextLayout* layout = block.layout();
    if (layout->formats() == ranges)
        return false;
    layout->setFormats(ranges);
    return true;
}

// Every line's end state as highlightBlock() would leave it, without
// colouring: only multi-line rules change states, so only they are run, and
// only on lines that continue a span or hold a character an opening needs. The
// lines are read from one copy of the document's text rather than one by one.
void SyntaxHighlighter::computeStates()
{
    QTextDocument* document = demandDocument;
    if (!document || templateName.isEmpty())
        return;
    useTemplate();
    if (current->multiRules.isEmpty()) {
        for (QTextBlock block = document->firstBlock(); block.isValid(); block = block.next())
            block.setUserState(0);
        return;
    }
    // The text is copied a stretch of lines at a time: a copy of the whole of
    // a large document, made while it is being opened, would add its size
    // to the memory the opening needs at its peak.
    QTextCursor stretch(document);
    int previous = -1;
    QTextBlock block = document->firstBlock();
    while (block.isValid()) {
        QTextBlock last = document->findBlock(block.position() + stretchCharacters);
        if (!last.isValid())
            last = document->lastBlock();
        stretch.setPosition(block.position());
        stretch.setPosition(last.position() + last.length() - 1, QTextCursor::KeepAnchor);
        const QString raw = stretch.selectedText();
        int lineStart = 0;
        for (;; block = block.next()) {
            int lineEnd = raw.indexOf(QChar::ParagraphSeparator, lineStart);
            if (lineEnd < 0)
                lineEnd = raw.size();
            const int state = lineEndState(QStringView(raw).mid(lineStart, lineEnd - lineStart), previous);
            block.setUserState(state);
            previous = state;
            lineStart = lineEnd + 1;
            if (block == last)
                break;
        }
        block = last.next();
    }
}

int SyntaxHighlighter::prepareStates(const QTextDocument* document, QStringView text)
{
    preparedStates = QVector<int>();
    preparedFor = nullptr;
    if (!document || document != demandDocument || templateName.isEmpty())
        return 0;
    useTemplate();
    preparedFor = document;
    preparedTemplate = templateName;
    // Lines end where a text document ends them. Which characters each line
    // holds is noted on the way to its end.
    int previous = -1;
    int lineStart = 0;
    const int size = int(text.size());
    const QChar* characters = text.data();
    LineCharacters& line = lineCharacters;
    line = LineCharacters();
    const bool scanned = !current->multiRules.isEmpty();
    for (int i = 0;; ++i) {
        int length = 0;
        if (i < size) {
            const ushort c = characters[i].unicode();
            if ((c > '\r' && c < 0x2029) || (length = lineBreakAt(text, i)) == 0) {
                if (!scanned)
                    continue;
                if (c < 128)
                    line.ascii[c / 64] |= quint64(1) << (c % 64);
                else
                    line.other = true;
                continue;
            }
        }
        const int state = scannedLineEndState(text.mid(lineStart, i - lineStart), previous);
        preparedStates.append(state);
        previous = state;
        if (i >= size)
            return preparedStates.size();
        i += length - 1;
        lineStart = i + 1;
        line = LineCharacters();
    }
}

// Gives the document shown on demand the line states prepareStates() made
// for it; returns false, leaving every state as it was, when there are none
// or they do not fit the document's lines.
bool SyntaxHighlighter::takePreparedStates()
{
    const QVector<int> states = std::exchange(preparedStates, QVector<int>());
    const QTextDocument* document = std::exchange(preparedFor, nullptr);
    if (document != demandDocument || preparedTemplate != templateName
        || states.size() != demandDocument->blockCount())
        return false;
    int i = 0;
    for (QTextBlock block = demandDocument->firstBlock(); block.isValid(); block = block.next())
        block.setUserState(states.at(i++));
    return true;
}

// Returns the end state highlightBlock() would leave on a line of text that
// follows a line ending in previousState, without colouring it: only
// multi-line rules change states, so only they are run, and only on a line
// that continues a span or holds a character an opening needs. The current
// template must be in use.
int SyntaxHighlighter::lineEndState(QStringView line, int previousState)
{
    if (current->multiRules.isEmpty())
        return 0;
    lineCharacters.scan(line);
    return scannedLineEndState(line, previousState);
}

// As lineEndState(), with the line's characters already in lineCharacters.
int SyntaxHighlighter::scannedLineEndState(QStringView line, int previousState)
{
    const QVector<MultiRule>& multiRules = current->multiRules;
    if (multiRules.isEmpty())
        return 0;
    bool mayOpen = previousState == 1;
    for (int i = 0; i < multiRules.size() && !mayOpen; ++i)
        mayOpen = multiRules.at(i).start.mayMatch(lineCharacters);
    // Without an opening, a line behind a closed one ends closed.
    if (!mayOpen)
        return 0;
    lineClock.start();
    anyMatch.fill(-1);
    return multiLinePass(line.toString(), previousState, false);
}

void SyntaxHighlighter::useTemplate()
{
    if (current && currentName == templateName)
        return;
    auto found = compiledTemplates.find(templateName);
    if (found == compiledTemplates.end())
        found = compiledTemplates.insert(templateName, compileTemplate(templateName));
    current = &found.value();
    currentName = templateName;
    anyMatch.fill(-1, current->singleRules.size());
}

// Patterns are compiled once per template rather than once per line: with a
// few dozen rules that is most of the time spent on a large file.
SyntaxHighlighter::CompiledTemplate SyntaxHighlighter::compileTemplate(const QString& name) const
{
    CompiledTemplate compiled;
    const QList<HighlightRule> rules = templateLoader->highlightRules(name);
    for (const HighlightRule& rule : rules) {
        SingleRule compiledRule;
        compiledRule.pattern = RuleMatcher(rule.pattern);
        compiledRule.style = rule.style;
        compiledRule.isComment = rule.style == commentStyle;
        compiledRule.isNumber = rule.style == numberStyle;
        compiledRule.isFunction = rule.style == functionStyle;
        compiled.singleRules.append(compiledRule);
    }
    const QList<MultiHighlightRule> spans = templateLoader->multiHighlightRules(name);
    for (const MultiHighlightRule& span : spans) {
        MultiRule compiledRule;
        compiledRule.start = RuleMatcher(span.start);
        compiledRule.end = RuleMatcher(span.end);
        compiledRule.style = span.style;
        for (int i = 0; i < compiled.singleRules.size(); ++i) {
            if (compiled.singleRules.at(i).style == span.style)
                compiledRule.sameStyleRules.append(i);
        }
        compiled.multiRules.append(compiledRule);
    }
    return compiled;
}

// Skin colours are looked up once per skin load; on_skinLoader_loaded() drops
// them so the next line takes the new skin's colours.
void SyntaxHighlighter::resolveColors(CompiledTemplate* compiled)
{
    const QRgb opaqueBlack = qRgba(0, 0, 0, 255);
    for (SingleRule& rule : compiled->singleRules) {
        const QColor color = skinLoader->syntaxFormat(rule.style).foreground().color();
        // A style the skin lacks reads as opaque black, the same as one the
        // skin colours exactly #000000: neither colours nor reserves text.
        rule.skipped = color.rgba() == opaqueBlack;
        rule.format = colorFormat(color, rule.style);
    }
    for (MultiRule& rule : compiled->multiRules)
        rule.format = colorFormat(skinLoader->syntaxFormat(rule.style).foreground().color(), rule.style);
    compiled->colorsResolved = true;
}

void SyntaxHighlighter::highlightBlock(const QString& text)
{
    if (templateName.isEmpty())
        return;
    setCurrentBlockState(colourText(text, previousBlockState()));
}

// Colours one line through paint() and returns its end state.
int SyntaxHighlighter::colourText(const QString& text, int previousState)
{
    lineClock.start();
    useTemplate();
    if (!current->colorsResolved)
        resolveColors(current);
    lineCharacters.scan(text);
    singleLinePass(text);
    return multiLinePass(text, previousState, true);
}

// Gives count characters from start the format: through setFormat() inside
// highlightBlock(), or into the line being coloured on demand.
void SyntaxHighlighter::paint(int start, int count, const QTextCharFormat& format)
{
    if (!collecting) {
        setFormat(start, count, format);
        return;
    }
    int id = demandFormats.indexOf(format);
    if (id < 0) {
        id = demandFormats.size();
        demandFormats.append(format);
    }
    const int end = qMin(start + count, demandLine.size());
    for (int i = qMax(start, 0); i < end; ++i)
        demandLine[i] = id;
}

// Rules run in template order and earlier matches reserve their characters: a
// match whose first or last character lies in an earlier range is dropped,
// unless that range is a Function one and the new rule is not a Number one.
// A Comment rule colours only its first accepted match. An empty match colours
// and reserves nothing; the search then moves on by one character, so every
// scan ends.
void SyntaxHighlighter::singleLinePass(const QString& text)
{
    QVector<SingleRule>& singleRules = current->singleRules;
    const int length = text.length();
    // For each character, the rule of the earliest range that holds it, or
    // -1: the first taken range holding a position is found at once. Rules
    // run in order, so an earlier range never has a later rule.
    owners.fill(-1, length);
    // From here to the line's end every character is held by a rule other
    // than a function's, so a match starting here or later is rejected,
    // whichever character it ends on: a trailing line comment, for one.
    int heldTail = length;
    for (int i = 0; i < singleRules.size(); ++i) {
        SingleRule& rule = singleRules[i];
        if (rule.skipped) {
            anyMatch[i] = -1;
            continue;
        }
        if (!rule.pattern.mayMatch(lineCharacters) || !withinReach(rule.pattern, rule.hazardNoted, length)) {
            anyMatch[i] = 0;
            continue;
        }
        const qint64 ruleStart = lineClock.nsecsElapsed();
        int position = rule.pattern.indexIn(text, 0, heldTail);
        // Nothing found before a held tail says nothing of the whole line.
        anyMatch[i] = position >= 0 ? 1 : heldTail < length ? -1 : 0;
        while (position >= 0 && position < heldTail) {
            if (overBudget(ruleStart, rule.pattern, rule.budgetNoted))
                break;
            const int matched = rule.pattern.matchedLength();
            if (matched <= 0) {
                if (position >= length)
                    break;
                position = rule.pattern.indexIn(text, position + 1, heldTail);
                continue;
            }
            const int last = position + matched - 1;
            const int first = owners.at(position);
            const int other = owners.at(last);
            const int holder = first < 0 ? other : (other < 0 ? first : qMin(first, other));
            const bool rejected = holder >= 0 && (!singleRules.at(holder).isFunction || rule.isNumber);
            if (!rejected) {
                paint(position, matched, rule.format);
                for (int at = position; at <= last; ++at) {
                    if (owners.at(at) < 0)
                        owners[at] = i;
                }
                if (last + 1 >= heldTail) {
                    int at = qMin(last, heldTail - 1);
                    while (at >= position && !singleRules.at(owners.at(at)).isFunction)
                        --at;
                    heldTail = at + 1;
                }
                if (rule.isComment)
                    break;
            }
            position = rule.pattern.indexIn(text, position + matched, heldTail);
        }
    }
}

// Whether a rule has run longer on this line than it may; notes it in the log
// once per rule.
bool SyntaxHighlighter::overBudget(qint64 ruleStart, const RuleMatcher& pattern, bool& noted)
{
    const qint64 now = lineClock.nsecsElapsed();
    if (now - ruleStart <= ruleBudgetNs && now <= lineBudgetNs)
        return false;
    if (!noted) {
        noted = true;
        writeLog(QStringLiteral("Highlight template \"%1\": rule \"%2\" ran out of time on a line; the rest of "
                                "that line is left plain.")
                     .arg(currentName, pattern.pattern()));
    }
    return true;
}

// Whether a pattern may run on a line of that length: one whose matching can
// take time out of all proportion to the line (a back-reference or nested
// quantifiers) only runs on short lines, since a single search cannot be
// stopped half-way. Notes a skipped line in the log once per rule.
bool SyntaxHighlighter::withinReach(const RuleMatcher& pattern, bool& noted, int length)
{
    if (length <= hazardousLineLength || !pattern.isHazardous())
        return true;
    if (!noted) {
        noted = true;
        writeLog(QStringLiteral("Highlight template \"%1\": rule \"%2\" is not applied to lines longer than %3 "
                                "characters.")
                     .arg(currentName, pattern.pattern())
                     .arg(hazardousLineLength));
    }
    return false;
}

// Whether an opening of rule, whose match ends at prefixLength, lies inside a
// single-line construct of the same style (a block-comment opener behind a
// line comment): some single-line rule of that style matches the line up to
// the end of the opening.
bool SyntaxHighlighter::insideSingleLineConstruct(const MultiRule& rule, const QString& text, int prefixLength)
{
    QVector<SingleRule>& singleRules = current->singleRules;
    if (rule.sameStyleRules.isEmpty())
        return false;
    const bool wholeLine = prefixLength >= text.length();
    const QString prefix = wholeLine ? text : text.left(prefixLength);
    for (const int index : rule.sameStyleRules) {
        // The single-line pass has already searched the whole line with this
        // rule unless the rule was skipped.
        if (wholeLine && anyMatch.at(index) >= 0) {
            if (anyMatch.at(index) == 1)
                return true;
            continue;
        }
        // The prefix cannot hold a match the whole line has no room for.
        SingleRule& single = singleRules[index];
        if (single.pattern.mayMatch(lineCharacters) && withinReach(single.pattern, single.hazardNoted, prefix.size())
            && single.pattern.indexIn(prefix, 0) >= 0)
            return true;
    }
    return false;
}

// Each rule colours from an opening to the first closing match at or after
// it, or to the end of the line, which leaves the block state at 1. One state
// serves every rule: on a line behind state 1 each rule continues a span of its
// own from the first character. The closing pattern is searched from the
// opening position itself, so a rule whose patterns match the same text (three
// quotes for both) closes every span at its own opening. An empty closing
// match colours nothing and the next opening is searched one character further
// on, so every scan ends.
int SyntaxHighlighter::multiLinePass(const QString& text, int previousState, bool colour)
{
    QVector<MultiRule>& multiRules = current->multiRules;
    int state = 0;
    if (multiRules.isEmpty())
        return state;
    const int length = text.length();
    // A line that continues a span has no opener test: its start belongs to
    // the span.
    const bool continued = previousState == 1;
    for (int i = 0; i < multiRules.size(); ++i) {
        MultiRule& rule = multiRules[i];
        const bool inReach = withinReach(rule.start, rule.hazardNoted, length)
            && withinReach(rule.end, rule.hazardNoted, length);
        const bool startMayMatch = inReach && rule.start.mayMatch(lineCharacters);
        int start;
        if (continued) {
            start = 0;
        } else {
            start = startMayMatch ? rule.start.indexIn(text, 0) : -1;
            // Without an opening the test only decides whether later rules
            // run, so the last rule can skip it.
            if ((start >= 0 || i + 1 < multiRules.size())
                && insideSingleLineConstruct(rule, text, start >= 0 ? start + rule.start.matchedLength() : length))
                return state;
        }
        const bool endMayMatch = inReach && rule.end.mayMatch(lineCharacters);
        const qint64 ruleStart = lineClock.nsecsElapsed();
        while (start >= 0) {
            // Out of time, the rest of the line is left as it is.
            if (overBudget(ruleStart, rule.start, rule.budgetNoted))
                break;
            const int end = endMayMatch ? rule.end.indexIn(text, start) : -1;
            int spanLength;
            if (end < 0) {
                state = 1;
                spanLength = length - start;
            } else {
                spanLength = end + rule.end.matchedLength() - start;
            }
            if (spanLength > 0 && colour)
                paint(start, spanLength, rule.format);
            const int next = start + qMax(spanLength, 1);
            if (next > length || !startMayMatch)
                break;
            start = rule.start.indexIn(text, next);
        }
    }
    return state;
}
