/*
 * math.cpp - matrix and vector functions.
 *
 * Everything is single precision except the degree-to-radian conversion and
 * the sine, cosine and square root, which run in double precision and are
 * rounded to single, so results match bit for bit wherever they are used.
 */
#include "scene/math.h"

#include <math.h>
#include <string.h>

// Provides 4x4 matrix and 3-vector helpers in the row-vector layout, where translation sits in
// elements 12 to 14. The single-axis and combined rotations right-multiply a rotation onto the
// matrix through a copy, so calls can work in place even though matrix_mul forbids aliasing.
// matrix_mul treats both inputs as affine. The inverse is the transposed cofactors divided by a
// determinant that is itself expanded by cofactors.
static const double DEG_TO_RAD = 0.017453292519943295;

static void sincos_deg(float a, float *s, float *c) {
    // The float angle is widened and multiplied in double, and only sin and cos are rounded back.
    double r = a * DEG_TO_RAD;
    *s = (float)sin(r);
    *c = (float)cos(r);
}

void matrix_id(Matrix *m) {
    memset(m->m, 0, sizeof m->m);
    m->m[0] = m->m[5] = m->m[10] = m->m[15] = 1.0f;
}

void matrix_cpy(Matrix *dst, const Matrix *src) {
    memcpy(dst->m, src->m, sizeof dst->m);
}

void matrix_mul(const Matrix *a, const Matrix *b, Matrix *out) {
    const float *A = a->m, *B = b->m;
    float *O = out->m;
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 3; c++) {
            // Only b's upper 3x3 and translation row are read, and a's last column is ignored; for
            // r = 3, a's translation goes through b's rotation and then gains b's translation.
            float sum = A[4 * r + 0] * B[c] + A[4 * r + 1] * B[4 + c] + A[4 * r + 2] * B[8 + c];
            if (r == 3)
                sum += B[12 + c];
            O[4 * r + c] = sum;
        }
        // The last column is forced to (0, 0, 0, 1), whatever the inputs held.
        O[4 * r + 3] = r == 3 ? 1.0f : 0.0f;
    }
}

void matrix_scale(Matrix *m, float sx, float sy, float sz) {
    // Scales rows 0 to 2, the basis vectors, leaving the translation untouched: this scales a
    // point before m acts on it.
    for (int c = 0; c < 3; c++) {
        m->m[c] *= sx;
        m->m[4 + c] *= sy;
        m->m[8 + c] *= sz;
    }
}

void matrix_translate(Matrix *m, float tx, float ty, float tz) {
    // For an affine m, adding to row 3 equals m * T, so the translation applies after m.
    m->m[12] += tx;
    m->m[13] += ty;
    m->m[14] += tz;
}

/* m = m * rotation, through a copy so that m is both input and output. */
static void multiply_in_place(Matrix *m, const Matrix *rotation) {
    Matrix copy;
    matrix_cpy(&copy, m);
    matrix_mul(&copy, rotation, m);
}

void matrix_xrotation(Matrix *m, float a) {
    float s, c;
    sincos_deg(a, &s, &c);
    Matrix r;
    matrix_id(&r);
    r.m[5] = c;
    r.m[6] = -s;
    r.m[9] = s;
    r.m[10] = c;
    // m = m * R: the rotation acts after m. On the identity, a = 90 sends (0, 1, 0) to (0, 0, -1),
    // up to the rounding of cos 90.
    multiply_in_place(m, &r);
}

void matrix_yrotation(Matrix *m, float a) {
    float s, c;
    sincos_deg(a, &s, &c);
    Matrix r;
    matrix_id(&r);
    r.m[0] = c;
    r.m[2] = s;
    r.m[8] = -s;
    r.m[10] = c;
    multiply_in_place(m, &r);
}

void matrix_zrotation(Matrix *m, float a) {
    float s, c;
    sincos_deg(a, &s, &c);
    Matrix r;
    matrix_id(&r);
    r.m[0] = c;
    r.m[1] = -s;
    r.m[4] = s;
    r.m[5] = c;
    multiply_in_place(m, &r);
}

void matrix_rotation_matrix(Matrix *m, float x, float y, float z) {
    float sx, cx, sy, cy, sz, cz;
    sincos_deg(x, &sx, &cx);
    sincos_deg(y, &sy, &cy);
    sincos_deg(z, &sz, &cz);
    float *o = m->m;
    // Overwrites all sixteen elements, so the matrix passed in needs no setup.
    o[0] = cy * cz;
    o[1] = cy * sz;
    o[2] = -sy;
    o[3] = 0.0f;
    o[4] = sx * sy * cz - cx * sz;
    o[5] = sx * sy * sz + cx * cz;
    o[6] = sx * cy;
    o[7] = 0.0f;
    o[8] = cx * sy * cz + sx * sz;
    o[9] = cx * sy * sz - sx * cz;
    o[10] = cx * cy;
    o[11] = 0.0f;
    o[12] = o[13] = o[14] = 0.0f;
    o[15] = 1.0f;
}

