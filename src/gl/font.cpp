/*
 * font.cpp - the bitmap font that the debug overlays write with (see font.h).
 *
 * A character is found by its first position in the glyph map; the cell at
 * that position is cut out of the grid by texture coordinates and drawn as a
 * square of `size` pixels. Text goes through a fixed buffer, so drawing
 * allocates nothing.
 */
#include "gl/font.h"

#include "gl/gldrv.h"
#include "resources/texture.h"

#include <GL/gl.h>
#include <stdarg.h>
#include <stdio.h>

Font debugFont;

/* Printable ASCII with a second minus where the underscore would be, then
 * the upper cells, eight to a line. Later copies of a character (the ASCII
 * look-alikes among the accented letters, the blanks) are never drawn. */
const char strDebugFont[] = " !\"#$%&'()*+,-./0123456789:;<=>?"
                            "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^-"
                            "`abcdefghijklmnopqrstuvwxyz{|}~"
                            " C\252<\272+'\272"
                            "'>\277\300\301\302AA"
                            "AA\307\310\311EE\314"
                            "\315II\321\322\323OO"
                            "O0\331\332UU\335p"
                            "b\340\341aaaaa"
                            "\347\350\351ee\354\355i"
                            "i\361\362\363oooo"
                            "\371\372uu\375yy ";

void text_load_font(Font *font, const char *map, int columns, int rows, const char *path) {
    font->path = path;
    font->map = map;
    font->texture = tex_loadShared(path, TEX_LINEAR | TEX_CLAMP);
    tex_upload(font->texture);
    font->columns = columns;
    font->rows = rows;
    font->x = 0.0f;
    font->y = 0.0f;
    font->spacing = 1.0f;
    font->red = font->green = font->blue = font->alpha = 1.0f;
    font->size = (float)tex_array[font->texture]->width / (float)columns;
}

void text_load_debugFont(void) {
    text_load_font(&debugFont, strDebugFont, 16, 16, FONT_DEBUG_PATH);
}

/* First position of `c` in the map, or -1. The terminator is no character. */
static int glyph_position(const char *map, char c) {
    if (!map || c == '\0')
        return -1;
    for (int h = 0; map[h]; h++)
        if (map[h] == c)
            return h;
    return -1;
}

void glDrawChar(Font font, char c) {
    int h = glyph_position(font.map, c);
    if (h < 0 || font.columns <= 0 || font.rows <= 0)
        return;

    /* Cells run along a row first, so a position's row counts whole rows of
     * `columns` cells; with a square grid that is the same as dividing by
     * `rows`, and with any other grid it is the only count that finds the
     * cell. */
    int column = h % font.columns;
    int row = (h / font.columns) % font.rows;
    float s0 = (float)column / (float)font.columns;
    float t0 = (float)row / (float)font.rows;
    float s1 = s0 + 1.0f / (float)font.columns;
    float t1 = t0 + 1.0f / (float)font.rows;

    glPushMatrix();
    glTranslatef(font.x, font.y, 0.0f);
    glBegin(GL_QUADS);
    glTexCoord2f(s0, t0);
    glVertex2f(0.0f, 0.0f);
    glTexCoord2f(s0, t1);
    glVertex2f(0.0f, font.size);
    glTexCoord2f(s1, t1);
    glVertex2f(font.size, font.size);
    glTexCoord2f(s1, t0);
    glVertex2f(font.size, 0.0f);
    glEnd();
    glPopMatrix();
}

void glPrintf(Font font, const char *format, ...) {
    if (!format)
        return;
    char text[FONT_TEXT_MAX];
    va_list values;
    va_start(values, format);
    vsnprintf(text, sizeof text, format, values);
    va_end(values);

    /* The depth buffer still holds the render area's depths, which have
     * nothing to do with what the picture shows at the same pixels; the text
     * goes over whatever lies there. */
    GLboolean depthTest = glIsEnabled(GL_DEPTH_TEST);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    tex_bind(font.texture);
    ViewOrtho();
    glColor4f(font.red, font.green, font.blue, font.alpha);

    for (const char *c = text; *c; c++) {
        if (*c == '\n') {
            /* The advance below brings the pen to the left edge. */
            font.x = -font.size * font.spacing;
            font.y += font.size;
        }
        glDrawChar(font, *c);
        font.x += font.size * font.spacing;
    }

    glDisable(GL_BLEND);
    ViewPerspective();
    if (depthTest)
        glEnable(GL_DEPTH_TEST);
}

/* One pixel projection for the font and the scene's 2D rectangles. */
void ViewOrtho(void) {
    viewOrtho();
}

void ViewPerspective(void) {
    viewPerspective();
}
