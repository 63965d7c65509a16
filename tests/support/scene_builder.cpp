/*
 * scene_builder.cpp - small Scene3ds records built in memory (see
 * scene_builder.h).
 */
#include "support/scene_builder.h"

#include <math.h>
#include <string.h>

Material3ds *SceneBuilder::material(const char *name, float r, float g, float b, int texture) {
    materials_.emplace_back();
    Material3ds *material = &materials_.back();
    // The material is zeroed, then given its name, diffuse colour and texture, with shininess 1
    // and texture scales 1; strncpy copies at most MODEL3DS_NAME_MAX - 1 characters, so the zeroed
    // last byte ends the name.
    memset(material, 0, sizeof *material);
    strncpy(material->name, name, MODEL3DS_NAME_MAX - 1);
    material->texture = texture;
    material->diffuse[0] = r;
    material->diffuse[1] = g;
    material->diffuse[2] = b;
    material->shininess = 1;
    material->uScale = material->vScale = 1;
    // Linked at the head of the scene's list, so scene_.materials runs from the newest material to
    // the oldest.
    material->next = scene_.materials;
    if (scene_.materials)
        scene_.materials->prev = material;
    scene_.materials = material;
    return material;
}

void SceneBuilder::mesh(const char *name) {
    // Later vertices, uvs and faces go to this mesh until the next call.
    meshes_.emplace_back();
    MeshData &data = meshes_.back();
    memset(&data.mesh, 0, sizeof data.mesh);
    strncpy(data.mesh.name, name, MODEL3DS_NAME_MAX - 1);
}

SceneBuilder::MeshData &SceneBuilder::current() {
    // Vertices or faces added before any mesh call go to a mesh made here.
    if (meshes_.empty())
        mesh();
    return meshes_.back();
}

int SceneBuilder::vertex(float x, float y, float z) {
    MeshData &data = current();
    Vertex3ds vertex = {};
    vertex.position = {x, y, z};
    data.vertices.push_back(vertex);
    // The index within the current mesh, counted from 0, as face expects.
    return (int)data.vertices.size() - 1;
}

void SceneBuilder::uv(float u, float v) {
    MeshData &data = current();
    data.uvs.push_back(u);
    data.uvs.push_back(v);
}

void SceneBuilder::face(int a, int b, int c, Material3ds *material) {
    Face3ds face = {};
    // Indices are narrowed to 16 bits.
    face.a = (uint16_t)a;
    face.b = (uint16_t)b;
    face.c = (uint16_t)c;
    face.material = material;
    current().faces.push_back(face);
}

void SceneBuilder::quad(float x0, float y0, float x1, float y1, float z, Material3ds *material,
                        bool withUv) {
    // Corners run (x0,y0), (x1,y0), (x1,y1), (x0,y1); with x0 < x1 and y0 < y1 that is
    // counterclockwise seen from +z, so build gives both triangles the normal (0, 0, 1).
    int first = vertex(x0, y0, z);
    vertex(x1, y0, z);
    vertex(x1, y1, z);
    vertex(x0, y1, z);
    if (withUv) {
        MeshData &data = current();
        /* pairs for any earlier vertices without one stay (0, 0) */
        data.uvs.resize((size_t)first * 2, 0.0f);
        uv(0, 0);
        uv(1, 0);
        uv(1, 1);
        uv(0, 1);
    }
    face(first, first + 1, first + 2, material);
    face(first, first + 2, first + 3, material);
}

static Vector sub(const Vector &a, const Vector &b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

Scene3ds *SceneBuilder::build() {
    // Everything is recomputed from the vertex and face data, with normals and weights zeroed
    // first, so build can be called again after more geometry is added without sums piling up.
    flat_.clear();
    for (MeshData &data : meshes_) {
        for (Vertex3ds &vertex : data.vertices) {
            vertex.normal = {0, 0, 0};
            vertex.weight = 0;
        }
        for (Face3ds &face : data.faces) {
            const Vector &p = data.vertices[face.a].position;
            Vector u = sub(data.vertices[face.b].position, p);
            Vector v = sub(data.vertices[face.c].position, p);
            // The face normal is the cross product (b - a) x (c - a), scaled to length 1 below.
            Vector n = {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
            float length = sqrtf(n.x * n.x + n.y * n.y + n.z * n.z);
            face.normal = {n.x / length, n.y / length, n.z / length};
            for (int corner : {face.a, face.b, face.c}) {
                Vertex3ds &vertex = data.vertices[corner];
                vertex.normal.x += face.normal.x;
                vertex.normal.y += face.normal.y;
                vertex.normal.z += face.normal.z;
                vertex.weight += 1;
            }
        }
        for (Vertex3ds &vertex : data.vertices) {
            if (vertex.weight > 0) {
                // Each vertex normal becomes the mean of its faces' normals, not rescaled to
                // length 1, and weight ends as 1 / face count; a vertex in no face keeps a zero
                // normal.
                vertex.weight = 1 / vertex.weight;
                vertex.normal.x *= vertex.weight;
                vertex.normal.y *= vertex.weight;
                vertex.normal.z *= vertex.weight;
            }
        }
        Mesh3ds &mesh = data.mesh;
        mesh.faceCount = (int)data.faces.size();
        mesh.vertexCount = (int)data.vertices.size();
        mesh.texCoordCount = (int)data.uvs.size() / 2;
        mesh.faces = data.faces.empty() ? NULL : data.faces.data();
        mesh.vertices = data.vertices.empty() ? NULL : data.vertices.data();
        // uvs holds u, v pairs one after another, read as float[2] rows, so texCoordCount is half
        // its size.
        mesh.texCoords = data.uvs.empty() ? NULL : reinterpret_cast<float(*)[2]>(data.uvs.data());
        // flat_ holds a copy of each Mesh3ds whose arrays point into the builder's own vectors.
        flat_.push_back(mesh);
    }
    scene_.meshCount = (int)flat_.size();
    scene_.meshes = flat_.empty() ? NULL : flat_.data();
    return &scene_;
}
