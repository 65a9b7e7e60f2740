#pragma once

#include <QDialog>

namespace Ui {
class SettingWindow;
}

class HighlightTemplateLoader;
class ProjectPluginLoader;
class SettingLoader;
class SkinLoader;

// The options dialog, a modeless top-level window the main window creates once.
// Apply and Ok rewrite configs/config.json, make the settings store re-read it
// (its loaded() reaches the editors) and reload the skin (SkinLoader::loaded()).
// A plug-in's settings page is shown here but stays the plug-in's.
class SettingWindow : public QDialog
{
    Q_OBJECT

public:
    explicit SettingWindow(QWidget* parent = nullptr);
    ~SettingWindow() override;

    // Returns false when the settings file could not be replaced; the old file
    // is then left as it was.
    bool saveSettings();

protected slots:
    void on_okButton_clicked();
    void on_applyButton_clicked();
    void on_projectPluginSelectBox_currentIndexChanged(const QString& name);

public slots:
    void apply();

protected:
    // Each showing starts at the first field.
    void showEvent(QShowEvent* event) override;

private:
    void releasePluginPages();

    HighlightTemplateLoader* templateLoader;
    ProjectPluginLoader* pluginLoader;
    SkinLoader* skinLoader;
    SettingLoader* settingLoader;
    Ui::SettingWindow* ui;
};
