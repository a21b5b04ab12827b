/*
 * Keeps one value of many kinds in a union and manages the life of those that own something.
 * m_type says what the value is, while m_held says which union member is a live object to destroy;
 * the two can differ, as an empty array has an array type yet holds nothing. hold, copyHeld,
 * stealHeld and drop build, copy, move and end the held member; assignHeld copies before it takes,
 * and takeHeld sets the old content aside until the new is in place.
 */
#include <strake/variant.h>

#include <cstring>
#include <ostream>

// A QvArray is its buffer pointer alone, so a moved variant hands the pointer over bitwise: the
// reference it carries goes with it, and neither the buffer's count nor the shared empty one's
// is touched.
static_assert(sizeof(QvArray<QvLmVariant>) == sizeof(void*));

// Builds over the union's storage without ending what was there, so the variant must hold nothing
// when this is called. m_held is set last: if the copy throws, drop() will not destroy a string
// that was never made.
void QvVariant::hold(const QvString& text) {
    ::new (static_cast<void*>(&m_string)) QvString(text);
    m_held = kHoldsString;
}

void QvVariant::hold(QvString&& text) {
    ::new (static_cast<void*>(&m_string)) QvString(std::move(text));
    m_held = kHoldsString;
}

void QvVariant::hold(const QvRxObjectPtr& object) {
    ::new (static_cast<void*>(&m_object)) QvRxObjectPtr(object);
    m_held = kHoldsObject;
}

void QvVariant::holdArray(const QvArray<QvLmVariant>& items) {
    // An array without elements or room is held as nothing: getVariantArray gives the shared empty
    // array for it all the same, and the variant is then copied and destroyed without touching the
    // empty buffer's count.
    if (items.usesSharedEmptyBuffer()) return;
    ::new (static_cast<void*>(&m_array)) QvArray<QvLmVariant>(items);
    m_held = kHoldsArray;
}

// Expects a variant that holds nothing, and does not copy the type or scalars. Under kWithoutArray
// an array is passed over and nothing is held.
void QvVariant::copyHeld(const QvVariant& other, ArrayRule rule) {
    switch (other.m_held) {
    case kHoldsString:
        hold(other.m_string);
        break;
    case kHoldsObject:
        hold(other.m_object);
        break;
    case kHoldsArray:
        if (rule == kWithArray) holdArray(other.m_array);
        break;
    case kHoldsNothing:
        break;
    }
}

void QvVariant::stealHeld(QvVariant& other, ArrayRule rule) noexcept {
    switch (other.m_held) {
    case kHoldsString:
        hold(std::move(other.m_string));
        break;
    case kHoldsObject:
        ::new (static_cast<void*>(&m_object)) QvRxObjectPtr(other.m_object.detach(), kQvRxObjectAttach);
        m_held = kHoldsObject;
        break;
    case kHoldsArray:
        if (rule == kWithoutArray) break;  // dropped with the rest of the other variant below
        std::memcpy(static_cast<void*>(&m_array), static_cast<const void*>(&other.m_array), sizeof(m_array));
        m_held = kHoldsArray;
        // Without this, other's drop() would release the same buffer a second time.
        other.m_held = kHoldsNothing;  // its pointer now belongs to this variant
        ::new (static_cast<void*>(&other.m_u)) Scalar();
        return;
    case kHoldsNothing:
        return;
    }
    // Ends the moved-from string or the detached pointer, or releases an array that the rule left
    // out, so that other holds nothing afterwards.
    other.drop();
}

void QvVariant::assignHeld(const QvVariant& other, ArrayRule rule) {
    // Copying first means a throw leaves this variant unchanged, and a source inside this
    // variant's own array is read while still alive. The rule is applied here, so take() can carry
    // over whatever the copy holds.
    QvVariant copy(other, rule);
    take(copy, kWithArray);
}

void QvVariant::takeHeld(QvVariant& other, ArrayRule rule) noexcept {
    // The old content lives on until return: other may be an element of the array held here, and
    // releasing that buffer first would destroy other before it is taken.
    QvVariant old(std::move(*this), kWithArray);
    take(other, rule);
}

// Ends the held member and starts a fresh Scalar, so that m_u may be used again; m_type is left as
// it was.
void QvVariant::drop() noexcept {
    switch (m_held) {
    case kHoldsString:
        m_string.~QvString();
        break;
    case kHoldsObject:
        m_object.~QvRxObjectPtr();
        break;
    case kHoldsArray:
        m_array.~QvArray<QvLmVariant>();
        break;
    case kHoldsNothing:
        return;
    }
    m_held = kHoldsNothing;
    ::new (static_cast<void*>(&m_u)) Scalar();
}

