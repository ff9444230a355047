/*
 * Angle, vector and quaternion maths, with Euler angles in degrees and the limit of RotateTowards
 * in radians. FromEuler and ToEuler share one order, yaw about y times pitch about x times roll
 * about z, so a change to one must be matched in the other. LookRotation turns the z axis onto the
 * forward direction.
 */
#include "platform/math.hpp"

#include <algorithm>

namespace pl {

float NormalizeAngle(float degrees) {
    if (!std::isfinite(degrees))
        return 0.0f;
    float a = std::fmod(degrees, 360.0f);
    if (a < 0.0f)
        a += 360.0f;
    // A tiny negative remainder such as -1e-8 rounds to exactly 360 when 360 is added, so this
    // brings it to 0 and keeps the result below 360.
    if (a >= 360.0f)
        a -= 360.0f;
    return a;
}

// Turns current by at most maxRadians and keeps its length; target gives the direction alone. A
// near-zero vector on either side returns current unchanged.
Vec3 RotateTowards(Vec3 current, Vec3 target, float maxRadians) {
    float lenCurrent = Length(current);
    float lenTarget = Length(target);
    if (lenCurrent < 1e-12f || lenTarget < 1e-12f)
        return current;
    Vec3 a = current / lenCurrent;
    Vec3 b = target / lenTarget;
    // Rounding can push the dot product just past 1, where acos would give NaN.
    float cosAngle = std::clamp(Dot(a, b), -1.0f, 1.0f);
    float angle = std::acos(cosAngle);
    if (angle <= maxRadians || angle < 1e-7f)
        return b * lenCurrent;
    // Rotate a toward b in their common plane.
    Vec3 axis = Cross(a, b);
    float axisLen = Length(axis);
    Vec3 perp;
    if (axisLen < 1e-7f) {
        // Opposite directions: any perpendicular will do; prefer one in the x-y plane.
        perp = Length(Cross(a, {0, 0, 1})) > 1e-4f ? Normalize(Cross({0, 0, 1}, a))
                                                   : Normalize(Cross({0, 1, 0}, a));
    } else {
        // The part of b at right angles to a, so that a and perp span the plane of the turn.
        perp = Normalize(b - a * cosAngle);
    }
    Vec3 r = a * std::cos(maxRadians) + perp * std::sin(maxRadians);
    return r * lenCurrent;
}

Quat Quat::AngleAxis(float degrees, Vec3 axis) {
    Vec3 n = Normalize(axis);
    float h = degrees * kDegToRad * 0.5f;
    float s = std::sin(h);
    return {n.x * s, n.y * s, n.z * s, std::cos(h)};
}

Quat Quat::operator*(Quat o) const {
    return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y - x * o.z + y * o.w + z * o.x,
            w * o.z + x * o.y - y * o.x + z * o.w, w * o.w - x * o.x - y * o.y - z * o.z};
}

// Expects a unit quaternion: this shortcut for q * v * conjugate(q) does no normalising.
Vec3 Quat::Rotate(Vec3 v) const {
    Vec3 u{x, y, z};
    Vec3 t = Cross(u, v) * 2.0f;
    return v + t * w + Cross(u, t);
}

Quat Quat::FromEuler(Vec3 d) {
    return AngleAxis(d.y, {0, 1, 0}) * AngleAxis(d.x, {1, 0, 0}) * AngleAxis(d.z, {0, 0, 1});
}

Vec3 Quat::ToEuler() const {
    // Rotation matrix entries of R = Ry * Rx * Rz.
    float m02 = 2 * (x * z + w * y);
    float m12 = 2 * (y * z - w * x);
    float m22 = 1 - 2 * (x * x + y * y);
    float m10 = 2 * (x * y + w * z);
    float m11 = 1 - 2 * (x * x + z * z);
    float m00 = 1 - 2 * (y * y + z * z);
    float m20 = 2 * (x * z - w * y);
    // m12 is -sin(pitch), so pitch comes out within 90 degrees of level; -30 is returned as 330.
    float sx = std::clamp(-m12, -1.0f, 1.0f);
    float ex = std::asin(sx);
    float ey, ez;
    if (std::fabs(sx) < 0.9999995f) {
        ey = std::atan2(m02, m22);
        ez = std::atan2(m10, m11);
    } else {
        // Looking straight up or down: put all of the turn into yaw.
        ey = std::atan2(-m20, m00);
        ez = 0.0f;
    }
    return {NormalizeAngle(ex * kRadToDeg), NormalizeAngle(ey * kRadToDeg),
            NormalizeAngle(ez * kRadToDeg)};
}

Quat Quat::LookRotation(Vec3 forward, Vec3 up) {
    Vec3 f = Normalize(forward);
    if (Length(f) == 0.0f)
        return Identity();
    Vec3 r = Cross(up, f);
    // up is nearly parallel to forward here, so z, and then x, stands in for it.
    if (Length(r) < 1e-6f)
        r = Cross({0, 0, 1}, f);
    if (Length(r) < 1e-6f)
        r = Cross({1, 0, 0}, f);
    r = Normalize(r);
    Vec3 u = Cross(f, r);
    // Columns r, u, f form the rotation matrix.
    float m00 = r.x, m01 = u.x, m02 = f.x;
    float m10 = r.y, m11 = u.y, m12 = f.y;
    float m20 = r.z, m21 = u.z, m22 = f.z;
    float trace = m00 + m11 + m22;
    Quat q;
    // s is four times the component that the branch solves without a division; choosing by trace
    // and diagonal keeps it well above 0. For identity, trace 3 gives s = 4 and w = 1.
    if (trace > 0) {
        float s = std::sqrt(trace + 1.0f) * 2;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return {q.x / n, q.y / n, q.z / n, q.w / n};
}

}  // namespace pl
