#pragma once
// Geometry value types. Their sizes are part of the format contract (blobs copy them byte for byte).

#include <strake/export.h>

#include <cmath>
#include <cstdint>

// Tolerance for geometric comparisons.
struct QvGeTol {
    double equalPoint = 1e-10;
    double equalVector = 1e-10;
};

namespace QvGeContext {
STRAKE_API extern const QvGeTol gTol;
}

struct QvGeVector2d {
    double x = 0, y = 0;
    constexpr QvGeVector2d() = default;
    constexpr QvGeVector2d(double xx, double yy) : x(xx), y(yy) {}
    double length() const { return std::hypot(x, y); }
    bool isEqualTo(const QvGeVector2d& v, const QvGeTol& tol = QvGeContext::gTol) const {
        return std::hypot(x - v.x, y - v.y) <= tol.equalVector;
    }
    friend bool operator==(const QvGeVector2d& a, const QvGeVector2d& b) { return a.x == b.x && a.y == b.y; }
};

struct QvGePoint2d {
    STRAKE_API static const QvGePoint2d kOrigin;
    double x = 0, y = 0;
    constexpr QvGePoint2d() = default;
    constexpr QvGePoint2d(double xx, double yy) : x(xx), y(yy) {}
    bool isEqualTo(const QvGePoint2d& p, const QvGeTol& tol = QvGeContext::gTol) const {
        return std::hypot(x - p.x, y - p.y) <= tol.equalPoint;
    }
    friend bool operator==(const QvGePoint2d& a, const QvGePoint2d& b) { return a.x == b.x && a.y == b.y; }
    // The order of map keys: by x, then by y. A NaN sorts after every number and with every other
    // NaN, so that a map keyed by points stays ordered whatever it holds.
    friend bool operator<(const QvGePoint2d& a, const QvGePoint2d& b) {
        if (before(a.x, b.x)) return true;
        if (before(b.x, a.x)) return false;
        return before(a.y, b.y);
    }

private:
    static bool before(double a, double b) { return !std::isnan(a) && (std::isnan(b) || a < b); }
};

struct QvGeVector3d {
    double x = 0, y = 0, z = 0;
    constexpr QvGeVector3d() = default;
    constexpr QvGeVector3d(double xx, double yy, double zz) : x(xx), y(yy), z(zz) {}
    double length() const { return std::sqrt(x * x + y * y + z * z); }
    bool isEqualTo(const QvGeVector3d& v, const QvGeTol& tol = QvGeContext::gTol) const {
        return QvGeVector3d(x - v.x, y - v.y, z - v.z).length() <= tol.equalVector;
    }
    friend bool operator==(const QvGeVector3d& a, const QvGeVector3d& b) {
        return a.x == b.x && a.y == b.y && a.z == b.z;
    }
};

struct QvGePoint3d {
    STRAKE_API static const QvGePoint3d kOrigin;
    double x = 0, y = 0, z = 0;
    constexpr QvGePoint3d() = default;
    constexpr QvGePoint3d(double xx, double yy, double zz) : x(xx), y(yy), z(zz) {}
    double distanceTo(const QvGePoint3d& p) const { return QvGeVector3d(x - p.x, y - p.y, z - p.z).length(); }
    bool isEqualTo(const QvGePoint3d& p, const QvGeTol& tol = QvGeContext::gTol) const {
        return distanceTo(p) <= tol.equalPoint;
    }
    friend bool operator==(const QvGePoint3d& a, const QvGePoint3d& b) {
        return a.x == b.x && a.y == b.y && a.z == b.z;
    }
};

struct QvGeExtents2d {
    STRAKE_API static const QvGeExtents2d kInvalid;
    QvGePoint2d minPoint{1e20, 1e20};
    QvGePoint2d maxPoint{-1e20, -1e20};
    constexpr QvGeExtents2d() = default;
    constexpr QvGeExtents2d(const QvGePoint2d& mn, const QvGePoint2d& mx) : minPoint(mn), maxPoint(mx) {}
    bool isValidExtents() const { return minPoint.x <= maxPoint.x && minPoint.y <= maxPoint.y; }
    bool isEqualTo(const QvGeExtents2d& e, const QvGeTol& tol = QvGeContext::gTol) const {
        return minPoint.isEqualTo(e.minPoint, tol) && maxPoint.isEqualTo(e.maxPoint, tol);
    }
    friend bool operator==(const QvGeExtents2d& a, const QvGeExtents2d& b) {
        return a.minPoint == b.minPoint && a.maxPoint == b.maxPoint;
    }
};

struct QvGeExtents3d {
    STRAKE_API static const QvGeExtents3d kInvalid;
    QvGePoint3d minPoint{1e20, 1e20, 1e20};
    QvGePoint3d maxPoint{-1e20, -1e20, -1e20};
    constexpr QvGeExtents3d() = default;
    constexpr QvGeExtents3d(const QvGePoint3d& mn, const QvGePoint3d& mx) : minPoint(mn), maxPoint(mx) {}
    bool isValidExtents() const {
        return minPoint.x <= maxPoint.x && minPoint.y <= maxPoint.y && minPoint.z <= maxPoint.z;
    }
    bool isEqualTo(const QvGeExtents3d& e, const QvGeTol& tol = QvGeContext::gTol) const {
        return minPoint.isEqualTo(e.minPoint, tol) && maxPoint.isEqualTo(e.maxPoint, tol);
    }
    friend bool operator==(const QvGeExtents3d& a, const QvGeExtents3d& b) {
        return a.minPoint == b.minPoint && a.maxPoint == b.maxPoint;
    }
};

// A 4 x 4 matrix of doubles, row by row; the identity by default.
struct QvGeMatrix3d {
    STRAKE_API static const QvGeMatrix3d kIdentity;
    double entry[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    constexpr QvGeMatrix3d() = default;
    double operator()(int row, int column) const { return entry[row][column]; }
    double& operator()(int row, int column) { return entry[row][column]; }
    bool isEqualTo(const QvGeMatrix3d& m, const QvGeTol& tol = QvGeContext::gTol) const {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                if (std::fabs(entry[r][c] - m.entry[r][c]) > tol.equalVector) return false;
        return true;
    }
    // Exact, entry by entry.
    friend bool operator==(const QvGeMatrix3d& a, const QvGeMatrix3d& b) {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                if (a.entry[r][c] != b.entry[r][c]) return false;
        return true;
    }
    friend bool operator!=(const QvGeMatrix3d& a, const QvGeMatrix3d& b) { return !(a == b); }
};

static_assert(sizeof(QvGePoint2d) == 16);
static_assert(sizeof(QvGeVector2d) == 16);
static_assert(sizeof(QvGePoint3d) == 24);
static_assert(sizeof(QvGeVector3d) == 24);
static_assert(sizeof(QvGeExtents2d) == 32);
static_assert(sizeof(QvGeExtents3d) == 48);
static_assert(sizeof(QvGeMatrix3d) == 128);
