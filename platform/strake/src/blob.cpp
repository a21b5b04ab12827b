#include <strake/blob.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

QvBmBlobObjectImpl::QvBmBlobObjectImpl() = default;
QvBmBlobObjectImpl::~QvBmBlobObjectImpl() = default;

void QvBmBlobObjectImpl::setData(QvLmClass* tag, const void* bytes, uint32_t size) {
    const auto* b = static_cast<const uint8_t*>(bytes);
    std::vector<uint8_t> copy(b, b + (b ? size : 0));
    m_bytes.swap(copy);
    m_tag = tag;
}

namespace {
QvLmClass& blobClass() {
    static QvLmClass cls(u"QvBmBlobObject", QvBmObject::desc(), &QvBmBlobObject::pseudoConstructor);
    return cls;
}
}  // namespace

QvLmClass* QvBmBlobObject::desc() { return &blobClass(); }
QvRxObjectPtr QvBmBlobObject::pseudoConstructor() { return QvRxObjectPtr(new QvBmBlobObject); }
QvBmBlobObject::QvBmBlobObject() : QvBmObject(new QvBmBlobObjectImpl) {}
QvBmBlobObject::~QvBmBlobObject() = default;
QvRxClass* QvBmBlobObject::isA() const { return desc(); }

QvLmClass* qvBlobClassFor(const char* typeName) {
    static std::mutex* lock = new std::mutex;
    static auto* tags = new std::map<std::string, std::unique_ptr<QvLmClass>>;
    std::lock_guard<std::mutex> guard(*lock);
    std::unique_ptr<QvLmClass>& slot = (*tags)[typeName ? typeName : ""];
    if (!slot)
        slot = std::make_unique<QvLmClass>(
            QvString::fromUtf8(std::string("QvBmClassForBlob<") + (typeName ? typeName : "") + ">"), nullptr);
    return slot.get();
}
