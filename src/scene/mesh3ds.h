/*
 * mesh3ds.h - drawing of loaded 3DS scenes.
 *
 * Seven styles: bare positions, flat or smooth material colours, material
 * textures, a sphere-mapped environment, a cell-shading ramp, and the mixed
 * style that draws textured materials with their textures and the others
 * lit. Each draws in the current modelview coordinates, the first
 * faceCount x fraction faces of every mesh (truncated; none at 0 or below,
 * all at 1 or above), and changes only the state its comment names. The
 * caller sets the rest: matrices, colour, blending, which texture target is
 * on and, for the environment and cell styles, the bound texture.
 *
 * Faces without a material are drawn with a white, untextured one; corners
 * without texture coordinates get (0, 0).
 *
 * The styles draw from vertex arrays laid out at a scene's first draw (or by
 * mesh3ds_prepare, which the loading code calls) and kept with the scene.
 * Material records are read at every draw; positions, normals, texture
 * coordinates and face materials edited in place after the layout are not
 * seen. A scene whose mesh arrays or counts change is laid out again.
 */
#ifndef DEMO_SCENE_MESH3DS_H
#define DEMO_SCENE_MESH3DS_H

struct Scene3ds;

/* Lays out the scene's vertex arrays now rather than at its first draw. */
void mesh3ds_prepare(Scene3ds *scene);

/* Positions only. */
void render_fast3ds(const Scene3ds *scene, float fraction);
/* Materials, face normals. Leaves the last material current. */
void render_flat3ds(const Scene3ds *scene, float fraction);
/* Materials, vertex normals. Leaves the last material current. */
void render_smooth3ds(const Scene3ds *scene, float fraction);
/* Material textures through the bind cache; a face whose material has none
 * takes whatever is bound. Leaves the last texture bound. */
void render_texture3ds(const Scene3ds *scene, float fraction);
/* Sphere-mapped s and t from vertex normals; the generators are on only
 * during the call. */
void render_env3ds(const Scene3ds *scene, float fraction);
/* Sphere-mapped s only, for a 1D ramp; the generator is on only during the
 * call. */
void render_cellshaded3ds(const Scene3ds *scene, float fraction);
/* Textured materials textured, the others lit by light 0 with flat face
 * normals. Expects 2D texturing on and lighting off and leaves them so;
 * light 0 stays enabled. */
void render_3ds(const Scene3ds *scene, float fraction);

#endif
