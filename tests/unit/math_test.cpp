/*
 * math_test.cpp - matrices and vectors: the row-vector convention, the two
 * rotation directions, inverses and determinants, and the vector helpers.
 */
#include "scene/math.h"
#include "support/near.h"

#include <gtest/gtest.h>
#include <math.h>

/* One namespace a file: the test programs build several files as one unit. */
namespace math_test {

namespace {

// A per-element absolute tolerance used by near_matrix.
const float kTolerance = 1e-5f;

::testing::AssertionResult near_matrix(const Matrix &got, const Matrix &want) {
    // Reports only the first element out of tolerance, by its index in the 16-float array.
    for (int i = 0; i < 16; i++)
        if (fabsf(got.m[i] - want.m[i]) > kTolerance)
            return ::testing::AssertionFailure()
                   << "element " << i << ": got " << got.m[i] << ", want " << want.m[i];
    return ::testing::AssertionSuccess();
}

// v is taken by value because vector_transform writes its result back into it.
Vector transformed(Vector v, const Matrix &m) {
    vector_transform(&v, &m);
    return v;
}

Matrix identity() {
    Matrix m;
    matrix_id(&m);
    return m;
}

/* A matrix with every kind of part: rotation, scale and translation. */
Matrix general() {
    // General enough that its inverse is not just a transpose, which keeps the general inverse
    // check meaningful.
    Matrix m = identity();
    matrix_scale(&m, 2, 3, 0.5f);
    matrix_rotation(&m, 20, -35, 50);
    matrix_translate(&m, 4, -5, 6);
    return m;
}

// A value-initialised Op ({}) has kind NONE, so a case with one operation leaves its second slot
// empty.
enum OpKind { NONE, TRANSLATE, SCALE, XROT, YROT, ZROT, ROTATION_MATRIX };

struct Op {
    OpKind kind;
    float x, y, z; /* the angle of a single-axis rotation is x */
};

/* Applies the operations in order to the identity. */
Matrix build(const Op (&ops)[2]) {
    Matrix m = identity();
    for (const Op &op : ops) {
        switch (op.kind) {
        case NONE:
            break;
        case TRANSLATE:
            matrix_translate(&m, op.x, op.y, op.z);
            break;
        case SCALE:
            matrix_scale(&m, op.x, op.y, op.z);
            break;
        case XROT:
            matrix_xrotation(&m, op.x);
            break;
        case YROT:
            matrix_yrotation(&m, op.x);
            break;
        case ZROT:
            matrix_zrotation(&m, op.x);
            break;
        case ROTATION_MATRIX:
            matrix_rotation_matrix(&m, op.x, op.y, op.z);
            break;
        }
    }
    return m;
}

// transformed feeds the point through the matrix in row-vector form. The single-axis rotations
// send x to -y for z 90, while rotation_matrix sends x to +y.
TEST(Matrix, PointsMoveThroughTheBuildingFunctions) {
    struct Case {
        const char *name;
        Op ops[2];
        Vector in, out;
    } cases[] = {
        {"translate", {{TRANSLATE, 1, 2, 3}, {}}, {0, 0, 0}, {1, 2, 3}},
        {"zrotation 90", {{ZROT, 90, 0, 0}, {}}, {1, 0, 0}, {0, -1, 0}},
        {"xrotation 90", {{XROT, 90, 0, 0}, {}}, {0, 1, 0}, {0, 0, -1}},
        {"yrotation 90", {{YROT, 90, 0, 0}, {}}, {0, 0, 1}, {-1, 0, 0}},
        /* the combined rotation turns the other way */
        {"rotation_matrix z 90", {{ROTATION_MATRIX, 0, 0, 90}, {}}, {1, 0, 0}, {0, 1, 0}},
        {"rotation_matrix x 90", {{ROTATION_MATRIX, 90, 0, 0}, {}}, {0, 1, 0}, {0, 0, 1}},
        {"rotation_matrix y 90", {{ROTATION_MATRIX, 0, 90, 0}, {}}, {0, 0, 1}, {1, 0, 0}},
        /* the scale applies first, the translation after */
        {"translate then scale", {{TRANSLATE, 1, 1, 1}, {SCALE, 2, 3, 4}}, {1, 1, 1}, {3, 4, 5}},
        /* translating first and rotating second rotates the translation too */
        {"translate then zrotation",
         {{TRANSLATE, 1, 0, 0}, {ZROT, 90, 0, 0}},
         {0, 0, 0},
         {0, -1, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(near_vector(transformed(c.in, build(c.ops)), c.out));
    }
}

// rotation_matrix equals the x, y and z rotations applied with negated angles. matrix_rotation on
// a matrix that already holds something equals that matrix multiplied by rotation_matrix on the
// right.
TEST(Matrix, RotationMatrixIsTheThreeReversedAxisRotations) {
    Matrix combined;
    matrix_rotation_matrix(&combined, 20, -35, 50);
    Matrix chained = identity();
    matrix_xrotation(&chained, -20);
    matrix_yrotation(&chained, 35);
    matrix_zrotation(&chained, -50);
    EXPECT_TRUE(near_matrix(combined, chained));

    Matrix translated = identity();
    matrix_translate(&translated, 1, 2, 3);
    Matrix rotated = translated;
    matrix_rotation(&rotated, 20, -35, 50);
    Matrix product;
    matrix_mul(&translated, &combined, &product);
    EXPECT_TRUE(near_matrix(rotated, product));
}

// Rotations write 0 to m[3], m[7] and m[11] and 1 to m[15], whatever those elements held before.
TEST(Matrix, RotationsWriteAnAffineColumnWhateverItHeld) {
    Matrix m = identity();
    m.m[3] = m.m[7] = m.m[11] = 9;
    m.m[15] = 7;
    matrix_zrotation(&m, 30);
    EXPECT_EQ(m.m[3], 0.0f);
    EXPECT_EQ(m.m[7], 0.0f);
    EXPECT_EQ(m.m[11], 0.0f);
    EXPECT_EQ(m.m[15], 1.0f);
}

// The translation moves the origin to (1, 0, 0), which the rotation then sends to (0, -1, 0). In
// the reverse order the rotation leaves the origin fixed and the translation moves it to (1, 0,
// 0).
TEST(Matrix, MultiplyAppliesTheFirstThenTheSecond) {
    Matrix a = identity(), b = identity(), out;
    matrix_translate(&a, 1, 0, 0);
    matrix_zrotation(&b, 90);
    matrix_mul(&a, &b, &out);
    EXPECT_TRUE(near_vector(transformed({0, 0, 0}, out), {0, -1, 0}));
    matrix_mul(&b, &a, &out);
    EXPECT_TRUE(near_vector(transformed({0, 0, 0}, out), {1, 0, 0}));
}

// A rotation's inverse must equal its transpose, and a translation's inverse must be the negated
// translation. The general matrix is checked from both sides.
TEST(Matrix, InverseUndoesRotationsTranslationsAndTheGeneralCase) {
    Matrix rotation = identity(), inverse, transpose;
    matrix_rotation(&rotation, 10, 70, -25);
    matrix_inverse(&inverse, &rotation);
    matrix_transpose(&transpose, &rotation);
    EXPECT_TRUE(near_matrix(inverse, transpose));

    Matrix translation = identity(), back = identity();
    matrix_translate(&translation, 3, -4, 5);
    matrix_translate(&back, -3, 4, -5);
    matrix_inverse(&inverse, &translation);
    EXPECT_TRUE(near_matrix(inverse, back));

    Matrix m = general(), product;
    matrix_inverse(&inverse, &m);
    matrix_mul(&m, &inverse, &product);
    EXPECT_TRUE(near_matrix(product, identity()));
    matrix_mul(&inverse, &m, &product);
    EXPECT_TRUE(near_matrix(product, identity()));
}

// Scaling by 2, 3 and 4 gives determinant 24. Cofactor (0,0) is 3 times 4, which is 12; cofactor
// (3,3) is 2 times 3 times 4, which is 24.
TEST(Matrix, DeterminantAndCofactors) {
    Matrix m = identity();
    EXPECT_EQ(matrix_determinant(&m), 1.0f);
    matrix_scale(&m, 2, 3, 4);
    EXPECT_EQ(matrix_determinant(&m), 24.0f);
    EXPECT_EQ(matrix_cofactor(&m, 0, 0), 12.0f);
    EXPECT_EQ(matrix_cofactor(&m, 3, 3), 24.0f);

    /* a full 4x4 matrix: the expansion reads column 3 too */
    const Matrix full = {{2, 0, 0, 1, 0, 3, 0, 0, 0, 0, 4, 0, 1, 0, 0, 5}};
    EXPECT_EQ(matrix_determinant(&full), 108.0f); /* 3 * 4 * (2 * 5 - 1) */
    // Deleting row 0 and column 3 leaves a minor with determinant 12, and the sign for (0,3) is
    // negative.
    EXPECT_EQ(matrix_cofactor(&full, 0, 3), -12.0f);
    // Deleting row 1 and column 0 leaves a minor whose first column is all zero.
    EXPECT_EQ(matrix_cofactor(&full, 1, 0), 0.0f);

    // Swapping the x and y axes is a reflection, so the determinant is -1.
    Matrix swapped = identity();
    swapped.m[0] = swapped.m[5] = 0;
    swapped.m[1] = swapped.m[4] = 1;
    EXPECT_EQ(matrix_determinant(&swapped), -1.0f);
}

TEST(Matrix, TransposeAndCopy) {
    Matrix m, t, c;
    // Distinct values 0 to 15 make any misplaced element show.
    for (int i = 0; i < 16; i++)
        m.m[i] = (float)i;
    matrix_transpose(&t, &m);
    matrix_cpy(&c, &m);
    for (int r = 0; r < 4; r++)
        for (int col = 0; col < 4; col++) {
            EXPECT_EQ(t.m[4 * r + col], m.m[4 * col + r]);
            EXPECT_EQ(c.m[4 * r + col], m.m[4 * r + col]);
        }
}

TEST(Vector, Helpers) {
    Vector a = {1, 1, 1}, b = {3, 2, 1}, out;
    vector_sub(&a, &b, &out); /* the second minus the first */
    EXPECT_TRUE(near_vector(out, {2, 1, 0}));
    vector_sub(&a, &b, &a); /* out may be an input */
    EXPECT_TRUE(near_vector(a, {2, 1, 0}));

    Vector x = {1, 0, 0}, y = {0, 1, 0}, y2 = {0, 2, 0};
    vector_crossproduct(&x, &y, &out);
    EXPECT_TRUE(near_vector(out, {0, 0, 1}));
    vector_crossproduct(&y, &x, &out);
    EXPECT_TRUE(near_vector(out, {0, 0, -1}));
    // vector_angle returns radians, and the second vector's length does not change the angle.
    EXPECT_FLOAT_EQ(vector_angle(&x, &y2), (float)(M_PI / 2));
    EXPECT_FLOAT_EQ(vector_angle(&x, &x), 0.0f);

    Vector v = {3, 4, 12};
    // 9 + 16 + 144 is 169, so the magnitude is exactly 13.
    EXPECT_EQ(vector_magnitude(&v), 13.0f);
    EXPECT_EQ(vector_dotproduct(&v, &b), 3 * 3 + 4 * 2 + 12 * 1.0f);
    vector_normalize(&v);
    EXPECT_TRUE(near_vector(v, {3 / 13.0f, 4 / 13.0f, 12 / 13.0f}));

    Vector p = {2, -4, 6};
    // Each of these helpers may write into one of its own inputs.
    vector_add(&p, &b, &p);
    EXPECT_TRUE(near_vector(p, {5, -2, 7}));
    vector_scale(&p, 2, &p);
    EXPECT_TRUE(near_vector(p, {10, -4, 14}));
    vector_div(&p, 4, &p);
    EXPECT_TRUE(near_vector(p, {2.5f, -1, 3.5f}));
}

} // namespace

}  // namespace math_test