bool QvVariant::isIntegerKind() const {
    switch (m_type) {
    case kBool:
    case kInt8:
    case kUInt8:
    case kInt16:
    case kUInt16:
    case kInt32:
    case kUInt32:
    case kInt64:
    case kUInt64:
        return true;
    default:
        return false;
    }
}

void QvVariant::wrongKind() const { throw QvError(eInvalidInput); }

namespace {
template <class T>
T integerOf(const QvVariant& v, int64_t i, uint64_t u, bool isUnsigned) {
    return isUnsigned ? static_cast<T>(u) : static_cast<T>(i);
}
}  // namespace

// Each getter accepts any integer kind, kBool included, reads the 64-bit member that matches its
// sign and narrows without a range test: a stored 300 read by getInt8 gives 44.
#define STRAKE_INT_GETTER(Name, T)                                                                  \
    T QvVariant::Name() const {                                                                     \
        if (!isIntegerKind()) wrongKind();                                                          \
        bool uns = m_type == kUInt8 || m_type == kUInt16 || m_type == kUInt32 || m_type == kUInt64; \
        return integerOf<T>(*this, m_u.i64, m_u.u64, uns);                                          \
    }
STRAKE_INT_GETTER(getInt8, int8_t)
STRAKE_INT_GETTER(getUInt8, uint8_t)
STRAKE_INT_GETTER(getInt16, int16_t)
STRAKE_INT_GETTER(getUInt16, uint16_t)
STRAKE_INT_GETTER(getInt32, int32_t)
STRAKE_INT_GETTER(getUInt32, uint32_t)
STRAKE_INT_GETTER(getInt64, int64_t)
STRAKE_INT_GETTER(getUInt64, uint64_t)
#undef STRAKE_INT_GETTER

bool QvVariant::getBool() const {
    if (!isIntegerKind()) wrongKind();
    return m_u.u64 != 0;
}

double QvVariant::getDouble() const {
    if (m_type == kDouble) return m_u.d;
    if (!isIntegerKind()) wrongKind();
    // Read as signed, values from 2^63 up would come out negative, the largest as -1. Narrower
    // unsigned kinds fit int64_t.
    if (m_type == kUInt64) return static_cast<double>(m_u.u64);
    return static_cast<double>(m_u.i64);
}

const QvString& QvVariant::getString() const {
    if (m_held == kHoldsString) return m_string;
    if (m_type == kEmpty) return QvString::kEmpty;
    wrongKind();
}

const QvRxObjectPtr& QvVariant::getRxObjectPtr() const {
    // Does not throw: a variant of any kind that holds no object gives this shared null pointer.
    static const QvRxObjectPtr kNull;
    return m_held == kHoldsObject ? m_object : kNull;
}

// ---------------------------------------------------------------------------------------------

QvLmVariant::QvLmVariant(const QvArray<QvLmVariant>& items) {
    m_type = kVariantArray;
    holdArray(items);
}

QvLmVariant::QvLmVariant(Type type, const QvArray<QvLmVariant>& items) {
    if (getDimsCount(type) == 0) throw QvError(eInvalidInput);
    m_type = type;
    holdArray(items);
}

const QvLmVariant& QvLmVariant::empty() {
    static const QvLmVariant kEmptyVariant;
    return kEmptyVariant;
}

const QvGUID& QvLmVariant::getGUID() const {
    if (m_type != kGUID) wrongKind();
    return m_u.guid;
}

QvDbStub* QvLmVariant::getDbStubPtr() const {
    if (m_type == kDbStub) return m_u.stub;
    if (m_type == kEmpty) return nullptr;
    wrongKind();
}

const QvArray<QvLmVariant>& QvLmVariant::getVariantArray() const {
    // Returned whenever no array is held, which covers both an empty array and a variant of
    // another kind; check the type to tell them apart.
    static const QvArray<QvLmVariant> kNone;
    return m_held == kHoldsArray ? m_array : kNone;
}

// Assigning a blank variant first releases any held content, since m_u is only usable when nothing
// is held. The address takes no reference, so the target must outlive its use through this
// variant.
QvLmVariant& QvLmVariant::setWeak(const void* address, WeakKind kind) {
    *this = QvLmVariant();
    m_type = kWeakRxObject;
    m_u.weak = Weak{const_cast<void*>(address), kind};
    return *this;
}

