#include "host/shape.h"

#include <algorithm>

int ShapeObject::NumberOfCurves(TimeValue) { return int(curves_.size()); }

int ShapeObject::NumberOfPieces(TimeValue t, int curve) {
    if (curve < 0 || curve >= NumberOfCurves(t))
        return 0;
    const ShapeCurve& c = curves_[curve];
    const int knots = int(c.knots.size());
    if (knots < 2)
        return 0;
    return c.closed ? knots : knots - 1;
}

Point3 ShapeObject::InterpPiece3D(TimeValue t, int curve, int piece, float param, int) {
    if (piece < 0 || piece >= NumberOfPieces(t, curve))
        return Point3();
    const ShapeCurve& c = curves_[curve];
    const ShapeKnot& a = c.knots[piece];
    const ShapeKnot& b = c.knots[(piece + 1) % c.knots.size()];
    const float u = std::clamp(param, 0.0f, 1.0f), v = 1 - u;
    return a.p * (v * v * v) + a.out * (3 * v * v * u) + b.in * (3 * v * u * u) + b.p * (u * u * u);
}
