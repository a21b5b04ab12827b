#include <gleaner/reader.h>
#include <gleaner/results.h>

#include <string>

namespace QvBm::Format::version2022::Readers {

QvSmartPtr<QvBmBlobObject> createBlobObject() {
    QvLmClass* cls = QvBmBlobObject::desc();
    if (!cls) throw QvError(eNotRegistered);
    QvRxObjectPtr created = cls->create();
    // A descriptor that creates nothing leaves no implementation to store the value in.
    if (!created) throw QvError(eNotRegistered);
    QvSmartPtr<QvBmBlobObject> blob = qvQueryX<QvBmBlobObject>(created);
    if (!blob) throw QvError_NotThatKindOfClass(created->isA(), cls);
    return blob;
}

QvError_NoReadBody::QvError_NoReadBody(uint32_t index, const char* className)
    : QvError(eNotRegistered, "class " + std::to_string(index) + " " + className + " has no read body in this module") {
}
QvError_NoReadBody::~QvError_NoReadBody() = default;

}  // namespace QvBm::Format::version2022::Readers
