#pragma once

#include <QFont>
#include <QObject>
#include <QString>

// The user's settings, read from config.json in the settings folder (created
// from the built-in default when missing). A process-wide singleton that only
// reads; loaded() is emitted after every load that found a non-empty object.
class SettingLoader : public QObject
{
    Q_OBJECT

public:
    static SettingLoader* instance();

    void load();

    QFont font() const { return font_; }
    QString skin() const { return skin_; }
    bool autoInsert() const { return autoInsert_; }
    bool autoIndent() const { return autoIndent_; }
    QString defHighlightTemplate() const { return defHighlightTemplate_; }
    int windowWidth() const { return windowWidth_; }
    int windowHeight() const { return windowHeight_; }
    bool windowIsMaximized() const { return windowIsMaximized_; }

signals:
    void loaded();

private:
    SettingLoader();

    QFont font_;
    QString skin_;
    bool autoInsert_ = false;
    bool autoIndent_ = false;
    QString defHighlightTemplate_;
    int windowWidth_ = 0;
    int windowHeight_ = 0;
    bool windowIsMaximized_ = false;
};
