// Shapes: curves made of knots, each piece a cubic Bezier from one knot to the next (and from the last back to the
// first on a closed curve). A knot's handles default to its point, which makes straight pieces.
#pragma once

#include <vector>

#include "host/object.h"

inline constexpr int PARAM_SIMPLE = 0;

inline constexpr Class_ID SPLINE_SHAPE_CLASS_ID{0x6e1f0a55, 0x1c2d3e4f};

struct ShapeKnot {
    Point3 p;
    Point3 in;   // handle toward the previous knot
    Point3 out;  // handle toward the next knot

    ShapeKnot(const Point3& point) : p(point), in(point), out(point) {}
    ShapeKnot(const Point3& point, const Point3& inHandle, const Point3& outHandle)
        : p(point), in(inHandle), out(outHandle) {}
};

struct ShapeCurve {
    std::vector<ShapeKnot> knots;
    bool closed = false;
};

class HOSTSTUB_API ShapeObject : public Object {
public:
    explicit ShapeObject(Class_ID cid = SPLINE_SHAPE_CLASS_ID) : Object(SHAPE_CLASS_ID, cid) {}

    virtual int NumberOfCurves(TimeValue t);
    // 0 for a curve out of range.
    virtual int NumberOfPieces(TimeValue t, int curve);
    // The point at param (0..1, clamped) along the piece; the origin for a curve or piece out of range. Every
    // parameter type is taken as PARAM_SIMPLE, the Bezier parameter itself.
    virtual Point3 InterpPiece3D(TimeValue t, int curve, int piece, float param, int ptype = PARAM_SIMPLE);

    void AddCurve(ShapeCurve curve) { curves_.push_back(std::move(curve)); }

private:
    std::vector<ShapeCurve> curves_;
};
