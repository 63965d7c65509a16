/*
 * font.h - the bitmap font that the debug overlays write with.
 *
 * A font is one image holding a grid of glyph cells and a glyph map saying
 * which character each cell shows. Text is drawn in window pixels, (0, 0) at
 * the top-left corner, by textured squares added onto the picture. Drawing
 * takes the record by value and moves the copy's pen, so a font's own pen
 * stays where it was loaded: every text starts from the same corner.
 */
#ifndef DEMO_GL_FONT_H
#define DEMO_GL_FONT_H

#define FONT_TEXT_MAX 256 /* characters of one formatted text, with its end */

struct Font {
    const char *path; /* image of the glyph grid */
    const char *map;  /* the character of each cell, in cell order */
    int texture;
    int columns;
    int rows;
    float x, y;    /* pen, in pixels, y growing downwards */
    float size;    /* edge of a drawn glyph and height of a line, in pixels */
    float spacing; /* advance per character, in multiples of size */
    float red, green, blue, alpha;
};

extern Font debugFont;

/* The debug font's glyph map: 167 characters, ISO 8859-1 above 0x9F. */
extern const char strDebugFont[];

/* Fills the record and loads the image as a linear, clamped texture; a
 * missing or bad image is fatal. The glyph size is the image width over
 * `columns`. */
void text_load_font(Font *font, const char *map, int columns, int rows, const char *path);

/* The debug font's image, relative to the working directory. */
#define FONT_DEBUG_PATH "data/fonts/font.tga"

/* Loads `debugFont` from FONT_DEBUG_PATH, a 16 x 16 grid of strDebugFont: at
 * start-up, and in the check, which must fail where the start-up would. */
void text_load_debugFont(void);

/* Draws the cell of `c` at the pen; a character not in the map draws
 * nothing. Texture, colour and blending are the caller's. */
void glDrawChar(Font font, char c);

/* Formats like printf (at most FONT_TEXT_MAX - 1 characters) and draws the
 * text additively in window pixels. A line feed takes the pen back to the
 * left edge, one line lower. */
void glPrintf(Font font, const char *format, ...) __attribute__((format(printf, 2, 3)));

/* The driver's viewOrtho and viewPerspective under the names the font has
 * always used: push both matrices for a projection of window pixels, y
 * downwards, with an identity modelview; pop both, leaving the projection
 * matrix current. */
void ViewOrtho(void);
void ViewPerspective(void);

#endif