QvLmVariant& QvLmVariant::setRxObjectWeakPtr(QvRxObject* object) { return setWeak(object, WeakKind::kObject); }
QvLmVariant& QvLmVariant::setRxClassWeakPtr(const QvRxClass* cls) { return setWeak(cls, WeakKind::kClass); }
QvLmVariant& QvLmVariant::setLmPropertyWeakPtr(const QvLmProperty* property) {
    return setWeak(property, WeakKind::kProperty);
}

// A pointer stored under another kind gives null, so the callers' casts from void* go back only to
// the type that was stored.
void* QvLmVariant::weakOfKind(WeakKind kind) const {
    return m_type == kWeakRxObject && m_u.weak.kind == kind ? m_u.weak.address : nullptr;
}

QvRxObject* QvLmVariant::getRxObjectWeakPtr() const {
    if (m_held == kHoldsObject) return m_object.get();
    return static_cast<QvRxObject*>(weakOfKind(WeakKind::kObject));
}

QvRxClass* QvLmVariant::getRxClassWeakPtr() const { return static_cast<QvRxClass*>(weakOfKind(WeakKind::kClass)); }

QvLmProperty* QvLmVariant::getLmPropertyWeakPtr() const {
    return static_cast<QvLmProperty*>(weakOfKind(WeakKind::kProperty));
}

bool QvLmVariant::isNullPointer() const {
    switch (m_type) {
    case kEmpty:
        return true;
    case kWeakRxObject:
        return m_u.weak.address == nullptr;
    case kRxObject:
        return !getRxObjectPtr();
    default:
        return false;
    }
}

bool operator==(const QvLmVariant& a, const QvLmVariant& b) {
    // Values are not converted to a common type: a kInt16 of 5 and a kInt32 of 5 are unequal.
    if (a.m_type != b.m_type) return false;
    switch (a.m_type) {
    case QvVariant::kEmpty:
        return true;
    case QvVariant::kDouble:
        // Compared as doubles, not by bits: 0.0 equals -0.0, and a NaN differs from itself.
        return a.m_u.d == b.m_u.d;
    case QvVariant::kString:
        return a.getString() == b.getString();
    case QvVariant::kRxObject:
        return a.getRxObjectPtr().get() == b.getRxObjectPtr().get();
    case QvVariant::kWeakRxObject:
        return a.m_u.weak.address == b.m_u.weak.address && a.m_u.weak.kind == b.m_u.weak.kind;
    case QvVariant::kDbStub:
        return a.m_u.stub == b.m_u.stub;
    case QvVariant::kGUID:
        return a.m_u.guid == b.m_u.guid;
    default:
        if (QvLmVariant::getDimsCount(a.m_type) != 0) return a.getVariantArray() == b.getVariantArray();
        // All 64 bits are compared, so narrow kinds must be stored with the whole member filled.
        return a.m_u.u64 == b.m_u.u64;
    }
}

std::ostream& operator<<(std::ostream& out, const QvLmVariant& v) {
    switch (v.type()) {
    case QvVariant::kEmpty:
        return out << "empty";
    case QvVariant::kBool:
        return out << (v.getBool() ? "true" : "false");
    case QvVariant::kDouble:
        return out << v.getDouble();
    case QvVariant::kString:
        return out << '"' << v.getString() << '"';
    case QvVariant::kRxObject:
        return out << "object " << static_cast<const void*>(v.getRxObjectPtr().get());
    case QvVariant::kWeakRxObject:
        switch (v.m_u.weak.kind) {
        case QvLmVariant::WeakKind::kObject:
            out << "weak ";
            break;
        case QvLmVariant::WeakKind::kClass:
            out << "weak class ";
            break;
        case QvLmVariant::WeakKind::kProperty:
            out << "weak property ";
            break;
        }
        return out << static_cast<const void*>(v.m_u.weak.address);
    case QvVariant::kDbStub:
        return out << "stub " << QvDbStub::handleOf(v.getDbStubPtr()).value();
    case QvVariant::kGUID:
        return out << "guid";
    case QvVariant::kUInt8:
    case QvVariant::kUInt16:
    case QvVariant::kUInt32:
    case QvVariant::kUInt64:
        // Widened so that a uint8_t prints as a number and not as a character, and kept unsigned
        // so that values from 2^63 up do not print as negative.
        return out << v.getUInt64();
    default:
        break;
    }
    if (!v.isArray()) return out << v.getInt64();
    out << v.type() << '[';
    const auto& items = v.getVariantArray();
    // Elements print through this same operator, so nested arrays nest their brackets.
    for (int32_t i = 0; i < items.length(); ++i) out << (i ? ", " : "") << items[i];
    return out << ']';
}
