/*
 * Shows the shared settings in two text fields and a spin box and writes an accepted change to
 * their file at once. An edit slot compares its control with the settings object, stores a new
 * value there and calls saveSettings(), which passes the result of the write to updateStatus().
 * The browse slots fill a text field and then call its edit slot. The status label reports a
 * failed write and programs that cannot be found; neither undoes the change.
 */
#include "scriptsettingswidget.h"

#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "scriptsettings.h"

namespace {

// The returned layout has no parent yet; adding it to the form gives it an owner. Stretch 1 lets
// the field take the width the button leaves.
QHBoxLayout* programRow(QLineEdit* edit, QPushButton* button)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(edit, 1);
    row->addWidget(button);
    return row;
}

// A program given by name is looked up on PATH, one given by path is taken as is.
bool programExists(const QString& program)
{
    return !program.isEmpty() && !QStandardPaths::findExecutable(program).isEmpty();
}

} // namespace

ScriptSettingsWidget::ScriptSettingsWidget(const QString& pluginName,
                                           QSharedPointer<ScriptSettings> settings,
                                           QWidget* parent)
    : QWidget(parent)
    , settings(settings)
{
    setObjectName(pluginName + QStringLiteral("SettingsWidget"));

    auto* titleLabel = new QLabel(tr("%1 projects").arg(pluginName), this);
    titleLabel->setObjectName(QStringLiteral("titleLabel"));

    interpreterEdit = new QLineEdit(settings->interpreter(), this);
    interpreterEdit->setObjectName(QStringLiteral("interpreterEdit"));
    interpreterBrowseButton = new QPushButton(tr("..."), this);
    interpreterBrowseButton->setObjectName(QStringLiteral("interpreterBrowseButton"));
    interpreterBrowseButton->setFixedWidth(32);

    compilerEdit = new QLineEdit(settings->compiler(), this);
    compilerEdit->setObjectName(QStringLiteral("compilerEdit"));
    compilerBrowseButton = new QPushButton(tr("..."), this);
    compilerBrowseButton->setObjectName(QStringLiteral("compilerBrowseButton"));
    compilerBrowseButton->setFixedWidth(32);

    timeLimitSpinBox = new QSpinBox(this);
    timeLimitSpinBox->setObjectName(QStringLiteral("timeLimitSpinBox"));
    // The range comes before the value: with the spin box's initial maximum of 99, a stored limit
    // of 600 would be cut to 99.
    timeLimitSpinBox->setRange(ScriptSettings::minimumTimeLimit, ScriptSettings::maximumTimeLimit);
    timeLimitSpinBox->setSuffix(tr(" s"));
    timeLimitSpinBox->setValue(settings->timeLimit());
    // Save once per finished edit, not per digit typed.
    timeLimitSpinBox->setKeyboardTracking(false);

    statusLabel = new QLabel(this);
    statusLabel->setObjectName(QStringLiteral("statusLabel"));
    statusLabel->setWordWrap(true);

    auto* form = new QFormLayout;
    form->setRowWrapPolicy(QFormLayout::WrapAllRows);
    form->addRow(tr("Interpreter"), programRow(interpreterEdit, interpreterBrowseButton));
    form->addRow(tr("Compiler"), programRow(compilerEdit, compilerBrowseButton));
    form->addRow(tr("Run time limit"), timeLimitSpinBox);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(titleLabel);
    layout->addLayout(form);
    layout->addWidget(statusLabel);
    layout->addStretch(1);

    // Connected after the controls are filled, so that setting the stored time limit above does
    // not cause a save.
    connect(interpreterEdit, SIGNAL(editingFinished()), this, SLOT(on_interpreterEdit_editingFinished()));
    connect(compilerEdit, SIGNAL(editingFinished()), this, SLOT(on_compilerEdit_editingFinished()));
    connect(timeLimitSpinBox, SIGNAL(valueChanged(int)), this, SLOT(on_timeLimitSpinBox_valueChanged(int)));
    connect(interpreterBrowseButton, SIGNAL(clicked()), this, SLOT(on_interpreterBrowseButton_clicked()));
    connect(compilerBrowseButton, SIGNAL(clicked()), this, SLOT(on_compilerBrowseButton_clicked()));

    // Nothing has been written yet, so true keeps the write error out and only missing programs
    // are shown.
    updateStatus(true);
}

void ScriptSettingsWidget::on_interpreterEdit_editingFinished()
{
    const QString program = interpreterEdit->text().trimmed();
    if (program.isEmpty()) {
        // An emptied field goes back to the value in use instead of storing an empty name.
        interpreterEdit->setText(settings->interpreter());
        return;
    }
    // editingFinished() can come twice for one edit, on Return and again when the field loses
    // focus; unchanged text is not saved again.
    if (program == settings->interpreter())
        return;
    settings->setInterpreter(program);
    saveSettings();
}

void ScriptSettingsWidget::on_compilerEdit_editingFinished()
{
    const QString program = compilerEdit->text().trimmed();
    if (program.isEmpty()) {
        compilerEdit->setText(settings->compiler());
        return;
    }
    if (program == settings->compiler())
        return;
    settings->setCompiler(program);
    saveSettings();
}

void ScriptSettingsWidget::on_timeLimitSpinBox_valueChanged(int seconds)
{
    if (seconds == settings->timeLimit())
        return;
    settings->setTimeLimit(seconds);
    saveSettings();
}

void ScriptSettingsWidget::on_interpreterBrowseButton_clicked()
{
    const QString program = browseProgram(interpreterEdit->text());
    // A cancelled dialog returns an empty string and changes nothing.
    if (program.isEmpty())
        return;
    interpreterEdit->setText(program);
    // setText() does not emit editingFinished(), so the slot that stores and saves is called
    // directly.
    on_interpreterEdit_editingFinished();
}

void ScriptSettingsWidget::on_compilerBrowseButton_clicked()
{
    const QString program = browseProgram(compilerEdit->text());
    if (program.isEmpty())
        return;
    compilerEdit->setText(program);
    on_compilerEdit_editingFinished();
}

void ScriptSettingsWidget::saveSettings()
{
    updateStatus(settings->save());
}

void ScriptSettingsWidget::updateStatus(bool saved)
{
    // The text is built anew each time, so a solved problem disappears; without problems the label
    // becomes empty.
    QStringList problems;
    if (!saved)
        problems << tr("Cannot write %1; the change holds until the editor closes.").arg(settings->filePath());
    if (!programExists(settings->interpreter()))
        problems << tr("Interpreter %1 not found.").arg(settings->interpreter());
    if (!programExists(settings->compiler()))
        problems << tr("Compiler %1 not found.").arg(settings->compiler());
    statusLabel->setText(problems.join(QLatin1Char('\n')));
}

QString ScriptSettingsWidget::browseProgram(const QString& current)
{
    // A bare name such as lua5.4 is resolved to its full path, so that the dialog opens in that
    // program's folder; when nothing is found, the dialog gets an empty start path.
    const QString found = QStandardPaths::findExecutable(current);
    return QFileDialog::getOpenFileName(this, tr("Select program"), found);
}
