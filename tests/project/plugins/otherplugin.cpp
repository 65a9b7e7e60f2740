#include <QObject>

// A Qt plug-in whose root object is no project plug-in: the loader must skip it.
class OtherPlugin : public QObject
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "Quorvane.SomethingElse")
};

#include "otherplugin.moc"
