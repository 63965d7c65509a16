/*
 * camera_test.cpp - cameras loaded into a real OpenGL context, compared with
 * view matrices built here from their closed forms; the 2D unit view; the
 * debug axes; and the software view matrix.
 */
#include "gl/gldrv.h"
#include "kernel/demo.h"
#include "scene/camera.h"
#include "sections/kit.h"
#include "support/frame.h"
#include "support/gl_fixture.h"
#include "support/near.h"
#include "support/pixels.h"

#include <GL/gl.h>
#include <math.h>

#include <vector>

/* One namespace a file: the test programs build several files as one unit. */
namespace camera_test {

namespace {

/* ---------------------------------------------------------------------------
 * Reference matrices, column-major as OpenGL keeps them
 * ------------------------------------------------------------------------- */

Gl gl_identity() {
    return {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
}

// Multiplies a by b with both stored column-major, so element (row r, column c) sits at m[c * 4 +
// r]. Sums run in double and are rounded to float once. In gl_mul(a, b) a vector meets b first and
// then a.
Gl gl_mul(const Gl &a, const Gl &b) {
    Gl out;
    for (int c = 0; c < 4; c++)
        for (int r = 0; r < 4; r++) {
            double sum = 0;
            for (int k = 0; k < 4; k++)
                sum += (double)a.m[k * 4 + r] * b.m[c * 4 + k];
            out.m[c * 4 + r] = (float)sum;
        }
    return out;
}

// Column-major keeps the offset in the fourth column, elements 12 to 14.
Gl gl_translation(float x, float y, float z) {
    Gl t = gl_identity();
    t.m[12] = x;
    t.m[13] = y;
    t.m[14] = z;
    return t;
}

/* Counter-clockwise by `degrees` about one world axis (0 x, 1 y, 2 z). */
Gl gl_rotation(int axis, float degrees) {
    double a = degrees * M_PI / 180.0;
    float c = (float)cos(a), s = (float)sin(a);
    // The axis picks the plane that turns, cyclically: axis 2 turns x into y, axis 1 turns z into
    // x, and axis 0 turns y into z. Each turns counter-clockwise seen from the axis tip.
    int i = (axis + 1) % 3, j = (axis + 2) % 3; /* the turned plane */
    Gl r = gl_identity();
    r.m[i * 4 + i] = c;
    r.m[j * 4 + j] = c;
    // Column i, row j gets +sin, so the i axis gains a j part. For axis 2 and 90 degrees, (1, 0,
    // 0) goes to (0, 1, 0).
    r.m[i * 4 + j] = s; /* column i, row j */
    r.m[j * 4 + i] = -s;
    return r;
}

/* The world seen from `eye` towards `centre`, y up. */
Gl gl_lookAt(Vector eye, Vector centre) {
    // Forward f points from the eye to the centre. The side is s = f x up and the true up is u = s
    // x f. These three form the rows of the rotation.
    Vector f = {centre.x - eye.x, centre.y - eye.y, centre.z - eye.z};
    vector_normalize(&f);
    Vector up = {0, 1, 0}, s, u;
    vector_crossproduct(&f, &up, &s);
    vector_normalize(&s);
    vector_crossproduct(&s, &f, &u);
    Gl m = {{s.x, u.x, -f.x, 0, s.y, u.y, -f.y, 0, s.z, u.z, -f.z, 0, 0, 0, 0, 1}};
    // The rotation follows moving the eye to the origin, so the eye ends up at the view's origin.
    return gl_mul(m, gl_translation(-eye.x, -eye.y, -eye.z));
}

Gl gl_perspective(float fov, float aspect, float znear, float zfar) {
    // fov is the full vertical angle in degrees, so fov * pi / 360 is the half angle in radians
    // and f is its cotangent. For 60 degrees f = 1.7320508. The depth terms send znear to -1 and
    // zfar to +1 in normalised depth.
    float f = (float)(1.0 / tan(fov * M_PI / 360.0));
    return {{f / aspect, 0, 0, 0, 0, f, 0, 0, 0, 0, (zfar + znear) / (znear - zfar), -1, 0, 0,
             2 * zfar * znear / (znear - zfar), 0}};
}

// Used to check which matrix stack a camera call leaves current.
GLint matrix_mode() {
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    return mode;
}

class CameraTest : public GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        // The debug flag is saved here and restored in TearDown because the axis test switches it
        // on.
        savedDebug = demoSystem.debug;
    }
    void TearDown() override {
        demoSystem.debug = savedDebug;
        gltest_resetState();
    }
    int32_t savedDebug = 0;
};

/* ---------------------------------------------------------------------------
 * The view loaded into OpenGL
 * ------------------------------------------------------------------------- */

struct ViewCase {
    const char *name;
    // In the cases below, 1 is the type named a target camera and 0 the type named an angle
    // camera.
    int type;
    Vector location, target, angle, pan;
    float roll;
    // The modelview matrix expected after camera_glmatrix, column-major.
    Gl expected;
};

std::vector<ViewCase> view_cases() {
    const Vector zero = {0, 0, 0}, eye5 = {0, 0, 5}, ahead = {0, 0, -100};
    const Vector loc = {1, 2, 3}, target = {-2, 0.5f, -4}, angle = {10, 20, 30};
    const Vector pan = {0.5f, -1, 2};
    Vector panLoc, panTarget;
    // A target camera's pan is expected to add to both eye and target in world space, so its
    // reference view is gl_lookAt of the two shifted points.
    vector_add(&loc, &pan, &panLoc);
    vector_add(&target, &pan, &panTarget);
    /* the angles and the roll turn the view about the eye: x, z, y after the roll */
    Gl turns = gl_mul(gl_mul(gl_rotation(0, -10), gl_rotation(2, -30)), gl_rotation(1, -20));
    // The roll is the leftmost factor, so it acts last, about the view's own z axis after the
    // three turns. Every angle is negated because the view undoes the camera's turn.
    Gl rolled = gl_mul(gl_rotation(2, -30), turns);
    // An angle camera's pan is expected in view space: -pan, (-0.5, 1, -2), applied after the
    // turns and after the world offset -(1, 2, 3).
    return {
        {"target camera down -z", 1, eye5, ahead, zero, zero, 0, gl_translation(0, 0, -5)},
        {"angle camera at rest", 0, eye5, zero, zero, zero, 0, gl_translation(0, 0, -5)},
        {"angle camera, pan after the turns", 0, loc, zero, angle, pan, 0,
         gl_mul(gl_mul(gl_translation(-0.5f, 1, -2), turns), gl_translation(-1, -2, -3))},
        {"angle camera rolled 30", 0, loc, zero, angle, pan, 30,
         gl_mul(gl_mul(gl_translation(-0.5f, 1, -2), rolled), gl_translation(-1, -2, -3))},
        {"target camera rolled only", 1, loc, target, zero, zero, 30,
         gl_mul(gl_rotation(2, -30), gl_lookAt(loc, target))},
        {"target camera with angles and roll", 1, loc, target, angle, zero, 30,
         gl_mul(rolled, gl_lookAt(loc, target))},
        {"target camera panned", 1, loc, target, zero, pan, 0, gl_lookAt(panLoc, panTarget)},
    };
}

TEST_F(CameraTest, ModelviewIsTheCameraViewAndItsAxesAreReadBack) {
    for (const ViewCase &c : view_cases()) {
        SCOPED_TRACE(c.name);
        Camera *camera = camera_init(c.type);
        camera_locate(camera, c.location.x, c.location.y, c.location.z);
        camera_target(camera, c.target.x, c.target.y, c.target.z);
        camera_angle(camera, c.angle.x, c.angle.y, c.angle.z);
        camera_pan(camera, c.pan.x, c.pan.y, c.pan.z);
        camera_roll(camera, c.roll);
        // Making the projection stack current first shows that camera_glmatrix itself switches to
        // the modelview.
        glMatrixMode(GL_PROJECTION);
        camera_glmatrix(camera);
        EXPECT_EQ(matrix_mode(), GL_MODELVIEW);
        Gl got = gl_read(GL_MODELVIEW_MATRIX);
        EXPECT_TRUE(near_gl(got, c.expected));
        const float *e = c.expected.m;
        // The rotation rows of the expected matrix are the camera's axes. Row 0 of a column-major
        // matrix is e[0], e[4], e[8].
        EXPECT_TRUE(near_vector(camera->right, {e[0], e[4], e[8]}));
        EXPECT_TRUE(near_vector(camera->up, {e[1], e[5], e[9]}));
        EXPECT_TRUE(near_vector(camera->back, {e[2], e[6], e[10]}));
        camera_free(camera);
    }
}

TEST_F(CameraTest, PanMovesEyeAndTargetTogether) {
    // A pan moves eye and target by the same vector, so the direction, and with it back and right,
    // must stay as before.
    Camera *camera = camera_init(1);
    camera_locate(camera, 1, 2, 3);
    camera_target(camera, -2, 0.5f, -4);
    camera_glmatrix(camera);
    Vector back = camera->back, right = camera->right;
    camera_pan(camera, 10, -20, 30);
    camera_glmatrix(camera);
    EXPECT_TRUE(near_vector(camera->back, back));
    EXPECT_TRUE(near_vector(camera->right, right));
    /* the panned eye sits at the view's origin */
    Gl m = gl_read(GL_MODELVIEW_MATRIX);
    // The panned eye: (1, 2, 3) + (10, -20, 30) = (11, -18, 33).
    float eye[3] = {11, -18, 33};
    // Each row r of the matrix, applied to the eye with w = 1, must give 0.
    for (int r = 0; r < 3; r++)
        EXPECT_NEAR(m.m[r] * eye[0] + m.m[4 + r] * eye[1] + m.m[8 + r] * eye[2] + m.m[12 + r], 0,
                    1e-4);
    camera_free(camera);
}

TEST_F(CameraTest, ProjectionIsThePerspectiveAndStaysCurrent) {
    Camera *camera = camera_init(1);
    camera_fov_aspect(camera, 60, 16.0f / 9.0f);
    camera_zplanes(camera, 0.1f, 500);
    camera_glprojection(camera);
    // Unlike camera_glmatrix, camera_glprojection leaves the projection stack current.
    EXPECT_EQ(matrix_mode(), GL_PROJECTION);
    EXPECT_TRUE(
        near_gl(gl_read(GL_PROJECTION_MATRIX), gl_perspective(60, 16.0f / 9.0f, 0.1f, 500)));
    /* closed form: 1 / tan(30 degrees) */
    EXPECT_NEAR(gl_read(GL_PROJECTION_MATRIX).m[5], 1.7320508f, 1e-5);
    camera_free(camera);
}

/* ---------------------------------------------------------------------------
 * The 2D unit view
 * ------------------------------------------------------------------------- */

TEST_F(CameraTest, Set2dThenRestoreLeavesBothMatricesAndTheModelviewCurrent) {
    // A known, non-identity projection and modelview, plus both stack depths, so the restore can
    // be checked exactly.
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(gl_perspective(70, 1.5f, 1, 50).m);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(gl_mul(gl_rotation(1, 25), gl_translation(1, 2, 3)).m);
    Gl projection = gl_read(GL_PROJECTION_MATRIX), modelview = gl_read(GL_MODELVIEW_MATRIX);
    GLint projectionDepth = 0, modelviewDepth = 0, depth = 0;
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &projectionDepth);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &modelviewDepth);
    // The projection is left current so the test shows that camera_set2d selects the modelview
    // itself.
    glMatrixMode(GL_PROJECTION);

    // camera_set2d is expected to push both stacks, which raises each depth by one, and to load
    // the unit view.
    camera_set2d();
    EXPECT_EQ(matrix_mode(), GL_MODELVIEW);
    // Equal to glOrtho(0, 1, 0, 1, -1, 1). Screen x in 0..1 maps to 2x - 1, so 0 is the left edge
    // and 1 the right.
    const Gl unitOrtho = {{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1}};
    EXPECT_TRUE(near_gl(gl_read(GL_PROJECTION_MATRIX), unitOrtho));
    EXPECT_TRUE(near_gl(gl_read(GL_MODELVIEW_MATRIX), gl_identity()));
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, projectionDepth + 1);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, modelviewDepth + 1);

    // The restore has to discard this change. Tolerance 0 below requires both matrices to come
    // back bit for bit, as a pop would give.
    glTranslatef(0.5f, 0.5f, 0); /* a 2D effect's own changes */
    camera_restore();
    EXPECT_EQ(matrix_mode(), GL_MODELVIEW);
    EXPECT_TRUE(near_gl(gl_read(GL_PROJECTION_MATRIX), projection, 0));
    EXPECT_TRUE(near_gl(gl_read(GL_MODELVIEW_MATRIX), modelview, 0));
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, projectionDepth);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, modelviewDepth);
}

