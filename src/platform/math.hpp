// Vectors, rotations and colours shared by the game and the engine.
#pragma once

#include <cmath>

namespace pl {

/// A world position, direction or scale: three floats in scene units.
struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Vec3() = default;
    constexpr Vec3(float ax, float ay, float az) : x(ax), y(ay), z(az) {}

    constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vec3 operator-() const { return {-x, -y, -z}; }
    constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
    constexpr bool operator==(const Vec3&) const = default;
};

constexpr float kPi = 3.14159265358979323846f;
constexpr float kDegToRad = kPi / 180.0f;
constexpr float kRadToDeg = 180.0f / kPi;

inline float Dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vec3 Cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float Length(Vec3 v) {
    return std::sqrt(Dot(v, v));
}
inline float Distance(Vec3 a, Vec3 b) {
    return Length(a - b);
}
inline Vec3 Scale(Vec3 a, Vec3 b) {
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}

/// v divided by its length, or the zero vector when the length is 0.00001 or less.
inline Vec3 Normalize(Vec3 v) {
    float len = Length(v);
    return len > 0.00001f ? v / len : Vec3{};
}

/// Turns `current` toward `target` by at most `maxRadians`, keeping the length of `current`.
/// When the angle between them is smaller, the result points along `target`.
Vec3 RotateTowards(Vec3 current, Vec3 target, float maxRadians);

/// An angle in degrees brought into [0, 360).
float NormalizeAngle(float degrees);

/// A rotation as a unit quaternion.
struct Quat {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    static constexpr Quat Identity() { return {}; }
    /// The rotation of Euler angles in degrees, applied roll (z), then pitch (x), then yaw (y).
    static Quat FromEuler(Vec3 degrees);
    static Quat AngleAxis(float degrees, Vec3 axis);
    /// The rotation whose forward (+z) is `forward` and whose up is as close to `up` as it can be.
    static Quat LookRotation(Vec3 forward, Vec3 up = {0, 1, 0});

    /// Euler angles in degrees, each in [0, 360), in the order FromEuler takes them.
    Vec3 ToEuler() const;
    Quat operator*(Quat o) const;
    Vec3 Rotate(Vec3 v) const;
    Quat Inverse() const { return {-x, -y, -z, w}; }
    bool operator==(const Quat&) const = default;
};

/// An RGBA colour with components in [0, 1].
struct Color {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;
    bool operator==(const Color&) const = default;
};

}  // namespace pl
