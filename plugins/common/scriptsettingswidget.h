#pragma once

#include <QSharedPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

class ScriptSettings;

// The settings page a script plug-in shows in the options dialog: interpreter
// and compiler paths and the run time limit. Each change is written to the
// plug-in's settings file at once, since the dialog's Apply does not reach
// plug-ins. Owned by the plug-in's root object until the dialog takes it.
class ScriptSettingsWidget : public QWidget
{
    Q_OBJECT

public:
    ScriptSettingsWidget(const QString& pluginName, QSharedPointer<ScriptSettings> settings,
                         QWidget* parent = nullptr);

protected slots:
    void on_interpreterEdit_editingFinished();
    void on_compilerEdit_editingFinished();
    void on_timeLimitSpinBox_valueChanged(int seconds);
    void on_interpreterBrowseButton_clicked();
    void on_compilerBrowseButton_clicked();

private:
    void saveSettings();
    void updateStatus(bool saved);
    QString browseProgram(const QString& current);

    QSharedPointer<ScriptSettings> settings;
    QLineEdit* interpreterEdit;
    QLineEdit* compilerEdit;
    QSpinBox* timeLimitSpinBox;
    QPushButton* interpreterBrowseButton;
    QPushButton* compilerBrowseButton;
    QLabel* statusLabel;
};