/* ---------------------------------------------------------------------------
 * The debug axes
 * ------------------------------------------------------------------------- */

/* True when some pixel of the rows y-1..y+1 at column x is near `colour`. */
bool near_line(const Frame &frame, int x, int y, const Rgb &colour) {
    // Three rows are searched so a line drawn one pixel above or below the sampled row still
    // counts.
    for (int dy = -1; dy <= 1; dy++)
        if (near_colour(frame.atGl(x, y + dy), colour))
            return true;
    return false;
}

// With identity projection and half scale, a modelview x of 0.5 lands a quarter of the way into
// clip space, at cx + GLTEST_WIDTH / 8.
Frame draw_axes_in_half_scale() {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glScalef(0.5f, 0.5f, 0.5f);
    AxisDrawing();
    return read_frame();
}

TEST_F(CameraTest, AxesDrawOnlyInDebugMode) {
    const int cx = GLTEST_WIDTH / 2, cy = GLTEST_HEIGHT / 2;
    // A colour and width set beforehand show that debug-off drawing leaves them alone.
    glColor4f(0.25f, 0.5f, 0.75f, 1.0f);
    glLineWidth(3.0f);

    demoSystem.debug = 0;
    Frame off = draw_axes_in_half_scale();
    // With debug off, every byte must stay the clear colour.
    for (size_t i = 0; i < off.rgb.size(); i++)
        ASSERT_EQ(off.rgb[i], 0) << "byte " << i;
    float colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_EQ(colour[0], 0.25f);
    EXPECT_EQ(colour[2], 0.75f);
    float width = 0;
    glGetFloatv(GL_LINE_WIDTH, &width);
    EXPECT_EQ(width, 3.0f);

    demoSystem.debug = 1;
    Frame on = draw_axes_in_half_scale();
    EXPECT_TRUE(near_line(on, cx + GLTEST_WIDTH / 8, cy, {255, 0, 0})) << "red x axis";
    // Only the positive x direction is drawn; the point mirrored on -x stays black.
    EXPECT_TRUE(near_line(on, cx - GLTEST_WIDTH / 8, cy, {0, 0, 0})) << "nothing along -x";
    Rgb green = on.atGl(cx, cy + GLTEST_HEIGHT / 8);
    EXPECT_TRUE(green.g > 250 && green.r < 3) << "green y axis";
    /* the white origin point, 5 pixels wide, covers the lines' start */
    Rgb origin = on.atGl(cx + 1, cy + 1);
    // A sum above 750 means all three channels are near 255, so the point is white.
    EXPECT_GT(origin.r + origin.g + origin.b, 3 * 250);
    glGetFloatv(GL_CURRENT_COLOR, colour);
    // With debug on, the drawing leaves the colour blue, line width and point size at 1, and 2D
    // texturing enabled, whatever was set before.
    EXPECT_EQ(colour[0], 0.0f);
    EXPECT_EQ(colour[1], 0.0f);
    EXPECT_EQ(colour[2], 1.0f); /* left blue */
    glGetFloatv(GL_LINE_WIDTH, &width);
    EXPECT_EQ(width, 1.0f);
    glGetFloatv(GL_POINT_SIZE, &width);
    EXPECT_EQ(width, 1.0f);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

/* ---------------------------------------------------------------------------
 * The software view matrix
 * ------------------------------------------------------------------------- */

struct AspectRestore {
    // Restores glDriver.aspect for the CameraMatrix tests, which run without the fixture.
    float saved = glDriver.aspect;
    ~AspectRestore() {
        glDriver.aspect = saved;
    }
};

TEST(CameraMatrix, FieldOfViewScalesTheColumnsAndTheInverseUndoesIt) {
    AspectRestore restore;
    glDriver.aspect = 4.0f / 3.0f;
    struct Case {
        float fov, c;
    } cases[] = {{90, 1.0f}, {60, 1.7320508f}, {120, 0.57735026f}};
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << "fov " << k.fov);
        Camera *camera = camera_init(0);
        camera_fov_aspect(camera, k.fov, 1.5f);
        camera_matrix(camera);
        const float *m = camera->matrix.m;
        EXPECT_NEAR(m[0], k.c, 1e-6);
        // Both the aspect passed in (1.5) and the driver's (4/3) scale the y column, with a sign
        // flip. For fov 60 this is -1.5 * 1.7320508 * 4/3 = -3.4641.
        EXPECT_NEAR(m[5], -1.5f * k.c * (4.0f / 3.0f), 1e-6);
        EXPECT_EQ(m[10], -1.0f);
        EXPECT_EQ(m[15], 1.0f);
        Matrix product;
        matrix_mul(&camera->matrix, &camera->inverse, &product);
        // Matrix times inverse must be the identity. i % 5 == 0 picks the diagonal indices 0, 5,
        // 10 and 15.
        for (int i = 0; i < 16; i++)
            EXPECT_NEAR(product.m[i], i % 5 == 0 ? 1.0f : 0.0f, 1e-6) << "element " << i;
        camera_free(camera);
    }
}

