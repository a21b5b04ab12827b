#pragma once
// Variants. A type code is (dimensions << 8) | element kind: 7 is a double, 263 an array of
// doubles, 519 an array of arrays of doubles. The array codes the modules use: 265 objects,
// 266 GUIDs, 269 element ids (stubs), 271 a map (array of [key, value] tuples), 272 an untyped
// array of variants (pairs, tuples, wrapped values).

#include <strake/export.h>
#include <strake/ids.h>
#include <strake/qvarray.h>
#include <strake/qvstring.h>
#include <strake/rxobject.h>

#include <cstdint>
#include <iosfwd>
#include <new>
#include <utility>

class QvLmProperty;
class QvLmVariant;

class STRAKE_API QvVariant {
public:
    using Type = int32_t;
    // Element kinds.
    static constexpr Type kEmpty = 0;
    static constexpr Type kBool = 1;
    static constexpr Type kInt8 = 2;
    static constexpr Type kUInt8 = 3;
    static constexpr Type kInt16 = 4;
    static constexpr Type kUInt16 = 5;
    static constexpr Type kInt32 = 6;
    static constexpr Type kDouble = 7;
    static constexpr Type kUInt32 = 8;
    static constexpr Type kRxObject = 9;
    static constexpr Type kGUID = 10;
    static constexpr Type kInt64 = 11;
    static constexpr Type kUInt64 = 12;
    static constexpr Type kDbStub = 13;
    static constexpr Type kString = 14;
    static constexpr Type kEntry = 15;    // element kind of a map: a [key, value] tuple
    static constexpr Type kVariant = 16;  // element kind of an untyped array
    static constexpr Type kWeakRxObject = 17;
    static constexpr Type kArray = 0x100;  // one dimension
    // Array codes.
    static constexpr Type kDoubleArray = kArray | kDouble;       // 263
    static constexpr Type kObjectArray = kArray | kRxObject;     // 265
    static constexpr Type kGUIDArray = kArray | kGUID;           // 266
    static constexpr Type kObjectIdArray = kArray | kDbStub;     // 269
    static constexpr Type kMap = kArray | kEntry;                // 271
    static constexpr Type kVariantArray = kArray | kVariant;     // 272
    static constexpr Type kDoubleArray2 = 2 * kArray | kDouble;  // 519

    QvVariant() noexcept {}
    QvVariant(bool v) : m_type(kBool) { m_u.i64 = v; }                     // NOLINT(google-explicit-constructor)
    QvVariant(int8_t v) : m_type(kInt8) { m_u.i64 = v; }                   // NOLINT
    QvVariant(uint8_t v) : m_type(kUInt8) { m_u.u64 = v; }                 // NOLINT
    QvVariant(int16_t v) : m_type(kInt16) { m_u.i64 = v; }                 // NOLINT
    QvVariant(uint16_t v) : m_type(kUInt16) { m_u.u64 = v; }               // NOLINT
    QvVariant(int32_t v) : m_type(kInt32) { m_u.i64 = v; }                 // NOLINT
    QvVariant(uint32_t v) : m_type(kUInt32) { m_u.u64 = v; }               // NOLINT
    QvVariant(int64_t v) : m_type(kInt64) { m_u.i64 = v; }                 // NOLINT
    QvVariant(uint64_t v) : m_type(kUInt64) { m_u.u64 = v; }               // NOLINT
    QvVariant(double v) : m_type(kDouble) { m_u.d = v; }                   // NOLINT
    QvVariant(const QvString& v) : m_type(kString) { hold(v); }            // NOLINT
    QvVariant(const char16_t* v) : m_type(kString) { hold(QvString(v)); }  // NOLINT
    QvVariant(const QvRxObjectPtr& v) : m_type(kRxObject) { hold(v); }     // NOLINT

    // A QvVariant carries no array elements: copied or moved from an array variant it keeps the
    // type code only.
    QvVariant(const QvVariant& other) : QvVariant(other, kWithoutArray) {}
    QvVariant(QvVariant&& other) noexcept : QvVariant(std::move(other), kWithoutArray) {}
    QvVariant& operator=(const QvVariant& other) {
        assign(other, kWithoutArray);
        return *this;
    }
    QvVariant& operator=(QvVariant&& other) noexcept {
        take(other, kWithoutArray);
        return *this;
    }
    virtual ~QvVariant() {
        if (m_held != kHoldsNothing) drop();
    }

