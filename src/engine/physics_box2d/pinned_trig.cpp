// The float trig functions the game and Box2D call, computed in double and rounded to float.
// The C libraries' own float versions (glibc natively, musl in the browser) round differently
// in the last bits, which would make the same race differ between the two builds; these give
// every build the same numbers. They replace the C library's symbols at link time, so no
// header is included here: the C library's declarations differ between the two.

extern "C" {

double sin(double);
double cos(double);
double atan2(double, double);

float sinf(float x) {
    return static_cast<float>(sin(static_cast<double>(x)));
}

float cosf(float x) {
    return static_cast<float>(cos(static_cast<double>(x)));
}

float atan2f(float y, float x) {
    return static_cast<float>(atan2(static_cast<double>(y), static_cast<double>(x)));
}

void sincosf(float x, float* s, float* c) {
    *s = static_cast<float>(sin(static_cast<double>(x)));
    *c = static_cast<float>(cos(static_cast<double>(x)));
}

}  // extern "C"
