/*
 * scene_builder.h - small Scene3ds records built in memory for tests of the
 * mesh renderers and the sections that draw them.
 *
 * The builder owns every array and material it hands out; the scene stays
 * valid until the builder goes. Normals are computed as the loader does: a
 * unit face normal from the corners' order (counter-clockwise seen from the
 * front points at the viewer), vertex normals the plain average of the face
 * normals around them.
 */
#ifndef DEMO_TESTS_SCENE_BUILDER_H
#define DEMO_TESTS_SCENE_BUILDER_H

#include "resources/model3ds.h"

#include <deque>
#include <vector>

class SceneBuilder {
  public:
    SceneBuilder() = default;
    SceneBuilder(const SceneBuilder &) = delete;
    SceneBuilder &operator=(const SceneBuilder &) = delete;

    /* A material with loader defaults, the given diffuse colour and texture
     * index (-1 for none), put at the head of the scene's list. */
    Material3ds *material(const char *name, float r, float g, float b, int texture = -1);

    /* Starts a new mesh; the following calls add to it. */
    void mesh(const char *name = "mesh");
    /* Returns the vertex index. */
    int vertex(float x, float y, float z);
    /* One texture coordinate pair, for the next vertex index without one. */
    void uv(float u, float v);
    void face(int a, int b, int c, Material3ds *material);
    /* Two faces covering the rectangle (x0, y0)-(x1, y1) at depth z, facing
     * +z, with texture coordinates 0 to 1 across it when `withUv`. */
    void quad(float x0, float y0, float x1, float y1, float z, Material3ds *material,
              bool withUv = true);

    /* The scene, normals computed. Call again after adding more. */
    Scene3ds *build();

  private:
    struct MeshData {
        Mesh3ds mesh;
        std::vector<Vertex3ds> vertices;
        std::vector<Face3ds> faces;
        std::vector<float> uvs; /* pairs */
    };
    MeshData &current();

    std::deque<MeshData> meshes_;
    std::deque<Material3ds> materials_;
    std::vector<Mesh3ds> flat_;
    Scene3ds scene_ = {};
};

#endif
