// A small plug-in module: it registers one writer in a class container of its own and counts
// what it was asked to do.
#include <strake/module_object.h>
#include <strake/strake.h>

#include <cstdio>

namespace {

class DemoModule : public QvBmFormatIOModule {
public:
    void initApp() override {
        QvBmFormatIOModule::initApp();
        std::printf("demo module: initApp\n");
    }
    void uninitApp() override {
        std::printf("demo module: uninitApp\n");
        if (m_container) {
            m_container->removeWritersFactory(7);
            m_container.release();
        }
        QvBmFormatIOModule::uninitApp();
    }

    QvSmartPtr<QvBm::Format::ClassesContainer> container() override {
        if (!m_container) {
            auto c = QvBm::Format::ClassesContainer::createObject();
            initContainer(c);
        }
        return m_container;
    }
    void initContainer(QvSmartPtr<QvBm::Format::ClassesContainer>& c) override {
        m_container = c;
        // Index 7: a point and a label.
        c->addWritersFactory(7, [](const QvBmGenericObjectWriterContext&, const QvLmVariant& v, QvStreamBuf* s) {
            const QvArray<QvLmVariant>& t = v.getVariantTuple();
            if (t.length() < 2) throw QvError_InvalidIndex();
            QvInt32Writer().write(t[0].getInt32(), s);
            QvStringWriter().write(t[1].getString(), s);
        });
    }

private:
    QvSmartPtr<QvBm::Format::ClassesContainer> m_container;
};

}  // namespace

QV_MODULE_ENTRY_POINTS(DemoModule)
