#include "highlight/syntaxhighlighter.h"

#include <QTextBlock>
#include <QTextLayout>

#include "highlight/highlighttemplateloader.h"
#include "highlight/skinloader.h"

namespace {

const QString commentStyle = QStringLiteral("Comment");
const QString numberStyle = QStringLiteral("Number");
const QString functionStyle = QStringLiteral("Function");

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
    rehighlight();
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
    if (!current || currentName != templateName) {
        auto found = compiledTemplates.find(templateName);
        if (found == compiledTemplates.end())
            found = compiledTemplates.insert(templateName, compileTemplate(templateName));
        current = &found.value();
        currentName = templateName;
        anyMatch.fill(-1, current->singleRules.size());
    }
    if (!current->colorsResolved)
        resolveColors(current);

    lineCharacters.scan(text);
    singleLinePass(text);
    setCurrentBlockState(0);
    multiLinePass(text);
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
    taken.clear();
    const int length = text.length();
    for (int i = 0; i < singleRules.size(); ++i) {
        SingleRule& rule = singleRules[i];
        if (rule.skipped) {
            anyMatch[i] = -1;
            continue;
        }
        if (!rule.pattern.mayMatch(lineCharacters)) {
            anyMatch[i] = 0;
            continue;
        }
        int position = rule.pattern.indexIn(text, 0);
        anyMatch[i] = position >= 0 ? 1 : 0;
        while (position >= 0) {
            const int matched = rule.pattern.matchedLength();
            if (matched <= 0) {
                if (position >= length)
                    break;
                position = rule.pattern.indexIn(text, position + 1);
                continue;
            }
            const int last = position + matched - 1;
            const Range* holder = nullptr;
            for (const Range& range : qAsConst(taken)) {
                if ((position >= range.first && position <= range.last) || (last >= range.first && last <= range.last)) {
                    holder = &range;
                    break;
                }
            }
            const bool rejected = holder && (!singleRules.at(holder->rule).isFunction || rule.isNumber);
            if (!rejected) {
                setFormat(position, matched, rule.format);
                taken.append(Range{position, last, i});
                if (rule.isComment)
                    break;
            }
            position = rule.pattern.indexIn(text, position + matched);
        }
    }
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
        if (singleRules[index].pattern.indexIn(prefix, 0) >= 0)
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
void SyntaxHighlighter::multiLinePass(const QString& text)
{
    QVector<MultiRule>& multiRules = current->multiRules;
    if (multiRules.isEmpty())
        return;
    const int length = text.length();
    // A line that continues a span has no opener test: its start belongs to
    // the span.
    const bool continued = previousBlockState() == 1;
    for (int i = 0; i < multiRules.size(); ++i) {
        MultiRule& rule = multiRules[i];
        const bool startMayMatch = rule.start.mayMatch(lineCharacters);
        int start;
        if (continued) {
            start = 0;
        } else {
            start = startMayMatch ? rule.start.indexIn(text, 0) : -1;
            // Without an opening the test only decides whether later rules
            // run, so the last rule can skip it.
            if ((start >= 0 || i + 1 < multiRules.size())
                && insideSingleLineConstruct(rule, text, start >= 0 ? start + rule.start.matchedLength() : length))
                return;
        }
        const bool endMayMatch = rule.end.mayMatch(lineCharacters);
        while (start >= 0) {
            const int end = endMayMatch ? rule.end.indexIn(text, start) : -1;
            int spanLength;
            if (end < 0) {
                setCurrentBlockState(1);
                spanLength = length - start;
            } else {
                spanLength = end + rule.end.matchedLength() - start;
            }
            if (spanLength > 0)
                setFormat(start, spanLength, rule.format);
            const int next = start + qMax(spanLength, 1);
            if (next > length || !startMayMatch)
                break;
            start = rule.start.indexIn(text, next);
        }
    }
}
