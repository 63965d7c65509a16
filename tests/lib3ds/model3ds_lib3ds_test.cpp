/*
 * model3ds_lib3ds_test.cpp - the files of our 3DS writer read by another
 * reader: Debian's lib3ds loads each of them with the same meshes, counts,
 * vertices, faces and material names that our loader finds. Only this test
 * program links lib3ds; the player never does.
 */
#include "resources/model3ds.h"
#include "support/files.h"

#include <gtest/gtest.h>
#include <lib3ds/file.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

// One fixture file: the folder, which ends in '/' because the load path is the plain concatenation
// folder + file, and the file name. Both reach model_read separately as well.
struct Case {
    std::string folder;
    const char *file;
};

class Lib3dsReads : public ::testing::TestWithParam<Case> {};

TEST_P(Lib3dsReads, TheSameScene) {
    const Case &c = GetParam();
    std::string path = c.folder + c.file;
    // lib3ds opens the path itself, while our loader parses the bytes read_file returns, so both
    // readers see the same file on disk.
    Lib3dsFile *theirs = lib3ds_file_load(path.c_str());
    ASSERT_NE(theirs, nullptr) << path;
    std::vector<unsigned char> bytes = read_file(path);
    Scene3ds *ours = model_read(bytes.data(), bytes.size(), c.folder.c_str(), c.file);

    // lib3ds keeps its meshes as a linked list, so they are counted by walking the next pointers.
    int theirMeshes = 0;
    for (Lib3dsMesh *m = theirs->meshes; m; m = m->next)
        theirMeshes++;
    ASSERT_EQ(theirMeshes, ours->meshCount);
    for (int i = 0; i < ours->meshCount; i++) {
        const Mesh3ds &mesh = ours->meshes[i];
        SCOPED_TRACE(mesh.name);
        // Meshes are matched by name, not by position, so the two readers may list them in
        // different orders.
        Lib3dsMesh *their = lib3ds_file_mesh_by_name(theirs, mesh.name);
        ASSERT_NE(their, nullptr);
        ASSERT_EQ((int)their->points, mesh.vertexCount);
        ASSERT_EQ((int)their->faces, mesh.faceCount);
        ASSERT_EQ((int)their->texels, mesh.texCoordCount);
        for (int v = 0; v < mesh.vertexCount; v++) {
            const float *p = their->pointL[v].pos;
            const Vector &q = mesh.vertices[v].position;
            // The axes differ: our y is lib3ds's z and our z is lib3ds's y negated. For example,
            // lib3ds (1, 2, 3) is ours (1, 3, -2). Equality is exact, since only copies and a sign
            // flip of the same floats are involved.
            ASSERT_EQ(p[0], q.x) << v;
            ASSERT_EQ(p[2], q.y) << v;
            ASSERT_EQ(-p[1], q.z) << v;
        }
        for (int t = 0; t < mesh.texCoordCount; t++) {
            ASSERT_EQ(their->texelL[t][0], mesh.texCoords[t][0]) << t;
            ASSERT_EQ(their->texelL[t][1], mesh.texCoords[t][1]) << t;
        }
        for (int f = 0; f < mesh.faceCount; f++) {
            const Lib3dsFace &face = their->faceL[f];
            const Face3ds &our = mesh.faces[f];
            // Face corners are indices into the mesh's vertex list, so the same vertex order makes
            // them equal.
            ASSERT_EQ(face.points[0], our.a) << f;
            ASSERT_EQ(face.points[1], our.b) << f;
            ASSERT_EQ(face.points[2], our.c) << f;
            /* lib3ds keeps a group's name even when no material has it. */
            if (our.material)
                ASSERT_STREQ(face.material, our.material->name) << f;
            else
                ASSERT_EQ(lib3ds_file_material_by_name(theirs, face.material), nullptr) << f;
        }
    }

    // Names are compared as sorted lists, so order does not matter but a duplicated name must
    // appear as often in both.
    std::vector<std::string> theirNames, ourNames;
    for (Lib3dsMaterial *m = theirs->materials; m; m = m->next)
        theirNames.push_back(m->name);
    for (Material3ds *m = ours->materials; m; m = m->next) {
        ourNames.push_back(m->name);
        /* The material lib3ds finds by this name, when it is ours. */
        Lib3dsMaterial *their = lib3ds_file_material_by_name(theirs, m->name);
        ASSERT_NE(their, nullptr);
        if (std::string(their->texture1_map.name) != m->mapName)
            continue; /* another material of the same name */
        SCOPED_TRACE(m->name);
        // Exact equality of each of the three colour components.
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(their->ambient[k], m->ambient[k]);
            EXPECT_EQ(their->diffuse[k], m->diffuse[k]);
            EXPECT_EQ(their->specular[k], m->specular[k]);
        }
        // Compared as truth values, so any nonzero flag on either side counts as two-sided.
        EXPECT_EQ(their->two_sided != 0, m->twoSided != 0);
    }
    std::sort(theirNames.begin(), theirNames.end());
    std::sort(ourNames.begin(), ourNames.end());
    EXPECT_EQ(theirNames, ourNames);

    model_free(ours);
    lib3ds_file_free(theirs);
}

// FIXTURES_DIR and TOOLS_DIR come from the build. The trailing '/' is needed because a Case's path
// is folder + file.
const std::string kFixtures = FIXTURES_DIR "/3ds/";
const std::string kData = TOOLS_DIR "/../data/3ds/";

INSTANTIATE_TEST_SUITE_P(WriterFiles, Lib3dsReads,
                         ::testing::Values(Case{kFixtures, "scene.3ds"}, Case{kData, "knot.3ds"},
                                           Case{kData, "gem.3ds"}, Case{kData, "column.3ds"}),
                         [](const ::testing::TestParamInfo<Case> &info) {
                             // Each test is named after its file up to the first dot, so
                             // "knot.3ds" runs as "knot".
                             std::string name = info.param.file;
                             return name.substr(0, name.find('.'));
                         });

} // namespace
