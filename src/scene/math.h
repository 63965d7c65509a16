/*
 * math.h - 4x4 matrices and 3-vectors for the camera, the free camera and the
 * particle systems.
 *
 * Row-vector convention: a point is transformed as p' = p * M, translation in
 * elements 12 to 14, so the sixteen floats are also OpenGL's column-major
 * matrix. Angles are degrees. Results go to caller-owned storage; nothing
 * allocates or checks its input.
 */
#ifndef DEMO_SCENE_MATH_H
#define DEMO_SCENE_MATH_H

struct Vector {
    float x, y, z;
};

struct Matrix {
    float m[16]; /* element (r, c) at 4 * r + c */
};

void matrix_id(Matrix *m);
void matrix_cpy(Matrix *dst, const Matrix *src);
/* out = a * b for affine matrices; out must be neither a nor b. */
void matrix_mul(const Matrix *a, const Matrix *b, Matrix *out);
void matrix_scale(Matrix *m, float sx, float sy, float sz);
void matrix_translate(Matrix *m, float tx, float ty, float tz);
void matrix_xrotation(Matrix *m, float a);
void matrix_yrotation(Matrix *m, float a);
void matrix_zrotation(Matrix *m, float a);
/* Turns the opposite way from the single-axis rotations: Rx(-x) Ry(-y) Rz(-z). */
void matrix_rotation_matrix(Matrix *m, float x, float y, float z);
void matrix_rotation(Matrix *m, float x, float y, float z);
void matrix_transpose(Matrix *dst, const Matrix *src);
float matrix_cofactor(const Matrix *m, int i, int j);
float matrix_determinant(const Matrix *m);
void matrix_inverse(Matrix *dst, const Matrix *src);

float vector_magnitude(const Vector *v);
void vector_normalize(Vector *v);
float vector_dotproduct(const Vector *a, const Vector *b);
void vector_crossproduct(const Vector *a, const Vector *b, Vector *out);
void vector_add(const Vector *a, const Vector *b, Vector *out);
/* out = b - a: the second argument minus the first. */
void vector_sub(const Vector *a, const Vector *b, Vector *out);
void vector_scale(const Vector *v, float s, Vector *out);
void vector_div(const Vector *v, float d, Vector *out);
/* Radians. */
float vector_angle(const Vector *a, const Vector *b);
void vector_transform(Vector *v, const Matrix *m);

#endif
