// The reader module class and the module's two entry points.
#include <gleaner/registration.h>

#include <strake/export.h>
#include <strake/module.h>
#include <strake/module_object.h>

class QV_MODULE_EXPORT QvBmGleanerModule : public QvBmFormatIOModule {
public:
    QvBmGleanerModule();
    ~QvBmGleanerModule() override;
    // Makes the SDK's modules of the 2022 classes and of the common readers dependencies.
    void initApp() override;
    // Removes every registration made and forgets the containers, then shuts the base down.
    void uninitApp() override;
    // The 2022 class container with the readers registered; registers again on every call.
    QvSmartPtr<QvBm::Format::ClassesContainer> container() override;
    void initContainer(QvSmartPtr<QvBm::Format::ClassesContainer>& container) override;
};

using Services = QvBm::Format::version2022::Readers::Internals::HostAppServices;

QvBmGleanerModule::QvBmGleanerModule() = default;
QvBmGleanerModule::~QvBmGleanerModule() = default;

void QvBmGleanerModule::initApp() {
    QvBmModule::initApp();
    loadDependency(QvString(u"Lux_Format2022Classes"));
    loadDependency(QvString(u"Lux_FormatCommonReaders"));
}

void QvBmGleanerModule::uninitApp() {
    Services::cleanup();
    QvBmModule::uninitApp();
}

QvSmartPtr<QvBm::Format::ClassesContainer> QvBmGleanerModule::container() { return Services::container(); }

void QvBmGleanerModule::initContainer(QvSmartPtr<QvBm::Format::ClassesContainer>& container) {
    Services::initContainer(container);
}

QV_MODULE_ENTRY_POINTS(QvBmGleanerModule)
