/*
 * rendermesh.h - the private record of an `efxRenderMesh` section and the
 * grid helpers its tests call directly.
 */
#ifndef DEMO_SECTIONS_RENDERMESH_H
#define DEMO_SECTIONS_RENDERMESH_H

/* Nodes per side of the warp grid: 20 x 20 cells over the unit square. */
#define RENDERMESH_NODES 21

struct RenderMeshState {
    /* grid[j][i] = (u, v): where the screen point (j / 20, i / 20) takes its
     * colour from in the previous frame's copy */
    double grid[RENDERMESH_NODES][RENDERMESH_NODES][2];
    int mode;    /* 0 to 8; any other leaves the grid at the identity */
    int texture; /* the frame copy */
    int primed;  /* 0 until this run's first copy is taken */
};

/* Rebuilds the n x n grid from the identity and warps it by `mode` at
 * section time `t`. */
void genTexCoords(int n, double (*grid)[RENDERMESH_NODES][2], int mode, float t);

/* Green lines from each node's screen point to its texture coordinate. */
void drawVectorField(int n, const double (*grid)[RENDERMESH_NODES][2]);

/* The render-time check: the blending code of param 4. */
void check_efxRenderMesh(void);

#endif