void matrix_rotation(Matrix *m, float x, float y, float z) {
    Matrix r;
    matrix_rotation_matrix(&r, x, y, z);
    multiply_in_place(m, &r);
}

void matrix_transpose(Matrix *dst, const Matrix *src) {
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            dst->m[4 * i + j] = src->m[4 * j + i];
}

float matrix_cofactor(const Matrix *m, int i, int j) {
    int rows[3], cols[3];
    // rows and cols list the three indices other than i and j, in order; the 3x3 minor is expanded
    // along its first row.
    for (int k = 0, n = 0; k < 4; k++)
        if (k != i)
            rows[n++] = k;
    for (int k = 0, n = 0; k < 4; k++)
        if (k != j)
            cols[n++] = k;
    const float *M = m->m;
#define E(r, c) M[4 * rows[r] + cols[c]]
    float det = E(0, 0) * (E(1, 1) * E(2, 2) - E(1, 2) * E(2, 1)) -
                E(0, 1) * (E(1, 0) * E(2, 2) - E(1, 2) * E(2, 0)) +
                E(0, 2) * (E(1, 0) * E(2, 1) - E(1, 1) * E(2, 0));
#undef E
    // Sign is (-1)^(i + j); on the identity, cofactor(0, 0) is 1.
    return ((i + j) & 1) ? -det : det;
}

float matrix_determinant(const Matrix *m) {
    float det = 0.0f;
    for (int j = 0; j < 4; j++)
        det += m->m[j] * matrix_cofactor(m, 0, j);
    return det;
}

void matrix_inverse(Matrix *dst, const Matrix *src) {
    // A singular src gives a zero determinant and an infinite invDet, so every element is infinite
    // or NaN. dst must not be src, because src is read while dst is written.
    float invDet = 1.0f / matrix_determinant(src);
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            dst->m[4 * i + j] = matrix_cofactor(src, j, i) * invDet;
}

float vector_magnitude(const Vector *v) {
    // Squares are summed in float; only the root is taken in double.
    return (float)sqrt((double)(v->x * v->x + v->y * v->y + v->z * v->z));
}

void vector_normalize(Vector *v) {
    // A zero vector makes k infinite, and its components become NaN.
    float k = 1.0f / vector_magnitude(v);
    v->x *= k;
    v->y *= k;
    v->z *= k;
}

float vector_dotproduct(const Vector *a, const Vector *b) {
    return a->x * b->x + a->y * b->y + a->z * b->z;
}

void vector_crossproduct(const Vector *a, const Vector *b, Vector *out) {
    out->x = a->y * b->z - a->z * b->y;
    out->y = a->z * b->x - a->x * b->z;
    out->z = a->x * b->y - a->y * b->x;
}

void vector_add(const Vector *a, const Vector *b, Vector *out) {
    out->x = a->x + b->x;
    out->y = a->y + b->y;
    out->z = a->z + b->z;
}

void vector_sub(const Vector *a, const Vector *b, Vector *out) {
    out->x = b->x - a->x;
    out->y = b->y - a->y;
    out->z = b->z - a->z;
}

void vector_scale(const Vector *v, float s, Vector *out) {
    out->x = v->x * s;
    out->y = v->y * s;
    out->z = v->z * s;
}

void vector_div(const Vector *v, float d, Vector *out) {
    // Multiplying by the reciprocal can round differently from dividing each component; d = 0
    // gives infinities.
    float k = 1.0f / d;
    out->x = v->x * k;
    out->y = v->y * k;
    out->z = v->z * k;
}

float vector_angle(const Vector *a, const Vector *b) {
    // The inputs need not be unit length; zero length, or rounding that carries the cosine past
    // ±1, gives NaN.
    return (float)acos(vector_dotproduct(a, b) / (vector_magnitude(a) * vector_magnitude(b)));
}

void vector_transform(Vector *v, const Matrix *m) {
    const float *M = m->m;
    float x = v->x, y = v->y, z = v->z;
    // Treats v as a point with w = 1: the translation row is added and column 3 is never read.
    v->x = x * M[0] + y * M[4] + z * M[8] + M[12];
    v->y = x * M[1] + y * M[5] + z * M[9] + M[13];
    v->z = x * M[2] + y * M[6] + z * M[10] + M[14];
}
