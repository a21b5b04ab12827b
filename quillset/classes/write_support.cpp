#include "write_support.h"

namespace QvBm::Format::version2023::Writers {
QvError_NoWriteBody::QvError_NoWriteBody(const std::string& message) : QvError(eNotRegistered, message) {}
QvError_NoWriteBody::~QvError_NoWriteBody() = default;
}  // namespace QvBm::Format::version2023::Writers

namespace QvBm::Format::version2023::Internals {

int32_t getPropertyValue(const QvBmObjectImpl* impl, const QvLmProperty* property, QvLmVariant& value, uint32_t index) {
    if (!property) return ePropertyNotFound;
    if (!impl) return eNotApplicable;
    // The implementation's own read gives 39 for a property of another class itself.
    if (index == kWholeValue) return impl->internalGetProperty(property, value);
    const QvLmClass* cls = impl->lmClass();
    if (cls && !cls->hasProperty(property)) return eNotApplicable;
    // One element of an array value.
    if (QvLmVariant::getDimsCount(property->type()) == 0) return eNotApplicable;
    QvLmVariant whole;
    const int32_t rc = getPropertyValue(impl, property, whole, kWholeValue);
    if (rc != 0) return rc;
    const QvArray<QvLmVariant>& items = whole.getVariantArray();
    if (index >= static_cast<uint32_t>(items.length())) throw QvError_InvalidIndex();
    value = items[static_cast<int32_t>(index)];
    return 0;
}

int32_t toInt32Count(uint32_t count) {
    if (count > 0x7FFFFFFFu) throw QvError(eOutOfRange);
    return static_cast<int32_t>(count);
}

int32_t toInt32Count(uint64_t count) {
    if (count > 0x7FFFFFFFu) throw QvError(eOutOfRange);
    return static_cast<int32_t>(count);
}

namespace {
thread_local int t_writeDepth = 0;
}  // namespace

WriteDepthGuard::WriteDepthGuard() {
    if (t_writeDepth >= kMaxWriteDepth) throw QvError(eOutOfRange);
    ++t_writeDepth;
}

WriteDepthGuard::~WriteDepthGuard() { --t_writeDepth; }

void notifyListeners(const Ctx& ctx, const QvRxObject* object) {
    const auto& listeners = ctx.listeners;  // read in place; the writer's own copy holds each listener
    for (int32_t i = 0; i < listeners.length(); ++i) {
        const QvSmartPtr<WritingListener>& listener = listeners[i];
        if (!listener) continue;
        const QvSmartPtr<QvBmObject> asObject = qvQueryX<QvBmObject>(object);
        if (!asObject) throw QvError_NotThatKindOfClass(object->isA(), QvBmObject::desc());
        listener->onObjectWriting(asObject);
    }
}

const QvLmProperty& lookupProperty(const QvLmClass* cls, const QvString& name) {
    const QvLmProperty* p = cls ? cls->findProperty(name) : nullptr;
    if (!p) throw QvError(ePropertyNotFound);
    return *p;
}

namespace {
QvLmVariant readWhole(const QvBmObjectImpl* impl, const QvLmProperty& p) {
    QvLmVariant v;
    // A value that cannot be read stays the empty variant; the code is not looked at.
    (void)getPropertyValue(impl, &p, v, 0xFFFFFFFFu);
    return v;
}
}  // namespace

void writeHandle(const Ctx& ctx, const QvLmProperty& p, const QvBmObjectImpl* impl, QvStreamBuf* stream) {
    const QvLmVariant v = readWhole(impl, p);
    const QvBmCondInt16 h = ctx.outQueue->addDynamicProperty(p, v);
    QvBmCondInt16Writer().write(h, stream);
}

namespace {
// A counted array-valued property: its array's length (no range test), then each element handed
// to `one` with the property, in array order. The elements are taken through the array's
// non-const access, as the format's writers do: the first access makes a private copy of the
// shared buffer (QvError 9 when it cannot be had).
template <class One>
void writeCounted(const QvLmProperty& p, const QvBmObjectImpl* impl, QvStreamBuf* stream, One one) {
    const QvLmVariant v = readWhole(impl, p);
    QvArray<QvLmVariant> items = v.getVariantArray();
    QvInt32Writer().write(items.length(), stream);
    for (int32_t i = 0; i < items.length(); ++i) {
        const QvLmVariant element = items.at(i);
        one(p, element);
    }
}
}  // namespace

void writeHandles(const Ctx& ctx, const QvLmProperty& property, const QvBmObjectImpl* impl, QvStreamBuf* stream) {
    writeCounted(property, impl, stream, [&](const QvLmProperty& p, const QvLmVariant& element) {
        QvBmCondInt16Writer().write(ctx.outQueue->addDynamicProperty(p, element), stream);
    });
}

void writeStaticIntegers(const Ctx& ctx, const QvLmProperty& property, const QvBmObjectImpl* impl,
                         QvStreamBuf* stream) {
    writeCounted(property, impl, stream, [&](const QvLmProperty& p, const QvLmVariant& element) {
        QvUInt32Writer().write(static_cast<uint32_t>(ctx.outQueue->getStaticInteger(p, element)), stream);
    });
}

namespace {
// Elements 0 to count-1 of the property's variant array, each handed to `each`; no count.
// QvError_InvalidIndex at the first missing element, after the ones before it.
template <class F>
void forFixedElements(const QvLmProperty& p, const QvBmObjectImpl* impl, uint32_t count, F each) {
    const QvLmVariant v = readWhole(impl, p);
    QvArray<QvLmVariant> items = v.getVariantArray();  // non-const access, as above
    for (uint32_t i = 0; i < count; ++i) {
        if (i >= static_cast<uint32_t>(items.length())) throw QvError_InvalidIndex();
        const QvLmVariant element = items.at(static_cast<int32_t>(i));
        each(p, element);
    }
}
}  // namespace

void writeFixedHandles(const Ctx& ctx, const QvLmProperty& property, const QvBmObjectImpl* impl, uint32_t count,
                       QvStreamBuf* stream) {
    forFixedElements(property, impl, count, [&](const QvLmProperty& p, const QvLmVariant& element) {
        QvBmCondInt16Writer().write(ctx.outQueue->addDynamicProperty(p, element), stream);
    });
}

void writeFixedStaticIntegers(const Ctx& ctx, const QvLmProperty& property, const QvBmObjectImpl* impl, uint32_t count,
                              QvStreamBuf* stream) {
    forFixedElements(property, impl, count, [&](const QvLmProperty& p, const QvLmVariant& element) {
        QvUInt32Writer().write(static_cast<uint32_t>(ctx.outQueue->getStaticInteger(p, element)), stream);
    });
}

void writeStaticInteger(const Ctx& ctx, const QvLmProperty& p, const QvBmObjectImpl* impl, QvStreamBuf* stream) {
    const QvLmVariant v = readWhole(impl, p);
    const int32_t n = ctx.outQueue->getStaticInteger(p, v);
    QvUInt32Writer().write(static_cast<uint32_t>(n), stream);
}

void writeStandIn(const QvLmVariant& value, QvLmClass* cls, uint32_t index) {
    const QvRxObjectPtr& object = value.getRxObjectPtr();
    if (!object) throw QvError(eInvalidInput);
    {
        const QvRxObjectPtr asClass(object->queryX(cls), kQvRxObjectAttach);
        if (!asClass) throw QvError_NotThatKindOfClass(object->isA(), cls);
    }
    throw QvBm::Format::version2023::Writers::QvError_NoWriteBody(
        "class " + std::to_string(index) + " " + cls->name().toUtf8() + " has no write body in this module");
}

QvSmartPtr<QvBmBlobObject> createBlobObject() {
    QvLmClass* cls = QvBmBlobObject::desc();
    if (!cls) throw QvError(eNotRegistered);
    const QvRxObjectPtr instance = cls->createInstance();
    // A class that creates nothing cannot hold the value: raise rather than hand out null.
    if (!instance) throw QvError(eNotRegistered);
    QvSmartPtr<QvBmBlobObject> blob = qvQueryX<QvBmBlobObject>(instance);
    if (!blob) throw QvError_NotThatKindOfClass(instance->isA(), QvBmBlobObject::desc());
    return blob;
}

QvLmVariant blobVariant(QvLmClass* tag, const void* bytes, uint32_t size) {
    QvSmartPtr<QvBmBlobObject> blob = createBlobObject();
    blob->blobImpl()->setData(tag, bytes, size);
    return QvLmVariant(QvVariant(QvRxObjectPtr(blob)));
}

QvLmVariant extentsToBlobVariant(const QvGeExtents3d& extents) {
    static_assert(sizeof(QvGeExtents3d) == 48);
    return blobVariant(QvBmClassForBlob<QvGeExtents3d>::value(), &extents, 48);
}

QvLmVariant point3dToBlobVariant(const QvGePoint3d& point) {
    static_assert(sizeof(QvGePoint3d) == 24);
    return blobVariant(QvBmClassForBlob<QvGePoint3d>::value(), &point, 24);
}

void writeQueuedBlob(const Ctx& ctx, const QvLmProperty& property, const QvLmVariant* blob, QvStreamBuf* stream) {
    const QvBmCondInt16 h =
        blob ? ctx.outQueue->addDynamicProperty(property, *blob)
             : ctx.outQueue->addDynamicProperty(static_cast<QvLmClass*>(nullptr), QvLmVariant::empty());
    QvBmCondInt16Writer().write(h, stream);
}

QvLmVariant paramValueToVariant(const QvLmVariant& value) {
    // Room for exactly its element: an array grown by append would hold room for eight.
    QvArray<QvLmVariant> one(1);
    one.append(value);
    return QvLmVariant(one);
}

QvLmVariant paramEntriesToVariant(const std::map<QvBmObjectId, QvLmVariant>& map) {
    QvArray<QvLmVariant> entries;
    entries.reserve(toInt32Count(uint64_t(map.size())));
    for (const auto& [id, value] : map) {
        QvArray<QvLmVariant> pair(2);
        pair.append(QvLmVariant(id.stub()));
        pair.append(paramValueToVariant(value));
        entries.append(QvLmVariant(pair));
    }
    return QvLmVariant(QvLmVariant::kMap, entries);
}

void writePolymorphic(const Ctx& ctx, const QvRxObjectPtr& object, QvStreamBuf* stream) {
    QvLmClass* cls = object ? ctx.classesContainer->find(object->isA()) : nullptr;
    const QvLmVariant value{QvVariant(QvRxObjectPtr(object))};
    const QvBmCondInt16 h = ctx.outQueue->addDynamicProperty(cls, value);
    QvBmCondInt16Writer().write(h, stream);
}

QvArray<QvBmCondInt16> queuePolymorphicArray(const Ctx& ctx, const QvRxObject* const* objects, int32_t count) {
    QvArray<QvBmCondInt16> handles;
    handles.reserve(count);
    for (int32_t i = 0; i < count; ++i) {
        QvSmartPtr<QvBmObject> object;
        if (objects[i]) {
            object = qvQueryX<QvBmObject>(objects[i]);
            if (!object) throw QvError_NotThatKindOfClass(objects[i]->isA(), QvBmObject::desc());
        }
        QvLmClass* cls = object ? ctx.classesContainer->find(object->isA()) : nullptr;
        const QvLmVariant value{QvVariant(QvRxObjectPtr(object))};
        handles.append(ctx.outQueue->addDynamicProperty(cls, value));
    }
    return handles;
}

void writeHandleArray(const QvArray<QvBmCondInt16>& handles, QvStreamBuf* stream) {
    QvBmCondInt16Writer element;
    QvArrayWriter<QvBmCondInt16, QvObjectsAllocator<QvBmCondInt16>> writer(
        qvbmElementContext<QvArray<QvBmCondInt16, QvObjectsAllocator<QvBmCondInt16>>>(element, true));
    writer.write(handles, stream);
}

void writeObjectPtrInit(const Ctx& ctx, uint32_t expectedIndex, const QvSmartPtr<QvBmObject>& value,
                        QvStreamBuf* stream) {
    QvLmClass* expected = ctx.classesContainer->find(expectedIndex);
    const QvBmObjectPtrInitWriterContext pctx{ctx.listeners, ctx.opaqueValue, ctx.classesContainer, ctx.opaqueFlag,
                                              expected,      false,           ctx.outQueue};
    ObjectPtrInitWriter writer(pctx);
    writer.write(value, stream);
}

}  // namespace QvBm::Format::version2023::Internals
