#pragma once
// Value types of the SDK that fields of the object model hold: the colour, the type id and the ids
// that hold an element id (category, colour, material and parameter ids).

#include <strake/ids.h>
#include <strake/qvstring.h>

#include <cstdint>

// A colour: how it is given (its method, a number) and its red, green and blue channels.
class QvBmCmColor {
public:
    constexpr QvBmCmColor() = default;
    constexpr QvBmCmColor(int32_t method, uint8_t red, uint8_t green, uint8_t blue)
        : m_method(method), m_red(red), m_green(green), m_blue(blue) {}

    int32_t colorMethod() const { return m_method; }
    uint8_t red() const { return m_red; }
    uint8_t green() const { return m_green; }
    uint8_t blue() const { return m_blue; }
    void setColorMethod(int32_t method) { m_method = method; }
    void setRGB(uint8_t red, uint8_t green, uint8_t blue) {
        m_red = red;
        m_green = green;
        m_blue = blue;
    }

    friend bool operator==(const QvBmCmColor& a, const QvBmCmColor& b) {
        return a.m_method == b.m_method && a.m_red == b.m_red && a.m_green == b.m_green && a.m_blue == b.m_blue;
    }

private:
    int32_t m_method = 0;
    uint8_t m_red = 0;
    uint8_t m_green = 0;
    uint8_t m_blue = 0;
};

// The id of a category element: an element id, written by the element-id writers unchanged.
class QvBmCategoryId : public QvBmObjectId {
public:
    using QvBmObjectId::QvBmObjectId;
    constexpr QvBmCategoryId(const QvBmObjectId& id) : QvBmObjectId(id) {}  // NOLINT(google-explicit-constructor)
};
static_assert(sizeof(QvBmCategoryId) == 8);

// A type identifier: the text it is built from, which asString gives back. Ordered by that text,
// so that a map keyed by type ids keeps every distinct one.
class QvBmVizudTypeId {
public:
    QvBmVizudTypeId() = default;
    explicit QvBmVizudTypeId(const QvString& text) : m_text(text) {}

    const QvString& asString() const { return m_text; }
    bool isEmpty() const { return m_text.isEmpty(); }

    friend bool operator==(const QvBmVizudTypeId& a, const QvBmVizudTypeId& b) { return a.m_text == b.m_text; }
    friend bool operator!=(const QvBmVizudTypeId& a, const QvBmVizudTypeId& b) { return !(a == b); }
    friend bool operator<(const QvBmVizudTypeId& a, const QvBmVizudTypeId& b) { return a.m_text < b.m_text; }

private:
    QvString m_text;
};

// The ids of a colour and of a material: element ids of their own type, each written by its own
// named writer.
class QvBmColorId : public QvBmObjectId {
public:
    using QvBmObjectId::QvBmObjectId;
    constexpr explicit QvBmColorId(const QvBmObjectId& id) : QvBmObjectId(id) {}
};
static_assert(sizeof(QvBmColorId) == 8);

class QvBmMaterialId : public QvBmObjectId {
public:
    using QvBmObjectId::QvBmObjectId;
    constexpr explicit QvBmMaterialId(const QvBmObjectId& id) : QvBmObjectId(id) {}
};
static_assert(sizeof(QvBmMaterialId) == 8);

// The id of a parameter: the id of the element that defines it.
class QvBmParameterId {
public:
    constexpr QvBmParameterId() = default;
    constexpr explicit QvBmParameterId(const QvBmObjectId& id) : m_id(id) {}
    constexpr const QvBmObjectId& elementId() const { return m_id; }

    friend bool operator==(const QvBmParameterId& a, const QvBmParameterId& b) { return a.m_id == b.m_id; }
    friend bool operator<(const QvBmParameterId& a, const QvBmParameterId& b) { return a.m_id < b.m_id; }

private:
    QvBmObjectId m_id;
};
static_assert(sizeof(QvBmParameterId) == 8);
