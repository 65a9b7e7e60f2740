#include "app/settingwindow.h"
#include "ui_settingwindow.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLayoutItem>

#include "ground/appfolders.h"
#include "ground/settingloader.h"
#include "highlight/highlighttemplateloader.h"
#include "highlight/skinloader.h"
#include "ground/atomicwrite.h"
#include "quorvane_project/projectinterface.h"
#include "project/projectpluginloader.h"

namespace {
QString settingsFile()
{
    return AppFolders::current().filePath(AppFolders::Settings);
}
} // namespace

// The widgets are filled only here: showing the dialog again keeps whatever the
// user left in them, applied or not.
SettingWindow::SettingWindow(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::SettingWindow)
{
    ui->setupUi(this);
    setFixedSize(size());

    templateLoader = HighlightTemplateLoader::instance();
    pluginLoader = ProjectPluginLoader::instance();
    skinLoader = SkinLoader::instance();
    settingLoader = SettingLoader::instance();

    ui->defaultHighlightSelectBox->addItems(templateLoader->templateNames());
    ui->skinSelectBox->addItems(skinLoader->skinNames());
    // Making the first plug-in current already shows its settings page.
    ui->projectPluginSelectBox->addItems(pluginLoader->pluginNames());

    const QFont font = settingLoader->font();
    ui->fontSelectBox->setCurrentText(font.family());
    ui->fontSizeSpinBox->setValue(qBound(ui->fontSizeSpinBox->minimum(), font.pointSize(),
                                        ui->fontSizeSpinBox->maximum()));

    // A name not on offer leaves the box on its first entry.
    const int skinIndex = ui->skinSelectBox->findText(settingLoader->skin(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (skinIndex >= 0)
        ui->skinSelectBox->setCurrentIndex(skinIndex);
    const int templateIndex = ui->defaultHighlightSelectBox->findText(settingLoader->defHighlightTemplate(),
                                                                     Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (templateIndex >= 0)
        ui->defaultHighlightSelectBox->setCurrentIndex(templateIndex);

    ui->autoInsertCheckBox->setChecked(settingLoader->autoInsert());
    ui->autoIndentCheckBox->setChecked(settingLoader->autoIndent());
}

// The page on show belongs to its plug-in, which keeps and reuses it: it must
// not go down with this window's widgets.
SettingWindow::~SettingWindow()
{
    releasePluginPages();
    delete ui;
}

void SettingWindow::apply()
{
    saveSettings();
    // After a failed write the store re-reads the old file, so the values in
    // force stay consistent with what is on disk.
    settingLoader->load();
    skinLoader->loadSkin(settingLoader->skin());
}

bool SettingWindow::saveSettings()
{
    QJsonObject settings;
    settings.insert(QStringLiteral("Font"), ui->fontSelectBox->currentText());
    settings.insert(QStringLiteral("FontSize"), ui->fontSizeSpinBox->value());
    settings.insert(QStringLiteral("Skin"), ui->skinSelectBox->currentText());
    settings.insert(QStringLiteral("DefHighlightTemplate"), ui->defaultHighlightSelectBox->currentText());
    settings.insert(QStringLiteral("AutoInsert"), ui->autoInsertCheckBox->isChecked());
    settings.insert(QStringLiteral("AutoIndent"), ui->autoIndentCheckBox->isChecked());
    return writeFileAtomically(settingsFile(), QJsonDocument(settings).toJson(QJsonDocument::Indented));
}

void SettingWindow::on_okButton_clicked()
{
    apply();
    close();
}

void SettingWindow::on_applyButton_clicked()
{
    apply();
}

void SettingWindow::on_projectPluginSelectBox_currentIndexChanged(const QString& name)
{
    // A plug-in that failed to load has no root object: the area keeps its page.
    ProjectInterface* plugin = pluginLoader->plugin(name);
    if (!plugin)
        return;

    releasePluginPages();
    if (QWidget* page = plugin->settingsWidget()) {
        ui->projectPluginLayout->addWidget(page);
        // The page's fields come right after the box that chose them, before
        // Apply and Ok, in their own order.
        QList<QWidget*> fields;
        for (QWidget* widget = page->nextInFocusChain(); page->isAncestorOf(widget);
             widget = widget->nextInFocusChain()) {
            if (widget->focusPolicy() & Qt::TabFocus)
                fields << widget;
        }
        QWidget* previous = ui->projectPluginSelectBox;
        for (QWidget* field : qAsConst(fields)) {
            setTabOrder(previous, field);
            previous = field;
        }
    }
}

void SettingWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    ui->skinSelectBox->setFocus(Qt::OtherFocusReason);
}

// Takes every page out of the settings area, first to last. Clearing the parent
// hides a page without destroying it.
void SettingWindow::releasePluginPages()
{
    while (QLayoutItem* item = ui->projectPluginLayout->takeAt(0)) {
        if (QWidget* page = item->widget())
            page->setParent(nullptr);
        delete item;
    }
}
