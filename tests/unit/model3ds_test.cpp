/*
 * model3ds_test.cpp - 3DS scene files: the chunks and their nesting, the
 * numbers the loader stores, normals, malformed files, and the files of our
 * own writer (tools/write3ds.py) and model generator loaded back.
 *
 * Files are built here chunk by chunk, or come from tests/fixtures/3ds and
 * data/3ds. Textures are decoded but not uploaded (no GL context here).
 */
#include "resources/model3ds.h"
#include "resources/texture.h"
#include "support/fatal.h"
#include "support/files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <math.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

/* One namespace a file: the test programs build several files as one unit. */
namespace model3ds_test {

namespace {

/* ---------------------------------------------------------------------------
 * Building files
 * ------------------------------------------------------------------------- */

Bytes u8(unsigned value) {
    // Keeps only the low eight bits, so u8(300) writes 44.
    return Bytes{(unsigned char)value};
}

Bytes u16(unsigned value) {
    // Low byte first, so u16(0x4110) gives the bytes 0x10, 0x41; every id, count and index in
    // these files is stored this way.
    return Bytes{(unsigned char)value, (unsigned char)(value >> 8)};
}

Bytes u32(uint32_t value) {
    // Four bytes, low byte first: the layout of chunk lengths and of the float bit patterns built
    // below.
    return Bytes{(unsigned char)value, (unsigned char)(value >> 8), (unsigned char)(value >> 16),
                 (unsigned char)(value >> 24)};
}

Bytes f32(float value) {
    uint32_t bits;
    // Copies the float's bit pattern into an integer without converting the value, so the IEEE
    // single bits are written exactly, low byte first.
    memcpy(&bits, &value, sizeof bits);
    return u32(bits);
}

Bytes str(const std::string &text) {
    Bytes bytes(text.begin(), text.end());
    // Names end with a zero byte, which the loader needs to find their end; str("Box") is four
    // bytes long.
    bytes.push_back(0);
    return bytes;
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    // Parts are joined in the order given; an empty list yields an empty buffer.
    for (const Bytes &part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

/* A chunk whose length counts its header and contents. */
Bytes chunk(uint16_t id, std::initializer_list<Bytes> parts = {}) {
    Bytes body = cat(parts);
    // The stored length counts the 2-byte id and the 4-byte length as well, so an empty chunk says
    // 6 and one holding three bytes says 9; parents get correct lengths because their children are
    // already built when they are measured.
    return cat({u16(id), u32((uint32_t)body.size() + 6), body});
}

/* A chunk header with a length of our choosing, for malformed files. */
Bytes header(uint16_t id, uint32_t length) {
    // Nothing here checks the length against the bytes that follow, so a test can make it shorter
    // than 6, longer than its parent or longer than the file.
    return cat({u16(id), u32(length)});
}

Bytes vertices(std::initializer_list<std::vector<float>> points) {
    // Layout: a 16-bit count, then x, y, z floats for each point; each point must hold at least
    // three values.
    Bytes body = u16((unsigned)points.size());
    for (const std::vector<float> &p : points)
        body = cat({body, f32(p[0]), f32(p[1]), f32(p[2])});
    return chunk(0x4110, {body});
}

/* `inside`: sub-chunks kept in the face list, as files have them. */
Bytes faces(std::initializer_list<std::vector<unsigned>> corners,
            std::initializer_list<Bytes> inside = {}) {
    Bytes body = u16((unsigned)corners.size());
    for (const std::vector<unsigned> &c : corners)
        body = cat({body, u16(c[0]), u16(c[1]), u16(c[2]), u16(7)});
    // Sub-chunks follow the face records inside the same 0x4120 chunk, so the loader reads them
    // once the faces are known.
    return chunk(0x4120, {body, cat(inside)});
}

Bytes group(const std::string &name, std::initializer_list<unsigned> indices) {
    // Name, then a count, then that many 16-bit face indices; the loader looks the name up among
    // the materials read so far.
    Bytes body = cat({str(name), u16((unsigned)indices.size())});
    for (unsigned i : indices)
        body = cat({body, u16(i)});
    return chunk(0x4130, {body});
}

Bytes object(const std::string &name, std::initializer_list<Bytes> parts) {
    // The name sits directly in the 0x4000 chunk, followed by a single 0x4100 mesh chunk that
    // holds all the given parts.
    return chunk(0x4000, {str(name), chunk(0x4100, parts)});
}

Bytes material(std::initializer_list<Bytes> parts) {
    return chunk(0xAFFF, parts);
}

Bytes named(const std::string &name) {
    return chunk(0xA000, {str(name)});
}

/* A whole file: main chunk, editor chunk, the given chunks. */
Bytes scene(std::initializer_list<Bytes> parts) {
    return chunk(0x4D4D, {chunk(0x3D3D, parts)});
}

/* A triangle whose loaded corners are (0,0,0), (1,0,0), (0,1,0). */
Bytes triangle(const std::string &name, std::initializer_list<Bytes> more = {}) {
    // The file's third corner (0,0,1) loads as (0,1,0) because of the y-up swap, which is why the
    // corners named above differ from the literals here.
    return object(name, {vertices({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}), faces({{0, 1, 2}}, more)});
}

/* ---------------------------------------------------------------------------
 * Loading
 * ------------------------------------------------------------------------- */

std::string fixture(const std::string &name) {
    // With an empty name the result ends in a slash, which lets tests pass it as a model folder,
    // since the loader puts the folder directly before the map name.
    return std::string(FIXTURES_DIR) + "/3ds/" + name;
}

struct Loaded {
    Scene3ds *scene;
    explicit Loaded(const Bytes &file, const char *folder = "") {
        // The name "test.3ds" appears only in error messages; texture paths are built from the
        // folder.
        scene = model_read(file.data(), file.size(), folder, "test.3ds");
    }
    ~Loaded() {
        // Frees the scene when the test's scope ends, so no test frees it itself.
        model_free(scene);
    }
    Mesh3ds &mesh(int i = 0) const {
        // No bounds check: tests assert meshCount before asking for any mesh past the first.
        return scene->meshes[i];
    }
    /* The materials from the head of the list. */
    std::vector<Material3ds *> materials() const {
        std::vector<Material3ds *> list;
        // Walks the next links from the head, so the result is in the loader's list order, which
        // these tests expect to be the reverse of file order.
        for (Material3ds *m = scene->materials; m; m = m->next)
            list.push_back(m);
        return list;
    }
};

/* The fatal message reading `file` gives, or "" when it loads. */
std::string load_error(const Bytes &file, const char *folder = "") {
    // fatal_message runs the load and returns the text of a fatal stop instead of letting it end
    // the process; when the load succeeds, the scene is freed as the lambda returns.
    return fatal_message([&] { Loaded loaded(file, folder); });
}

std::vector<float> vec(const Vector &v) {
    // Copies into a vector so gtest can compare and print all three parts at once.
    return {v.x, v.y, v.z};
}

std::vector<float> rgb(const float *c) {
    return {c[0], c[1], c[2]};
}

// The loader's own message for a malformed file; a failure inside another module, such as a
// missing texture, gives that module's text instead.
const char kLoadError[] = "3DS: error loading 'test.3ds'\n";

/* ---------------------------------------------------------------------------
 * What the loader stores
 * ------------------------------------------------------------------------- */

TEST(Model3dsRead, VerticesTurnYUp) {
    // A file point (x, y, z) is stored as (x, z, -y): (1, 2, 3) becomes (1, 3, -2) and (-4, 0.5,
    // 0) becomes (-4, 0, -0.5).
    Loaded loaded(scene({object("Box", {vertices({{1, 2, 3}, {-4, 0.5f, 0}})})}));
    ASSERT_EQ(loaded.scene->meshCount, 1);
    const Mesh3ds &mesh = loaded.mesh();
    EXPECT_STREQ(mesh.name, "Box");
    ASSERT_EQ(mesh.vertexCount, 2);
    EXPECT_EQ(vec(mesh.vertices[0].position), (std::vector<float>{1, 3, -2}));
    EXPECT_EQ(vec(mesh.vertices[1].position), (std::vector<float>{-4, 0, -0.5f}));
    // A mesh with only a vertex list loads with no faces and no texture coordinates.
    EXPECT_EQ(mesh.faceCount, 0);
    EXPECT_EQ(mesh.texCoordCount, 0);
}

TEST(Model3dsRead, FacesTexCoordsAndMeshColour) {
    // The face chunk is written raw so the flags can differ: face 0 is (0,1,2) with flags 3 and
    // face 1 is (0,2,3) with flags 0xFFFF; 0x4140 holds three coordinate pairs for four vertices,
    // and 0x4165 holds the colour byte 9.
    Loaded loaded(scene({object(
        "Quad", {vertices({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}),
                 chunk(0x4140, {u16(3), f32(0.25f), f32(-1), f32(2), f32(0.5f), f32(1), f32(1)}),
                 chunk(0x4165, {u8(9)}),
                 chunk(0x4120, {u16(2), u16(0), u16(1), u16(2), u16(3), u16(0), u16(2), u16(3),
                                u16(0xFFFF)})})}));
    const Mesh3ds &mesh = loaded.mesh();
    ASSERT_EQ(mesh.faceCount, 2);
    EXPECT_EQ(mesh.faces[1].a, 0);
    EXPECT_EQ(mesh.faces[1].b, 2);
    EXPECT_EQ(mesh.faces[1].c, 3);
    // Flags are stored as read, high bits included.
    EXPECT_EQ(mesh.faces[0].flags, 3);
    EXPECT_EQ(mesh.faces[1].flags, 0xFFFF);
    EXPECT_EQ(mesh.faces[0].material, nullptr); /* no material group: none */
    /* Fewer pairs than vertices are kept as they are. */
    ASSERT_EQ(mesh.texCoordCount, 3);
    EXPECT_EQ(mesh.texCoords[0][0], 0.25f);
    EXPECT_EQ(mesh.texCoords[0][1], -1.0f);
    EXPECT_EQ(mesh.texCoords[2][1], 1.0f);
    EXPECT_EQ(mesh.meshColor, 9);
}

TEST(Model3dsRead, MaterialDefaultsColoursAndPercentages) {
    // Expected values for Set: ambient is the bytes 255, 0, 51 divided by 255, giving (1, 0, 0.2);
    // shininess 50 percent gives 0.5; strength takes the float 0.75 read after 10 percent;
    // transparency takes 300 percent read after 0.25, giving 3 with no clamp; an empty 0xA081 sets
    // twoSided; the 0x0099 chunk inside diffuse is skipped.
    Loaded loaded(scene({
        material({named("Plain")}),
        material(
            {named("Set"),
             /* a byte colour, then its linear variant: the last one wins */
             chunk(0xA010, {chunk(0x0011, {u8(10), u8(20), u8(30)}),
                            chunk(0x0012, {u8(255), u8(0), u8(51)})}),
             chunk(0xA020, {chunk(0x0010, {f32(0.5f), f32(2), f32(-1)}), chunk(0x0099, {u32(7)})}),
             /* a colour chunk without a colour is black */
             chunk(0xA030, {}), chunk(0xA040, {chunk(0x0030, {u16(50)})}),
             chunk(0xA041, {chunk(0x0030, {u16(10)}), chunk(0x0031, {f32(0.75f)})}),
             chunk(0xA050, {chunk(0x0031, {f32(0.25f)}), chunk(0x0030, {u16(300)})}),
             chunk(0xA081)}),
        material({named("Linear floats"),
                  chunk(0xA020, {chunk(0x0013, {f32(0.1f), f32(0.2f), f32(0.3f)})}),
                  chunk(0xA020, {chunk(0x0012, {u8(1), u8(2), u8(3)})})}),
    }));
    std::vector<Material3ds *> list = loaded.materials();
    ASSERT_EQ(list.size(), 3u);
    /* Reverse file order, linked both ways. */
    EXPECT_STREQ(list[0]->name, "Linear floats");
    EXPECT_STREQ(list[2]->name, "Plain");
    EXPECT_EQ(list[0]->prev, nullptr);
    EXPECT_EQ(list[1]->prev, list[0]);
    EXPECT_EQ(list[2]->prev, list[1]);

    const Material3ds *plain = list[2];
    EXPECT_STREQ(plain->mapName, "");
    EXPECT_EQ(plain->texture, -1);
    // Defaults when no chunk sets them: black ambient and specular, white diffuse, shininess 1,
    // texture -1, unit scales and zero offsets and rotation.
    EXPECT_EQ(rgb(plain->ambient), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(rgb(plain->diffuse), (std::vector<float>{1, 1, 1}));
    EXPECT_EQ(rgb(plain->specular), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(plain->shininess, 1.0f);
    EXPECT_EQ(plain->shininessStrength, 0.0f);
    EXPECT_EQ(plain->transparency, 0.0f);
    EXPECT_EQ(plain->twoSided, 0);
    EXPECT_EQ(plain->tiling, 0);
    EXPECT_EQ(plain->uScale, 1.0f);
    EXPECT_EQ(plain->vScale, 1.0f);
    EXPECT_EQ(plain->uOffset, 0.0f);
    EXPECT_EQ(plain->vOffset, 0.0f);
    EXPECT_EQ(plain->rotation, 0.0f);

    const Material3ds *set = list[1];
    EXPECT_EQ(rgb(set->ambient), (std::vector<float>{1, 0, 0.2f}));
    EXPECT_EQ(rgb(set->diffuse), (std::vector<float>{0.5f, 2, -1}));
    EXPECT_EQ(rgb(set->specular), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(set->shininess, 0.5f);
    EXPECT_EQ(set->shininessStrength, 0.75f);
    EXPECT_EQ(set->transparency, 3.0f);
    EXPECT_EQ(set->twoSided, 1);

    /* A later colour chunk of the same kind replaces the earlier one. */
    EXPECT_EQ(rgb(list[0]->diffuse), (std::vector<float>{1 / 255.0f, 2 / 255.0f, 3 / 255.0f}));
}

TEST(Model3dsRead, TextureMapChunks) {
    // Ends in a slash, so the map path comes out as the fixture folder followed by checker.tga.
    std::string folder = fixture("");
    // The 0xA200 map holds a strength percentage, the 0xA300 file name, the 0xA351 tiling word,
    // and floats for u and v scale, u and v offset and rotation in 0xA354 to 0xA35C.
    Loaded loaded(
        scene({material(
                   {named("Mapped"),
                    chunk(0xA200, {chunk(0x0030, {u16(100)}), chunk(0xA300, {str("checker.tga")}),
                                   chunk(0xA351, {u16(0x10)}), chunk(0xA354, {f32(2)}),
                                   chunk(0xA356, {f32(3)}), chunk(0xA358, {f32(0.25f)}),
                                   chunk(0xA35A, {f32(-0.5f)}), chunk(0xA35C, {f32(45)})})}),
               /* only the texture map is entered: other maps name files that
                * are not there */
               material({named("Other maps"), chunk(0xA220, {chunk(0xA300, {str("gone.tga")})}),
                         chunk(0xA230, {chunk(0xA300, {str("gone.tga")})})}),
               /* the map name is also taken directly in the material */
               material({named("Direct"), chunk(0xA300, {str("checker.tga")})})}),
        folder.c_str());
    std::vector<Material3ds *> list = loaded.materials();
    ASSERT_EQ(list.size(), 3u);
    const Material3ds *mapped = list[2];
    EXPECT_STREQ(mapped->mapName, "checker.tga");
    ASSERT_GE(mapped->texture, 0);
    // The fixture image is 3 by 2 pixels; the decoded texture sits in tex_array at the index the
    // material holds.
    EXPECT_EQ(tex_array[mapped->texture]->width, 3);
    EXPECT_EQ(tex_array[mapped->texture]->height, 2);
    EXPECT_EQ(mapped->tiling, 0x10);
    EXPECT_EQ(mapped->uScale, 2.0f);
    EXPECT_EQ(mapped->vScale, 3.0f);
    EXPECT_EQ(mapped->uOffset, 0.25f);
    EXPECT_EQ(mapped->vOffset, -0.5f);
    EXPECT_EQ(mapped->rotation, 45.0f);
    // The 0xA220 and 0xA230 chunks were skipped whole, so their missing file caused no error and
    // left no map name.
    EXPECT_EQ(list[1]->texture, -1);
    EXPECT_STREQ(list[1]->mapName, "");
    EXPECT_STREQ(list[0]->mapName, "checker.tga");
    // Direct's 0xA300 placed straight in the material also loads the texture, and the same file
    // name read again takes a new, later slot instead of reusing the earlier one.
    EXPECT_GT(list[0]->texture, mapped->texture);
}

TEST(Model3dsRead, MapNamesJoinTheModelFolder) {
    Bytes file = scene({material({chunk(0xA200, {chunk(0xA300, {str("WOOD.JPG")})})})});
    // The folder is put before the map name exactly as given, "data/3ds/" plus "WOOD.JPG"; the
    // message comes from the texture module, not the 3DS loader.
    EXPECT_EQ(load_error(file, "data/3ds/"),
              "Error loading texture data/3ds/WOOD.JPG: cannot read the file\n");
    EXPECT_EQ(load_error(file, ""), "Error loading texture WOOD.JPG: cannot read the file\n");
}

TEST(Model3dsRead, MaterialGroups) {
    // In head-first list order the materials are Late, the second Red, Blue and the first Red, so
    // list[1] is the later Red and list[2] is Blue.
    Loaded loaded(scene({
        material({named("Red")}), material({named("Blue")}),
        material({named("Red")}), /* the later one of a name is found */
        object("Mesh", {vertices({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}),
                        faces({{0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {0, 1, 2}},
                              {group("Red", {0, 3}), group("Nothing", {1}), group("red", {4}),
                               chunk(0x4150, {u32(1), u32(1), u32(1), u32(1), u32(1)})}),
                        /* after the face list at the mesh level, as well */
                        group("Blue", {4, 4}), group("Late", {2})}),
        material({named("Late")}), /* only materials read before a group */
    }));
    std::vector<Material3ds *> list = loaded.materials();
    ASSERT_EQ(list.size(), 4u);
    const Mesh3ds &mesh = loaded.mesh();
    ASSERT_EQ(mesh.faceCount, 5);
    // Red marks faces 0 and 3 with the later Red; "Nothing" matches no material; Late was read
    // after the object, so face 2 stays empty; face 4 ends with Blue from the mesh-level group
    // read last, which lists it twice; the 0x4150 chunk is skipped.
    EXPECT_EQ(mesh.faces[0].material, list[1]);
    EXPECT_EQ(mesh.faces[3].material, list[1]);
    EXPECT_EQ(mesh.faces[1].material, nullptr);
    EXPECT_EQ(mesh.faces[2].material, nullptr);
    EXPECT_EQ(mesh.faces[4].material, list[2]);
    EXPECT_STREQ(list[2]->name, "Blue");
}

TEST(Model3dsRead, ChildrenAcceptedInTheirParents) {
    // The main chunk holds a version chunk, an object whose lists sit outside their usual places,
    // an editor chunk inside an editor chunk, a light object and an unknown chunk 0x1234.
    Loaded loaded(chunk(
        0x4D4D,
        {chunk(0x0002, {u32(3)}),
         /* an object straight in the main chunk, its lists straight in the
          * object chunk, a triangle mesh inside a triangle mesh */
         chunk(0x4000, {str("Flat"), vertices({{1, 2, 3}}),
                        chunk(0x4100, {chunk(0x4100, {faces({{0, 0, 0}})})})}),
         chunk(0x3D3D,
               {chunk(0x3D3D,
                      {material({named("Deep"),
                                 chunk(0xA200, {chunk(0xA200, {chunk(0xA351, {u16(3)})})})})}),
                chunk(0x4000, {str("Empty")})}),
         /* a light object, a camera: skipped with everything inside */
         chunk(0x4000,
               {str("Lamp"), chunk(0x4600, {f32(1), f32(2), f32(3), vertices({{9, 9, 9}})})}),
         chunk(0x1234, {vertices({{9, 9, 9}})})}));
    // Each 0x4000 object makes a mesh, even one with no lists (Empty) or one holding only a light
    // (Lamp); the vertices inside the light and the unknown chunk are never read.
    ASSERT_EQ(loaded.scene->meshCount, 3);
    EXPECT_STREQ(loaded.mesh(0).name, "Flat");
    EXPECT_EQ(loaded.mesh(0).vertexCount, 1);
    EXPECT_EQ(loaded.mesh(0).faceCount, 1);
    EXPECT_STREQ(loaded.mesh(1).name, "Empty");
    EXPECT_EQ(loaded.mesh(1).vertexCount, 0);
    EXPECT_EQ(loaded.mesh(1).faces, nullptr);
    EXPECT_STREQ(loaded.mesh(2).name, "Lamp");
    EXPECT_EQ(loaded.mesh(2).vertexCount, 0);
    ASSERT_NE(loaded.scene->materials, nullptr);
    // Tiling 3 comes from the 0xA351 inside the doubly nested 0xA200, so nested map chunks are
    // entered.
    EXPECT_EQ(loaded.scene->materials->tiling, 3);
}

TEST(Model3dsRead, KeyframerIsSkippedToItsEnd) {
    /* Its sub-chunks hold what would be an object and a material if they
     * were read; the object after it is. */
    Bytes keyframer = chunk(0xB000, {chunk(0xB00A, {u16(5), str("MAXSCENE"), u32(100)}),
                                     chunk(0xB002, {triangle("Hidden"), material({named("X")})}),
                                     chunk(0x4000, {str("Not an object")})});
    // The 0xB00A chunk holds a revision, a name and a length, and 0xB002 would hold a triangle and
    // a material; the editor chunks before and after the keyframer each hold one triangle.
    Loaded loaded(chunk(0x4D4D, {chunk(0x3D3D, {triangle("Before")}), keyframer,
                                 chunk(0x3D3D, {triangle("After")})}));
    ASSERT_EQ(loaded.scene->meshCount, 2);
    EXPECT_STREQ(loaded.mesh(1).name, "After");
    EXPECT_EQ(loaded.scene->materials, nullptr);
}

TEST(Model3dsRead, LaterListsReplaceEarlierOnes) {
    /* Faces before their vertices are fine as long as the object ends with
     * enough vertices. */
    Loaded loaded(scene(
        {object("Twice", {faces({{0, 1, 2}}), vertices({{0, 0, 0}}), faces({{0, 0, 0}, {0, 0, 0}}),
                          vertices({{1, 0, 0}, {2, 0, 0}})})}));
    // The second face list and the second vertex list replace the first ones; checking waits for
    // the end of the object, where two vertices cover index 0.
    EXPECT_EQ(loaded.mesh().faceCount, 2);
    EXPECT_EQ(loaded.mesh().vertexCount, 2);
    EXPECT_EQ(loaded.mesh().vertices[1].position.x, 2.0f);
}

TEST(Model3dsRead, NotFoundNamesTheFileNotThePath) {
    // The folder does not exist, yet the message carries only the file name.
    EXPECT_EQ(fatal_message([] { model_load("no/such/folder/", "ship.3ds"); }),
              "3DS: file 'ship.3ds' not found\n");
}

TEST(Model3dsRead, AReadCutByAnotherModulesErrorLeavesNothingBehind) {
    // The object reads fine; the material's missing map then stops the load inside the texture
    // module.
    Bytes broken = scene(
        {object("A", {vertices({{0, 0, 0}})}), material({chunk(0xA300, {str("missing.tga")})})});
    // Three runs in a row give the same error, so a stopped read leaves nothing that changes the
    // next one.
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(load_error(broken), "Error loading texture missing.tga: cannot read the file\n");
    // A good read afterwards has only its own mesh and none of the broken files' materials.
    Loaded loaded(scene({triangle("Next")}));
    ASSERT_EQ(loaded.scene->meshCount, 1);
    EXPECT_STREQ(loaded.mesh().name, "Next");
    EXPECT_EQ(loaded.scene->materials, nullptr);
}

/* ---------------------------------------------------------------------------
 * Normals
 * ------------------------------------------------------------------------- */

TEST(Model3dsNormals, FaceAndVertexNormals) {
    /* Loaded corners: 0 (0,0,0), 1 (1,0,0), 2 (0,1,0), 3 (0,0,1), 4 unused.
     * Face 0 (0,1,2) faces +z; face 1 (0,3,1) faces +y; vertices 0 and 1
     * are shared by both. */
    Loaded loaded(
        scene({object("Corner", {vertices({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}, {7, 7, 7}}),
                                 faces({{0, 1, 2}, {0, 3, 1}})})}));
    // A face normal is the unit cross product of (b - a) and (c - a) on loaded positions; a vertex
    // normal is the average of its corners' face normals, weight being one over the corner count,
    // not renormalised, so (0,0,1) and (0,1,0) give (0, 0.5, 0.5).
    const Mesh3ds &mesh = loaded.mesh();
    EXPECT_EQ(vec(mesh.faces[0].normal), (std::vector<float>{0, 0, 1}));
    EXPECT_EQ(vec(mesh.faces[1].normal), (std::vector<float>{0, 1, 0}));
    for (int v : {0, 1}) {
        EXPECT_EQ(vec(mesh.vertices[v].normal), (std::vector<float>{0, 0.5f, 0.5f}));
        EXPECT_EQ(mesh.vertices[v].weight, 0.5f);
    }
    EXPECT_EQ(vec(mesh.vertices[2].normal), (std::vector<float>{0, 0, 1}));
    EXPECT_EQ(mesh.vertices[2].weight, 1.0f);
    EXPECT_EQ(vec(mesh.vertices[3].normal), (std::vector<float>{0, 1, 0}));
    /* A vertex that no face uses: zero normal, weight 0, no division. */
    EXPECT_EQ(vec(mesh.vertices[4].normal), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(mesh.vertices[4].weight, 0.0f);
}

TEST(Model3dsNormals, UnitLengthFromTheDoubleLength) {
    /* Loaded corners (0,0,0), (3,0,0), (0,4,0) and (1,1,0), (2,3,0), (5,1,7). */
    Loaded loaded(scene({object(
        "Big", {vertices({{0, 0, 0}, {3, 0, 0}, {0, 0, 4}, {1, 0, 1}, {2, 0, 3}, {5, -7, 1}}),
                faces({{0, 1, 2}, {3, 4, 5}})})}));
    const Mesh3ds &mesh = loaded.mesh();
    // (3,0,0) x (0,4,0) = (0,0,12), scaled down to unit length.
    EXPECT_EQ(vec(mesh.faces[0].normal), (std::vector<float>{0, 0, 1}));
    /* (Q - P) x (R - P) = (1,2,0) x (4,0,7) = (14, -7, -8), length sqrt(309). */
    float length = (float)sqrt(309.0);
    EXPECT_EQ(vec(mesh.faces[1].normal),
              (std::vector<float>{14 * (1 / length), -7 * (1 / length), -8 * (1 / length)}));
}

TEST(Model3dsNormals, DegenerateAndOverflowingFacesGetTheZeroNormal) {
    // Loaded corners: 1 (1,0,0), 2 (2,0,0), 3 (0,1,0), 4 (3e38,0,0), 5 (0,-3e38,0); for face 3 the
    // cross product's z part, 3e38 times -3e38, overflows float.
    Loaded loaded(scene({object(
        "Flat",
        {vertices({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 0, 1}, {3e38f, 0, 0}, {0, 0, -3e38f}}),
         faces({{0, 1, 2}, {0, 0, 3}, {0, 1, 3}, {0, 4, 5}})})}));
    const Mesh3ds &mesh = loaded.mesh();
    EXPECT_EQ(vec(mesh.faces[0].normal), (std::vector<float>{0, 0, 0})); /* collinear */
    EXPECT_EQ(vec(mesh.faces[1].normal), (std::vector<float>{0, 0, 0})); /* repeated corner */
    EXPECT_EQ(vec(mesh.faces[2].normal), (std::vector<float>{0, 0, 1}));
    EXPECT_EQ(vec(mesh.faces[3].normal), (std::vector<float>{0, 0, 0})); /* no finite length */
    /* Degenerate faces still count in their corners' average. */
    EXPECT_EQ(vec(mesh.vertices[3].normal), (std::vector<float>{0, 0, 0.5f}));
    // Vertex 3 is a corner of faces 1 and 2; only face 2 has a nonzero normal, and the sum is
    // halved.
    EXPECT_EQ(mesh.vertices[3].weight, 0.5f);
    EXPECT_EQ(mesh.vertices[0].weight, 0.2f); /* five corners: 1 + 2 + 1 + 1 */
}

/* ---------------------------------------------------------------------------
 * Malformed files: the loading error and status 255, whatever the fault
 * ------------------------------------------------------------------------- */

struct Malformed {
    // Shown through SCOPED_TRACE when a case fails.
    const char *what;
    Bytes file;
    // Model folder handed to the loader; non-empty only in the path length cases.
    std::string folder;
};

std::vector<Malformed> malformed_files() {
    // A valid three-vertex list, for cases whose faces need vertices to index.
    Bytes tri = vertices({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}});
    // name64 is one character too many for any name; name63 ends up 63 characters with ".tga",
    // which is valid alone but makes 256 characters with the 193-character folder.
    std::string name63(59, 'n'), name64(64, 'n');
    name63 += ".tga";
    Bytes deep = chunk(0x3D3D, {triangle("Deep")});
    // One editor chunk wrapped in twenty more: 21 nested editor chunks inside the main chunk.
    for (int i = 0; i < 20; i++)
        deep = chunk(0x3D3D, {deep});
    // A header is 6 bytes, so a 5-byte file or a length of 5 is too short; a main length of 12
    // leaves room for exactly one child header, one of 10 leaves just 4 bytes; in the keyframer
    // cases 0xB00A claims 7 bytes where its parent leaves 6, or a length of 2.
    return {
        {"an empty file", {}, ""},
        {"a file shorter than a header", {0x4D, 0x4D, 6, 0, 0}, ""},
        {"another first chunk", chunk(0x3D3D, {triangle("A")}), ""},
        {"a main chunk shorter than its header", header(0x4D4D, 5), ""},
        {"a main chunk past the file", cat({header(0x4D4D, 100), chunk(0x3D3D)}), ""},
        {"a child shorter than its header", cat({header(0x4D4D, 12), header(0x3D3D, 3)}), ""},
        {"a child of length zero", cat({header(0x4D4D, 12), header(0x0002, 0)}), ""},
        {"a child past its parent", chunk(0x4D4D, {cat({header(0x3D3D, 13), triangle("A")})}), ""},
        {"a child header cut by its parent's end", cat({header(0x4D4D, 10), u32(0)}), ""},
        {"vertices past their chunk",
         scene({object("A", {chunk(0x4110, {u16(2), f32(0), f32(0), f32(0)})})}), ""},
        {"a float cut short", scene({material({chunk(0xA354, {u16(0)})})}), ""},
        {"a percentage cut short", scene({material({chunk(0xA040, {chunk(0x0030, {u8(5)})})})}),
         ""},
        {"a colour cut short", scene({material({chunk(0xA010, {chunk(0x0011, {u8(1), u8(2)})})})}),
         ""},
        {"texture coordinates past their chunk",
         scene({object("A", {chunk(0x4140, {u16(3), f32(0), f32(0)})})}), ""},
        {"a face index past the vertex list", scene({object("A", {tri, faces({{0, 1, 3}})})}), ""},
        {"a face list before fewer vertices",
         scene({object("A", {faces({{0, 1, 2}}), vertices({{0, 0, 0}})})}), ""},
        {"faces without vertices", scene({object("A", {faces({{0, 0, 0}})})}), ""},
        {"a material group before its face list",
         scene({material({named("M")}), object("A", {tri, group("M", {0}), faces({{0, 1, 2}})})}),
         ""},
        {"a material group without faces", scene({object("A", {group("M", {})})}), ""},
        {"a material group naming a face past the list",
         scene({object("A", {tri, faces({{0, 1, 2}}, {group("M", {1})})})}), ""},
        {"a material group cut short",
         scene(
             {object("A", {tri, faces({{0, 1, 2}}, {chunk(0x4130, {str("M"), u16(2), u16(0)})})})}),
         ""},
        {"an object name of 64 characters", scene({object(name64, {})}), ""},
        {"a material name of 64 characters", scene({material({named(name64)})}), ""},
        {"a map name of 64 characters", scene({material({chunk(0xA300, {str(name64 + ".tga")})})}),
         ""},
        {"a group name of 64 characters",
         scene({object("A", {tri, faces({{0, 1, 2}}, {group(name64, {0})})})}), ""},
        {"a name without its zero", scene({chunk(0x4000, {Bytes{'A', 'B'}})}), ""},
        {"a folder and map name past the path buffer",
         scene({material({chunk(0xA300, {str(name63)})})}), std::string(192, 'd') + "/"},
        {"a folder past the path buffer", scene({}), std::string(256, 'd')},
        {"nesting past the limit", chunk(0x4D4D, {deep}), ""},
        {"a keyframer child past the keyframer",
         chunk(0x4D4D, {chunk(0xB000, {header(0xB00A, 7)}), chunk(0x0002, {u32(3)})}), ""},
        {"a keyframer child shorter than its header",
         chunk(0x4D4D, {chunk(0xB000, {header(0xB00A, 2)})}), ""},
    };
}

void load_or_exit(const Malformed &c) {
    Loaded loaded(c.file, c.folder.c_str());
    // Reached only if the load returns, so an accepted file exits with 0 and fails the status 255
    // check.
    exit(0);
}

TEST(Model3dsMalformedDeathTest, EveryFaultStopsWithTheLoadingError) {
    // The threadsafe style runs each death statement in a fresh run of the test binary instead of
    // a plain fork of this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Malformed &c : malformed_files()) {
        SCOPED_TRACE(c.what);
        // The pattern is anchored at both ends, so the output must be exactly this one line.
        EXPECT_EXIT(load_or_exit(c), ::testing::ExitedWithCode(255),
                    "^3DS: error loading 'test\\.3ds'\n$");
    }
}

TEST(Model3dsMalformedDeathTest, PathsPastTheBufferNameTheFile) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // With the slash and the file name the path passes the buffer, and model_load's message still
    // names only the file.
    std::string folder(250, 'd');
    EXPECT_EXIT(model_load((folder + "/").c_str(), "long-name.3ds"), ::testing::ExitedWithCode(255),
                "^3DS: error loading 'long-name\\.3ds'\n$");
}

/* The same faults through the hook, many times over: each read starts clean
 * however the previous one ended. */
TEST(Model3dsMalformed, EveryFaultAgainThroughTheHook) {
    // Here fatal_message catches each stop inside this process, so every case and both rounds run
    // one after another in the same process.
    std::vector<Malformed> cases = malformed_files();
    for (int round = 0; round < 2; round++) {
        for (const Malformed &c : cases) {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(load_error(c.file, c.folder.c_str()), kLoadError);
        }
    }
}

TEST(Model3dsMalformed, EveryCutOfAWholeFile) {
    Bytes whole = read_file(fixture("scene.3ds"));
    ASSERT_GT(whole.size(), 100u);
    // Every prefix from 0 bytes up to one short of the whole file must fail with the loader's own
    // message and no other module's.
    for (size_t size = 0; size < whole.size(); size++) {
        Bytes cut(whole.begin(), whole.begin() + (long)size);
        ASSERT_EQ(load_error(cut, fixture("").c_str()), kLoadError) << size << " bytes";
    }
    // The whole file, read with its folder, loads with no message at all.
    EXPECT_EQ(load_error(whole, fixture("").c_str()), "");
}

/* ---------------------------------------------------------------------------
 * Our writer's files loaded back
 * ------------------------------------------------------------------------- */

/* Compares a scene with the description that tools/write3ds.py gives of it. */
void expect_described(const Scene3ds *scene, const std::string &description) {
    // The description is line-based: each line starts with a key word, then its values.
    std::istringstream in(description);
    std::string line, word;
    auto next = [&](const char *key) {
        std::getline(in, line);
        std::istringstream words(line);
        words >> word;
        EXPECT_EQ(word, key) << line;
        // The text after the key and one space; a key alone, such as the map line of a material
        // without a map, gives "".
        std::string rest = line.size() > word.size() ? line.substr(word.size() + 1) : "";
        return rest;
    };
    auto numbers = [&](const char *key) {
        std::istringstream values(next(key));
        std::vector<float> out;
        std::string token;
        // Each token is parsed with strtof and later compared exactly with the loaded float.
        while (values >> token)
            out.push_back(strtof(token.c_str(), NULL));
        return out;
    };

    std::vector<const Material3ds *> materials;
    for (const Material3ds *m = scene->materials; m; m = m->next)
        materials.push_back(m);
    // Materials are described in the loader's list order, head first.
    ASSERT_EQ(numbers("materials"), (std::vector<float>{(float)materials.size()}));
    for (const Material3ds *m : materials) {
        next("material");
        EXPECT_EQ(next("name"), m->name);
        std::string map = next("map");
        EXPECT_EQ(map, m->mapName);
        // A texture index is expected exactly when the map name is not empty.
        EXPECT_EQ(m->texture >= 0, !map.empty()) << m->name;
        EXPECT_EQ(numbers("ambient"), rgb(m->ambient));
        EXPECT_EQ(numbers("diffuse"), rgb(m->diffuse));
        EXPECT_EQ(numbers("specular"), rgb(m->specular));
        EXPECT_EQ(numbers("shininess"), std::vector<float>{m->shininess});
        EXPECT_EQ(numbers("strength"), std::vector<float>{m->shininessStrength});
        EXPECT_EQ(numbers("transparency"), std::vector<float>{m->transparency});
        EXPECT_EQ(numbers("twosided"), std::vector<float>{(float)m->twoSided});
        EXPECT_EQ(numbers("tiling"), std::vector<float>{(float)m->tiling});
        EXPECT_EQ(numbers("scale"), (std::vector<float>{m->uScale, m->vScale}));
        EXPECT_EQ(numbers("offset"), (std::vector<float>{m->uOffset, m->vOffset}));
        EXPECT_EQ(numbers("rotation"), std::vector<float>{m->rotation});
    }
    ASSERT_EQ(numbers("meshes"), std::vector<float>{(float)scene->meshCount});
    for (int i = 0; i < scene->meshCount; i++) {
        const Mesh3ds &mesh = scene->meshes[i];
        next("mesh");
        EXPECT_EQ(next("name"), mesh.name);
        EXPECT_EQ(numbers("color"), std::vector<float>{(float)mesh.meshColor});
        ASSERT_EQ(numbers("vertices"), std::vector<float>{(float)mesh.vertexCount});
        for (int v = 0; v < mesh.vertexCount; v++)
            ASSERT_EQ(numbers("v"), vec(mesh.vertices[v].position)) << mesh.name << " " << v;
        ASSERT_EQ(numbers("texcoords"), std::vector<float>{(float)mesh.texCoordCount});
        for (int t = 0; t < mesh.texCoordCount; t++)
            ASSERT_EQ(numbers("t"),
                      (std::vector<float>{mesh.texCoords[t][0], mesh.texCoords[t][1]}));
        ASSERT_EQ(numbers("faces"), std::vector<float>{(float)mesh.faceCount});
        for (int f = 0; f < mesh.faceCount; f++) {
            const Face3ds &face = mesh.faces[f];
            // A face's material is written as its position in the head-first list, or -1 when the
            // face has none.
            int material = -1;
            for (size_t m = 0; m < materials.size(); m++)
                if (materials[m] == face.material)
                    material = (int)m;
            ASSERT_EQ(numbers("f"), (std::vector<float>{(float)face.a, (float)face.b, (float)face.c,
                                                        (float)face.flags, (float)material}))
                << mesh.name << " " << f;
        }
    }
    // Nothing may follow the last face line.
    EXPECT_FALSE(std::getline(in, line)) << "left over: " << line;
}

TEST(Model3dsWriter, FixtureLoadsAsDescribed) {
    Loaded loaded(read_file(fixture("scene.3ds")), fixture("").c_str());
    std::string description = read_text(fixture("scene.txt"));
    ASSERT_FALSE(description.empty());
    // A failed ASSERT inside expect_described stops only that function; the checks below still
    // run.
    expect_described(loaded.scene, description);
    /* The fixture has what the description cannot show by itself. */
    EXPECT_EQ(loaded.scene->meshCount, 2);
    // The second mesh's name has 63 characters, one fewer than the 64 that fail in the malformed
    // cases.
    EXPECT_EQ(strlen(loaded.mesh(1).name), 63u);
}

int run(const std::string &command) {
    // Returns system()'s raw status, which is 0 when the command succeeds.
    return system(command.c_str());
}

TEST(Model3dsWriter, RegeneratedFixtureIsTheCommittedOne) {
    TempDir dir;
    // The writer reads scene.json and writes a model and its description; both must match the
    // committed fixture byte for byte.
    ASSERT_EQ(run("python3 '" TOOLS_DIR "/write3ds.py' '" + fixture("scene.json") + "' '" +
                  dir.path + "/scene.3ds' '" + dir.path + "/scene.txt'"),
              0);
    EXPECT_EQ(read_file(dir.path + "/scene.3ds"), read_file(fixture("scene.3ds")));
    EXPECT_EQ(read_text(dir.path + "/scene.txt"), read_text(fixture("scene.txt")));
}

/* The demo's models: regenerated they are the committed files, and each
 * loads as the generator describes it. */
TEST(Model3dsWriter, DemoModelsAreTheGeneratorsAndLoadAsDescribed) {
    TempDir dir;
    // With --describe the generator writes the models, their textures and a .txt description of
    // each model into the temporary folder.
    ASSERT_EQ(run("python3 '" TOOLS_DIR "/make_models.py' '" + dir.path + "' --describe"), 0);
    // The committed models and textures sit in data/3ds, one level above the tools folder.
    const std::string data = TOOLS_DIR "/../data/3ds/";
    for (const char *name :
         {"knot.3ds", "gem.3ds", "column.3ds", "env.tga", "cell.tga", "knot.tga", "stone.tga"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(read_file(dir.path + "/" + name), read_file(data + name));
    }
    for (const char *name : {"knot", "gem", "column"}) {
        SCOPED_TRACE(name);
        // The committed model is loaded with data/3ds as its folder so its textures are found,
        // then compared with the freshly generated description.
        Loaded loaded(read_file(data + name + ".3ds"), data.c_str());
        expect_described(loaded.scene, read_text(dir.path + "/" + name + ".txt"));
        /* Well-formed surfaces: every face has a unit normal and a material,
         * and the faces turn outwards (positive enclosed volume, which the
         * divergence theorem gives from the face normals). */
        for (int m = 0; m < loaded.scene->meshCount; m++) {
            const Mesh3ds &mesh = loaded.mesh(m);
            double volume = 0;
            for (int f = 0; f < mesh.faceCount; f++) {
                const Face3ds &face = mesh.faces[f];
                Vector n = face.normal;
                // Squared length within 1e-5 of 1.
                ASSERT_NEAR(n.x * n.x + n.y * n.y + n.z * n.z, 1.0f, 1e-5f) << f;
                ASSERT_NE(face.material, nullptr) << f;
                const Vector &p = mesh.vertices[face.a].position;
                const Vector &q = mesh.vertices[face.b].position;
                const Vector &r = mesh.vertices[face.c].position;
                Vector u = {q.x - p.x, q.y - p.y, q.z - p.z}, v = {r.x - p.x, r.y - p.y, r.z - p.z};
                // p · ((q - p) × (r - p)) equals p · (q × r), six times the signed volume of the
                // tetrahedron from the origin to the face; summed over a closed surface it gives
                // the enclosed volume, positive when the corners wind outwards.
                volume += (p.x * (u.y * v.z - u.z * v.y) + p.y * (u.z * v.x - u.x * v.z) +
                           p.z * (u.x * v.y - u.y * v.x)) /
                          6.0;
            }
            // Each mesh must enclose more than 0.5 cubic units.
            EXPECT_GT(volume, 0.5) << mesh.name;
        }
    }
}

} // namespace

}  // namespace model3ds_test
