#include <QObject>

#include <csignal>

#include "quorvane_project/projectinterface.h"

// A plug-in whose root object never comes to be: its constructor crashes the
// program, or, built with BROKEN_PLUGIN_SPINS, never returns.
class BrokenPlugin : public QObject {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ProjectInterface_iid)

public:
    BrokenPlugin()
    {
#ifdef BROKEN_PLUGIN_SPINS
        for (volatile bool spinning = true; spinning;) { }
#else
        std::raise(SIGSEGV);
#endif
    }
};

#include "brokenplugin.moc"