    Type type() const { return m_type; }
    Type varType() const { return m_type; }

    // Integer getters accept every integer kind and bool, converting as C++ does; getDouble also
    // takes integers. Any other kind raises QvError 295.
    bool getBool() const;
    int8_t getInt8() const;
    uint8_t getUInt8() const;
    int16_t getInt16() const;
    uint16_t getUInt16() const;
    int32_t getInt32() const;
    uint32_t getUInt32() const;
    int64_t getInt64() const;
    uint64_t getUInt64() const;
    double getDouble() const;
    // The empty variant gives the empty string; another kind raises QvError 295.
    const QvString& getString() const;
    // The object pointer held; a null pointer for every variant that holds no counted object.
    const QvRxObjectPtr& getRxObjectPtr() const;

    QvVariant& setBool(bool v) { return *this = QvVariant(v); }
    QvVariant& setInt32(int32_t v) { return *this = QvVariant(v); }
    QvVariant& setDouble(double v) { return *this = QvVariant(v); }
    QvVariant& setString(const QvString& v) { return *this = QvVariant(v); }
    QvVariant& setRxObjectPtr(const QvRxObjectPtr& v) { return *this = QvVariant(v); }

protected:
    // What a weak pointer points to, kept beside its address by the setter that made it.
    enum class WeakKind : uint8_t { kObject, kClass, kProperty };
    struct Weak {
        void* address;
        WeakKind kind;
    };
    union Scalar {
        int64_t i64;
        uint64_t u64;
        double d;
        QvDbStub* stub;
        Weak weak;
        QvGUID guid;
        Scalar() : guid() {}
    };
    static_assert(sizeof(Weak) <= sizeof(QvGUID), "a weak pointer and its kind fit the scalar");
    // What the payload holds besides the scalar. Only the kinds that need a string, a counted
    // object or an array construct one, so scalar and empty variants are made, copied and
    // destroyed without touching any counted buffer.
    enum Held : uint8_t { kHoldsNothing, kHoldsString, kHoldsObject, kHoldsArray };
    enum ArrayRule : bool { kWithoutArray = false, kWithArray = true };

    QvVariant(const QvVariant& other, ArrayRule rule)
        : m_type(other.m_type), m_u(other.m_held == kHoldsNothing ? other.m_u : Scalar()) {
        if (other.m_held != kHoldsNothing) copyHeld(other, rule);
    }
    QvVariant(QvVariant&& other, ArrayRule rule) noexcept
        : m_type(other.m_type), m_u(other.m_held == kHoldsNothing ? other.m_u : Scalar()) {
        if (other.m_held != kHoldsNothing) stealHeld(other, rule);
        other.m_type = kEmpty;
    }
    void assign(const QvVariant& other, ArrayRule rule) {
        if (m_held == kHoldsNothing && other.m_held == kHoldsNothing) {
            m_type = other.m_type;
            m_u = other.m_u;
        } else if (this != &other) {
            assignHeld(other, rule);
        }
    }
    void take(QvVariant& other, ArrayRule rule) noexcept {
        if (this == &other) return;
        if (m_held != kHoldsNothing) return takeHeld(other, rule);
        m_type = other.m_type;
        if (other.m_held == kHoldsNothing) m_u = other.m_u;
        else stealHeld(other, rule);
        other.m_type = kEmpty;
    }

    // Out of line: the payload kinds. hold, copyHeld and stealHeld expect this variant to hold
    // nothing yet. assignHeld replaces what is held only once the copy has succeeded, and
    // takeHeld lets go of it only after the other variant is taken, which may live inside it.
    void hold(const QvString& text);
    void hold(QvString&& text);
    void hold(const QvRxObjectPtr& object);
    void holdArray(const QvArray<QvLmVariant>& items);
    void copyHeld(const QvVariant& other, ArrayRule rule);
    void stealHeld(QvVariant& other, ArrayRule rule) noexcept;
    void assignHeld(const QvVariant& other, ArrayRule rule);
    void takeHeld(QvVariant& other, ArrayRule rule) noexcept;
    // Destroys what is held; the variant keeps its type code and holds a zero scalar.
    void drop() noexcept;

