// Draws the viewer's pictures into a resources directory, and a contact sheet
// to look at them by.
//   kestrel_artwork --font DejaVuSans.ttf --title-font DejaVuSans-Bold.ttf
//                   --out resources/pictures --sheet contact_sheet.png
#include "tools/artwork/artwork.h"
#include "tools/artwork/contact_sheet.h"
#include "tools/artwork/files.h"
#include "tools/artwork/glyph_render.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
// The command line's settings, with defaults for the optional ones. The strings are borrowed from
// argv, not copied. A null `sheet` means that no contact sheet is made.
struct Arguments {
    const char* font = nullptr;
    const char* titleFont = nullptr;
    const char* out = nullptr;
    const char* sheet = nullptr;
    // 9.5 pixels to the em puts capitals on rows 1..7 and the baseline under row 7;
    // the auto-hinter keeps stems on whole pixels, and a little extra weight on
    // partly covered pixels keeps the strokes dark on grey.
    const char* hinting = "auto";
    double gamma = 1.3;
    double size = 9.5;
};

// Reads options as key and value pairs, so each step moves on by two. An unknown key fails at
// once, and a repeated one takes its last value.
int parseArguments(int argc, char** argv, Arguments* a) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const char* key = argv[i];
        const char* value = argv[i + 1];
        if (!std::strcmp(key, "--font"))
            a->font = value;
        else if (!std::strcmp(key, "--title-font"))
            a->titleFont = value;
        else if (!std::strcmp(key, "--out"))
            a->out = value;
        else if (!std::strcmp(key, "--sheet"))
            a->sheet = value;
        else if (!std::strcmp(key, "--hinting"))
            a->hinting = value;
        else if (!std::strcmp(key, "--gamma"))
            a->gamma = std::atof(value);
        else if (!std::strcmp(key, "--size"))
            a->size = std::atof(value);
        else
            return -1;
    }
    // Only the two fonts and the output directory are required; the other settings have defaults
    // or may stay null.
    return a->font && a->titleFont && a->out ? 0 : -1;
}

// An unknown name falls back to light hinting without an error. That differs from the "auto" used
// when the option is left out, which comes from Arguments.
FT_Int32 hintingFlags(const char* name) {
    struct Choice {
        const char* name;
        FT_Int32 flags;
    };
    static const Choice choices[] = {
        {"light", FT_LOAD_TARGET_LIGHT},
        {"normal", FT_LOAD_TARGET_NORMAL},
        {"auto", FT_LOAD_FORCE_AUTOHINT | FT_LOAD_TARGET_NORMAL},
        {"none", FT_LOAD_NO_HINTING},
    };
    for (const Choice& c : choices)
        if (!std::strcmp(c.name, name)) return c.flags;
    return FT_LOAD_TARGET_LIGHT;
}

// Writes the pictures in table order and stops at the first failure. Files written before that
// stay in the directory.
int writeAll(const char* dir, const PictureSet& p) {
    // Points into the caller's PictureSet, so no picture is copied.
    struct Output {
        const char* name;
        const Image* image;
        bool jpeg;
    };
    const Output outputs[] = {
        {"pic102.rgb", &p.linkIcon, false},       {"pic103.rgb", &p.busyAnimation, false},
        {"pic104.raw", &p.pointerArrow, false},   {"pic105.raw", &p.fontStrip, false},
        {"pic106.jpg", &p.chooserBackdrop, true}, {"pic107.rgb", &p.keypadStrip, false},
        {"pic108.raw", &p.keyCapStrip, false},    {"pic109.jpg", &p.connectingBackdrop, true},
    };
    for (const Output& o : outputs) {
        const std::string path = std::string(dir) + "/" + o.name;
        const int rc =
            o.jpeg ? writeJpeg(path.c_str(), *o.image, 88) : writeRaw(path.c_str(), *o.image);
        if (rc != 0) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return -1;
        }
        std::printf("%s: %ld bytes\n", path.c_str(), fileSize(path.c_str()));
    }
    return 0;
}
} // namespace

int main(int argc, char** argv) {
    Arguments a;
    if (parseArguments(argc, argv, &a) != 0) {
        std::fprintf(stderr,
                     "usage: %s --font TTF --title-font TTF --out DIR [--sheet PNG] "
                     "[--hinting light|normal|auto|none] [--gamma G] [--size PX]\n",
                     argv[0]);
        // Status 2 means bad usage; the failures further down return 1.
        return 2;
    }
    // The style carries the text font and its rendering settings to the font strip alone. The
    // title face goes straight to the two backdrops.
    FontStyle style;
    style.face = openFace(a.font);
    FT_Face title = openFace(a.titleFont);
    if (!style.face || !title) {
        std::fprintf(stderr, "cannot open the fonts\n");
        return 1;
    }
    style.pixelSize = a.size;
    style.loadFlags = hintingFlags(a.hinting);
    style.inkGamma = a.gamma;

    PictureSet p;
    struct Step {
        const char* name;
        int rc;
    };
    // Building this array does the drawing. Braced initialisers run from first to last, so the
    // font strip must stay ahead of the keypad, which cuts its digits out of it.
    const Step steps[] = {
        {"font strip", makeFontStrip(style, &p.fontStrip)},
        {"key caps", makeKeyCapStrip(&p.keyCapStrip)},
        {"keypad", makeKeypadStrip(p.fontStrip, &p.keypadStrip)},
        {"link icon", makeLinkIcon(&p.linkIcon)},
        {"busy animation", makeBusyAnimation(&p.busyAnimation)},
        {"pointer arrow", makePointerArrow(&p.pointerArrow)},
        {"chooser backdrop", makeChooserBackdrop(title, &p.chooserBackdrop)},
        {"connecting backdrop", makeConnectingBackdrop(title, &p.connectingBackdrop)},
    };
    // By now each step has run, whatever the others returned; the loop only reports the first one
    // that failed.
    for (const Step& s : steps)
        if (s.rc != 0) {
            std::fprintf(stderr, "cannot draw the %s\n", s.name);
            return 1;
        }
    // Nothing is written until all the pictures have been drawn, so a drawing failure leaves the
    // directory untouched.
    if (writeAll(a.out, p) != 0) return 1;
    // The sheet comes last: if it fails the program returns 1, but the pictures are already on
    // disk.
    if (a.sheet) {
        Image sheet;
        // The short circuit keeps a sheet that could not be composed from being written.
        if (makeContactSheet(p, &sheet) != 0 || writePng(a.sheet, sheet) != 0) {
            std::fprintf(stderr, "cannot write the contact sheet %s\n", a.sheet);
            return 1;
        }
        std::printf("contact sheet: %s\n", a.sheet);
    }
    return 0;
}
