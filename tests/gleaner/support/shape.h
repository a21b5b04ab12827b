#pragma once
// A short text of what a result variant holds, for comparing against the form an entry row names:
// obj(Class) / obj(null), blob(N), id(H), int32(V), double(V), u64(V), str(S), guid, weak, var(..),
// [a, b] for an untyped array, 265[..], 266[..], 269[..], 271[..] for typed ones.

#include <strake/blob.h>
#include <strake/bmobject.h>
#include <strake/variant.h>

#include <sstream>
#include <string>

namespace gleaner_test {

inline std::string shape(const QvLmVariant& v) {
    std::ostringstream o;
    switch (v.type()) {
    case QvVariant::kRxObject: {
        QvRxObject* p = v.getRxObjectPtr().get();
        if (!p) return "obj(null)";
        if (auto* blob = dynamic_cast<QvBmBlobObject*>(p))
            return "blob(" + std::to_string(blob->blobImpl()->size()) + ")";
        return "obj(" + (p->isA() ? p->isA()->name().toUtf8() : std::string("?")) + ")";
    }
    case QvVariant::kWeakRxObject:
        return v.isNullPointer() ? "weak(null)" : "weak";
    case QvVariant::kDbStub:
        return "id(" + std::to_string(QvDbStub::handleOf(v.getDbStubPtr()).value()) + ")";
    case QvVariant::kInt32:
        return "int32(" + std::to_string(v.getInt32()) + ")";
    case QvVariant::kUInt64:
        return "u64(" + std::to_string(v.getUInt64()) + ")";
    case QvVariant::kDouble:
        o << "double(" << v.getDouble() << ")";
        return o.str();
    case QvVariant::kString:
        return "str(" + v.getString().toUtf8() + ")";
    case QvVariant::kGUID:
        return "guid";
    case QvVariant::kEmpty:
        return "empty";
    default:
        break;
    }
    if (!v.isArray()) return "kind" + std::to_string(v.type());
    if (v.type() != QvVariant::kVariantArray) o << v.type();
    o << '[';
    const auto& items = v.getVariantArray();
    for (int32_t i = 0; i < items.length(); ++i) o << (i ? ", " : "") << shape(items[i]);
    o << ']';
    return o.str();
}

// The blob object a variant holds, or null.
inline QvBmBlobObjectImpl* blobOf(const QvLmVariant& v) {
    auto* blob = dynamic_cast<QvBmBlobObject*>(v.getRxObjectPtr().get());
    return blob ? blob->blobImpl() : nullptr;
}

}  // namespace gleaner_test
