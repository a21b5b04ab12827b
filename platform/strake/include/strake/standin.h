#pragma once
// Classes of the object model that no record describes yet have no C++ class of their own: a
// constant table of names stands for them. Each row gets a descriptor on first use, and the
// objects it creates are QvBmStandInObject, whose isA() is that descriptor. A class that gains a
// record leaves the table and becomes a generated class.

#include <strake/bmobject.h>
#include <strake/export.h>
#include <strake/lmclass.h>

#include <cstdint>

struct QvBmStandInRow {
    const char16_t* name;
    QvLmClass* (*parent)();
};

class STRAKE_API QvBmStandInObject : public QvBmObject {
public:
    explicit QvBmStandInObject(QvLmClass* cls);
    ~QvBmStandInObject() override;
    QvRxClass* isA() const override;

private:
    QvLmClass* m_class;
};

// The descriptors of a table's rows, each made on first use and kept for the process.
class STRAKE_API QvBmStandInTable {
public:
    QvBmStandInTable(const QvBmStandInRow* rows, uint32_t count);
    ~QvBmStandInTable();
    QvBmStandInTable(const QvBmStandInTable&) = delete;
    QvBmStandInTable& operator=(const QvBmStandInTable&) = delete;

    // QvError_InvalidIndex past the last row.
    QvLmClass* desc(uint32_t row) const;
    uint32_t count() const { return m_count; }

private:
    struct Made;
    const QvBmStandInRow* m_rows;
    uint32_t m_count;
    Made* m_made;
};

// The descriptor of row `row` of the object model's stand-in table (generated into libstrake_objmodel).
STRAKE_API QvLmClass* qvbmStandInClass(uint32_t row);
