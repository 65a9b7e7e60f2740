/*
 * Gives the project base class its constructor and destructor, and empty bodies to stop() and the
 * reserved methods.
 */
#include "quorvane_project/projectinterface.h"

ProjectInterface::ProjectInterface(QObject* parent)
    : QObject(parent)
{
}

ProjectInterface::~ProjectInterface() = default;

void ProjectInterface::stop() {}
void ProjectInterface::reserved0() {}
void ProjectInterface::reserved1() {}
void ProjectInterface::reserved2() {}
void ProjectInterface::reserved3() {}
void ProjectInterface::reserved4() {}
