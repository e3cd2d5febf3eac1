// Writes one PNG of what the program draws, to look at: every golden scene
// (the views in each zoom mode on each device, the sample pages) and the two
// backdrops as ShowPicture puts them on a lo-res screen. The pictures
// themselves, enlarged, are on the artwork tool's contact sheet.
//
//   view_sheet OUT.png
#include "display/screen_surface.h"
#include "display/view.h"
#include "resources/pictures.h"
#include "state/session_state.h"
#include "tests/display/golden_scenes.h"
#include "tests/support/png_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {
constexpr int kGap = 8, kColumns = 2, kCellWidth = 640, kCellHeight = 480;

void paste(RgbImage* sheet, const RgbImage& picture, int cell) {
    const int left = kGap + (cell % kColumns) * (kCellWidth + kGap);
    const int top = kGap + (cell / kColumns) * (kCellHeight + kGap);
    for (int y = 0; y < picture.height; ++y)
        memcpy(&sheet->rgb[(static_cast<size_t>(top + y) * sheet->width + left) * 3],
               &picture.rgb[static_cast<size_t>(y) * picture.width * 3],
               static_cast<size_t>(picture.width) * 3);
}

RgbImage surfaceNow() {
    return deviceToRgb(ScreenSurface, session.deviceWidth(), session.deviceHeight(), display565());
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: view_sheet OUT.png\n");
        return 2;
    }
    std::vector<RgbImage> cells;
    for (int i = 0; i < kSceneCount; ++i) {
        renderScene(kScenes[i]);
        cells.push_back(surfaceNow());
        printf("%2zu %s\n", cells.size(), kScenes[i].name);
    }
    for (bool hiRes : {false, true}) {
        renderSamplePage(hiRes);
        cells.push_back(surfaceNow());
        printf("%2zu page-%s\n", cells.size(), hiRes ? "hires" : "lores");
    }
    setUpView({});
    if (loadPictures() != 0) {
        fprintf(stderr, "the pictures do not load\n");
        return 1;
    }
    for (auto [data, size, name] : {std::tuple{ChooserBackdrop, chooserBackdropSize, "chooser"},
                                    {ConnectingBackdrop, connectingBackdropSize, "connecting"}}) {
        if (!ShowPicture(data, size)) return 1;
        cells.push_back(surfaceNow());
        printf("%2zu %s backdrop, lo-res\n", cells.size(), name);
    }
    const int rows = static_cast<int>(cells.size() + kColumns - 1) / kColumns;
    RgbImage sheet{kGap + kColumns * (kCellWidth + kGap), kGap + rows * (kCellHeight + kGap), {}};
    sheet.rgb.assign(static_cast<size_t>(sheet.width) * sheet.height * 3, 96);
    for (size_t i = 0; i < cells.size(); ++i)
        paste(&sheet, cells[i], static_cast<int>(i));
    if (!writePng(argv[1], sheet)) {
        fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    printf("wrote %s\n", argv[1]);
    return 0;
}
