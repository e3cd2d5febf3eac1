// Pinned pictures: each scene composed with its overlays must equal its PNG
// in tests/golden exactly. After a deliberate change of the picture, run with
// KESTREL_UPDATE_GOLDEN=1 to write the new PNGs, and look at them.
#include "display/screen_surface.h"
#include "state/session_state.h"
#include "tests/display/golden_scenes.h"
#include "tests/support/png_file.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {
// Unset, empty, or starting with 0 means compare; anything else means write. The order of the
// checks keeps a null pointer from being read.
bool updating() {
    const char* v = getenv("KESTREL_UPDATE_GOLDEN");
    return v && *v && *v != '0';
}

// Reads ScreenSurface with the size and format of the current session, so it must follow the
// render call directly, before another setup. While updating, nothing is compared and only a
// failed write counts as a failure.
testing::AssertionResult matchesGolden(const std::string& name) {
    RgbImage got =
        deviceToRgb(ScreenSurface, session.deviceWidth(), session.deviceHeight(), display565());
    const std::string path = std::string(KESTREL_GOLDEN_DIR) + "/" + name + ".png";
    if (updating()) {
        return writePng(path, got) ? testing::AssertionSuccess()
                                   : testing::AssertionFailure() << "cannot write " << path;
    }
    RgbImage want;
    std::string error;
    if (!readPng(path, &want, &error)) return testing::AssertionFailure() << error;
    // This has to come before the loop, which uses offsets of the new picture to index the pinned
    // one.
    if (want.width != got.width || want.height != got.height)
        return testing::AssertionFailure() << name << " is " << want.width << "x" << want.height;
    int differ = 0, first = -1;
    // Walks the pixels three bytes at a time. differ++ runs only for unequal pixels, so it counts
    // them all while first keeps the index of the earliest: index 323 on a 320-wide picture is
    // reported as 3,1.
    for (size_t i = 0; i < got.rgb.size(); i += 3)
        if (memcmp(&got.rgb[i], &want.rgb[i], 3) != 0 && differ++ == 0)
            first = static_cast<int>(i / 3);
    if (differ == 0) return testing::AssertionSuccess();
    return testing::AssertionFailure() << name << ": " << differ << " pixels differ, the first at "
                                       << first % got.width << "," << first / got.width;
}

// EXPECT lets the loop go on after a mismatch, so one run reports all the scenes that changed, or
// rewrites them all when updating.
TEST(Golden, ViewsInEveryModeOnEveryDevice) {
    for (int i = 0; i < kSceneCount; ++i) {
        renderScene(kScenes[i]);
        EXPECT_TRUE(matchesGolden(kScenes[i].name));
    }
}
TEST(Golden, NetstatsAndTheSavePageOnEveryDevice) {
    for (bool hiRes : {false, true}) {
        // The suffix keeps the two devices' pictures in separate files; the names must match the
        // PNG files exactly.
        const std::string device = hiRes ? "-hires" : "-lores";
        renderNetstats(hiRes);
        EXPECT_TRUE(matchesGolden("netstats" + device));
        renderSavePage(hiRes, false);
        EXPECT_TRUE(matchesGolden("save-connection" + device));
        renderSavePage(hiRes, true);
        EXPECT_TRUE(matchesGolden("save-question" + device));
    }
}
TEST(Golden, MenusAndTheSpinnerOnEveryDevice) {
    const struct {
        MenuScene menu;
        const char* name;
    } menus[] = {{MenuScene::options, "options-menu"},
                 {MenuScene::settings, "settings-menu"},
                 {MenuScene::spinner, "settings-spinner"},
                 {MenuScene::overlay, "chooser-overlay"}};
    // Each menu is rendered from a fresh setup, so the order of the table does not affect the
    // pictures.
    for (bool hiRes : {false, true})
        for (const auto& m : menus) {
            renderMenu(hiRes, m.menu);
            EXPECT_TRUE(matchesGolden(std::string(m.name) + (hiRes ? "-hires" : "-lores")));
        }
}
TEST(Golden, FileCopyPagesOnEveryDevice) {
    const struct {
        TransferScene scene;
        const char* name;
    } pages[] = {{TransferScene::remoteBrowser, "remote-browser"},
                 {TransferScene::localBrowser, "local-browser"},
                 {TransferScene::confirmName, "copy-confirm"},
                 {TransferScene::overwriteQuestion, "copy-overwrite"},
                 {TransferScene::progress, "copy-progress"},
                 {TransferScene::uploadDone, "copy-done"},
                 {TransferScene::notEnoughSpace, "copy-no-space"}};
    for (bool hiRes : {false, true})
        for (const auto& p : pages) {
            renderTransferPage(hiRes, p.scene);
            EXPECT_TRUE(matchesGolden(std::string(p.name) + (hiRes ? "-hires" : "-lores")));
        }
}
// Covers the text and panel drawing without a remote desktop behind it, so a change in the view's
// scaling leaves these two pictures alone.
TEST(Golden, PageOfPanelsAndTextWithTheProgramsFont) {
    for (bool hiRes : {false, true}) {
        renderSamplePage(hiRes);
        EXPECT_TRUE(matchesGolden(hiRes ? "page-hires" : "page-lores"));
    }
}
} // namespace