// The eye sits at y = -5 and looks along +y at the origin, so the target lies 5 units ahead.
TEST(CameraMatrix, LookEyeUsesZAsTheWorldUp) {
    Camera *camera = camera_init(1);
    camera_locate(camera, 0, -5, 0);
    camera_target(camera, 0, 0, 0);
    camera_matrix_lookeye(camera);
    struct Case {
        Vector world, view;
    } cases[] = {
        {{0, -5, 0}, {0, 0, 0}}, /* the eye is the view's origin */
        {{0, 0, 0}, {0, 0, -5}}, /* the target lies ahead, down the view's -z */
        {{0, -5, 1}, {0, 1, 0}}, /* world z is the view's up */
        {{1, -5, 0}, {1, 0, 0}}, /* world x is the view's right */
    };
    for (const Case &c : cases) {
        Vector v = c.world;
        vector_transform(&v, &camera->matrix);
        EXPECT_TRUE(near_vector(v, c.view));
    }
    // A 90 degree roll moves the world's x, formerly the view's right (1, 0, 0), to (0, -1, 0) in
    // the view.
    camera_roll(camera, 90);
    camera_matrix_lookeye(camera);
    Vector v = {1, -5, 0};
    vector_transform(&v, &camera->matrix);
    EXPECT_TRUE(near_vector(v, {0, -1, 0}));
    camera_free(camera);
}

} // namespace

}  // namespace camera_test
