#include "app/recentprojectlist.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include "ground/atomicwrite.h"
#include "ground/regularfile.h"

namespace {

// The keys of the top-level object of the valid JSON text json, in the order of
// the text.
QStringList keysInTextOrder(const QByteArray& json)
{
    // The key tokens are gathered as written and decoded together, as the
    // strings of one array.
    QByteArray keyTokens("[");
    int depth = 0;
    bool expectingKey = false;
    for (int i = 0; i < json.size(); ++i) {
        const char c = json.at(i);
        if (c == '"') {
            const int start = i;
            for (++i; i < json.size() && json.at(i) != '"'; ++i) {
                if (json.at(i) == '\\')
                    ++i;
            }
            if (depth == 1 && expectingKey) {
                if (keyTokens.size() > 1)
                    keyTokens.append(',');
                keyTokens.append(json.constData() + start, i + 1 - start);
                expectingKey = false;
            }
        } else if (c == '{' || c == '[') {
            ++depth;
            expectingKey = depth == 1;
        } else if (c == '}' || c == ']') {
            --depth;
        } else if (c == ',' && depth == 1) {
            expectingKey = true;
        }
    }
    keyTokens.append(']');
    QStringList keys;
    for (const QJsonValue& key : QJsonDocument::fromJson(keyTokens).array())
        keys.append(key.toString());
    return keys;
}

// text as a JSON string, quotes included.
QByteArray jsonString(const QString& text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

} // namespace

bool RecentProjectList::read(const QString& filePath)
{
    list.clear();
    QByteArray content;
    // A FIFO or device in the file's place is not read.
    if (!readRegularFile(filePath, content))
        return false;
    const QJsonObject object = QJsonDocument::fromJson(content).object();
    if (object.isEmpty())
        return true;
    QSet<QString> seen;
    for (const QString& path : keysInTextOrder(content)) {
        if (list.size() >= maximumCount)
            break;
        const QJsonValue value = object.value(path);
        if (path.isEmpty() || !value.isString() || seen.contains(path))
            continue;
        seen.insert(path);
        list.append(Entry{path, value.toString()});
    }
    return true;
}

bool RecentProjectList::write(const QString& filePath) const
{
    // Written by hand, as the JSON writer orders the members by key.
    QByteArray text("{");
    for (int i = 0; i < list.size(); ++i) {
        text.append(i == 0 ? "\n    " : ",\n    ");
        text.append(jsonString(list.at(i).path)).append(": ").append(jsonString(list.at(i).pluginName));
    }
    text.append(list.isEmpty() ? "}\n" : "\n}\n");
    return writeFileAtomically(filePath, text);
}

void RecentProjectList::add(const QString& path, const QString& pluginName)
{
    if (path.isEmpty() || pluginName.isEmpty())
        return;
    for (int i = list.size() - 1; i >= 0; --i) {
        if (list.at(i).path == path)
            list.removeAt(i);
    }
    list.prepend(Entry{path, pluginName});
    while (list.size() > maximumCount)
        list.removeLast();
}

void RecentProjectList::setEntries(const QList<Entry>& entries)
{
    list = entries.mid(0, maximumCount);
}
