/*
 * Ties the module's life cycle to the writer registrations: start-up loads the module of the
 * classes, shutdown cleans up the host services, and calls about the container are passed on to
 * them.
 */
#include "quillset_module.h"

#include <strake/module_object.h>

using QvBm::Format::ClassesContainer;
using QvBm::Format::version2023::Writers::Internals::HostAppServices;

QvBmQuillsetModule::QvBmQuillsetModule() = default;
QvBmQuillsetModule::~QvBmQuillsetModule() = default;

void QvBmQuillsetModule::initApp() {
    QvBmModule::initApp();
    const QvString classes(u"Lux_Format2023Classes");
    loadDependency(classes);
}

void QvBmQuillsetModule::uninitApp() {
    // Goes before the base's shutdown, mirroring initApp, where the base comes up first.
    HostAppServices::cleanup();
    QvBmModule::uninitApp();
}

QvSmartPtr<ClassesContainer> QvBmQuillsetModule::container() { return HostAppServices::container(); }

void QvBmQuillsetModule::initContainer(QvSmartPtr<ClassesContainer>& container) {
    HostAppServices::initContainer(container);
}

QV_MODULE_ENTRY_POINTS(QvBmQuillsetModule)