    bool isIntegerKind() const;
    [[noreturn]] void wrongKind() const;

    Type m_type = kEmpty;
    Held m_held = kHoldsNothing;
    union {
        Scalar m_u{};
        QvString m_string;
        QvRxObjectPtr m_object;
        QvArray<QvLmVariant> m_array;
    };
};

class STRAKE_API QvLmVariant : public QvVariant {
public:
    QvLmVariant() noexcept {}
    // A QvLmVariant passed as its base keeps its elements.
    QvLmVariant(const QvVariant& v) : QvVariant(v, kWithArray) {}                 // NOLINT(google-explicit-constructor)
    QvLmVariant(QvVariant&& v) noexcept : QvVariant(std::move(v), kWithArray) {}  // NOLINT
    QvLmVariant(QvDbStub* stub) {
        m_type = kDbStub;
        m_u.stub = stub;
    }  // NOLINT
    QvLmVariant(const QvGUID& guid) {
        m_type = kGUID;
        m_u.guid = guid;
    }  // NOLINT
    // An untyped array (type 272).
    QvLmVariant(const QvArray<QvLmVariant>& items);  // NOLINT
    // A typed array: `type` must have at least one dimension, else QvError 295.
    QvLmVariant(Type type, const QvArray<QvLmVariant>& items);

    QvLmVariant(const QvLmVariant& other) : QvVariant(other, kWithArray) {}
    QvLmVariant(QvLmVariant&& other) noexcept : QvVariant(std::move(other), kWithArray) {}
    QvLmVariant& operator=(const QvLmVariant& other) {
        assign(other, kWithArray);
        return *this;
    }
    QvLmVariant& operator=(QvLmVariant&& other) noexcept {
        take(other, kWithArray);
        return *this;
    }
    ~QvLmVariant() override {}

    // A variant that holds nothing; the same object every time.
    static const QvLmVariant& empty();
    // Dimensions of an array type code; 0 for a type that is not an array type.
    static int32_t getDimsCount(Type type) { return (type >> 8) & 0xFF; }

    bool isEmpty() const { return m_type == kEmpty; }
    bool isArray() const { return getDimsCount(m_type) != 0; }

    // The GUID held, or QvError 295.
    const QvGUID& getGUID() const;
    // The stub held; null for the empty variant; QvError 295 for another kind.
    QvDbStub* getDbStubPtr() const;
    // The elements of an array variant (any array type); an empty array for a variant that holds
    // no array, so that a caller's length check fails rather than reading a wrong kind.
    const QvArray<QvLmVariant>& getVariantArray() const;
    // The same elements, read as a tuple.
    const QvArray<QvLmVariant>& getVariantTuple() const { return getVariantArray(); }

    // Weak pointers (type kWeakRxObject): no reference is taken. Each setter records what the
    // pointer points to, an object of the object system, a class descriptor or a property
    // descriptor, and each getter gives the pointer of its own kind only: a descriptor is no object
    // and is never handed out as one.
    QvLmVariant& setRxObjectWeakPtr(QvRxObject* object);
    QvLmVariant& setRxClassWeakPtr(const QvRxClass* cls);
    QvLmVariant& setLmPropertyWeakPtr(const QvLmProperty* property);
    // The object referred to, weakly or counted; null for every other variant.
    QvRxObject* getRxObjectWeakPtr() const;
    // The descriptor of a weak variant of that kind; null for every other variant.
    QvRxClass* getRxClassWeakPtr() const;
    QvLmProperty* getLmPropertyWeakPtr() const;
    // An empty variant, or one of a pointer, weak of any kind or counted, that points to nothing.
    bool isNullPointer() const;

    // Deep comparison: same type and equal contents (objects by identity).
    friend STRAKE_API bool operator==(const QvLmVariant& a, const QvLmVariant& b);
    friend bool operator!=(const QvLmVariant& a, const QvLmVariant& b) { return !(a == b); }
    friend STRAKE_API std::ostream& operator<<(std::ostream& out, const QvLmVariant& v);

private:
    QvLmVariant& setWeak(const void* address, WeakKind kind);
    // The address of a weak pointer of that kind, else null.
    void* weakOfKind(WeakKind kind) const;
};

// For test output: a short readable form.
STRAKE_API std::ostream& operator<<(std::ostream& out, const QvLmVariant& v);
