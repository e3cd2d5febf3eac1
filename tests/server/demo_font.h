/* The demo desktop's font: 5x7 capitals and digits in a 6x8 cell, the last
 * row for descenders. Printable ASCII only. */
#ifndef KESTREL_DEMO_FONT_H
#define KESTREL_DEMO_FONT_H

enum { kDemoCellWidth = 6, kDemoCellHeight = 8 };

/* Eight rows of c, top first, bit 4 the leftmost column; a box for what is
 * not printable ASCII. */
const unsigned char* demoGlyph(unsigned char c);

#endif
