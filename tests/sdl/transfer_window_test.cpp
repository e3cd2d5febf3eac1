// File copies in the program's SDL window, driven with xdotool as a person
// would, against the servers here that copy files (x11vnc -ultrafilexfer and
// our libvncserver server): from the settings menu through the remote and the
// local browser, the confirmation, the progress and the result page. The rows
// to tap are found by drawing their lines here with the pages' own text
// primitives and looking for them in the window; every copy is checked byte
// for byte at the other end, and the result page's text is the one drawn here.
#include "display/screen_surface.h"
#include "resources/pictures.h"
#include "state/session_state.h"
#include "tests/peers/peers.h"
#include "tests/sdl/window_driver.h"
#include "tests/support/png_file.h"
#include "ui/fills.h"
#include "ui/number_text.h"
#include "ui/text_lines.h"
#include "ui/ui_colours.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {
// The options menu's CONNECTION row and the settings menu's two copy rows,
// page y inside their bands, tapped at x 160.
constexpr int kMenuX = 160;
constexpr int kConnectionY = 11 + 133, kCopyFromServerY = 11 + 146, kCopyToServerY = 11 + 166;

// The pages' lines: the row a line is drawn at. A line's tap band starts just
// above it, so a tap 5 rows below the line's row is inside the band.
constexpr int kTapBelowLine = 5;
constexpr int kLinePitch = 12;
constexpr int kTextLevel = 144; // every file page blends its text toward this grey
// The browsers.
constexpr int kTitleY = 1, kParentY = 13, kHeadingY = 25, kPreviousY = 37, kFirstRowY = 49,
              kSaveAsY = 217, kBrowserCancelY = 229;
constexpr int kRowsBesideSaveAs = 13, kRowsAlone = 14;
// The confirmation page: the overwrite question and its Yes.
constexpr int kConfirmTitleY = 13, kQuestionY = 97, kYesNoY = 109, kYesX = 112;
// The progress and result pages; the bar's inside starts at page (10, 117).
constexpr int kProgressTitleY = 13, kProgressCancelY = 157, kResultY = 157, kContinueY = 229;
constexpr int kBarX = 12, kBarY = 126;

constexpr uint32_t kWhite = 0xFFFFFF, kBlack = 0x000000, kFolderInk = 0xFFFF80,
                   kPageTurnInk = 0x0000FF, kResultInk = 0xFF2020;
constexpr uint16_t kBarGrey = 0xC618; // the bar's fill, 5-6-5

// The copies take at most this long: 40 MiB from our server, one 8192-byte
// packet per 10 ms, is 52 s; everything else here is far shorter.
constexpr int kCopyMs = 90000;
constexpr int kPageMs = 15000;

std::string asText(const std::vector<uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

std::string sizeText(uint64_t size) {
    char text[kFileSizeTextSize];
    formatFileSize(size, text);
    return text;
}

// Two colours within what the window's colour conversion may change.
bool nearColour(uint32_t a, uint32_t b) {
    return channelGap(a, b, 16) <= 8 && channelGap(a, b, 8) <= 8 && channelGap(a, b, 0) <= 8;
}

// One line drawn here on an empty page, in the window's colours.
RgbImage lineDrawnHere(const std::function<void()>& draw) {
    fillRect(0, 0, 240, 320, deviceColour(PageGrey));
    draw();
    return deviceToRgb(ScreenSurface, 320, 240, true);
}

// The window shows the page drawn here in the 12 rows from y, across the whole
// width, within what the window's colour conversion may change.
bool sameLine(const RgbImage& window, const RgbImage& page, int y) {
    for (int row = y; row < y + kLinePitch && row < 240; ++row)
        for (int x = 0; x < 320; ++x) {
            const size_t i = (static_cast<size_t>(row) * 320 + x) * 3;
            const uint32_t want = page.rgb[i] << 16 | page.rgb[i + 1] << 8 | page.rgb[i + 2];
            const uint32_t got = pagePixel(window, x, row);
            if (!nearColour(got, want)) return false;
        }
    return true;
}

// The centred line `text` in `ink` at row y, as the pages draw it.
bool showsLine(const RgbImage& window, const std::string& text, int y, uint32_t ink) {
    return sameLine(window,
                    lineDrawnHere([&] { drawCentredLine(text.c_str(), y, ink, kTextLevel); }), y);
}

// Two window pictures alike in `rows` rows from y.
bool sameRows(const RgbImage& a, const RgbImage& b, int y, int rows) {
    for (int row = y; row < y + rows; ++row)
        for (int x = 0; x < 320; ++x)
            if (pagePixel(a, x, row) != pagePixel(b, x, row)) return false;
    return true;
}

// A remote desktop picture of the server's size for x11vnc's X server.
std::string patternPpm(int width, int height) {
    std::string ppm = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t c = testPatternPixel(x, y, width, height);
            ppm += static_cast<char>(c >> 16);
            ppm += static_cast<char>(c >> 8);
            ppm += static_cast<char>(c);
        }
    return ppm;
}

std::vector<std::string> folders(const std::string& path) {
    std::vector<std::string> out;
    for (const auto& part : std::filesystem::path(path))
        if (part != "/" && !part.empty()) out.push_back(part.string());
    return out;
}

// The file at path holds exactly `bytes`; on a difference, where it starts
// (the contents are megabytes: not printed).
testing::AssertionResult holds(const std::string& path, const std::string& bytes) {
    if (!std::filesystem::exists(path)) return testing::AssertionFailure() << path << " is missing";
    const std::string got = readFile(path);
    if (got == bytes) return testing::AssertionSuccess();
    size_t at = 0;
    while (at < got.size() && at < bytes.size() && got[at] == bytes[at])
        ++at;
    return testing::AssertionFailure() << path << ": " << got.size() << " bytes, not "
                                       << bytes.size() << "; they differ from byte " << at;
}

// The names in a folder in the file system's order, as libvncserver lists
// them: without the ones starting with ".".
std::vector<std::string> listedOrder(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (const dirent* e = readdir(d))
            if (e->d_name[0] != '.') names.emplace_back(e->d_name);
        closedir(d);
    }
    return names;
}

// The names in a local folder.
std::set<std::string> namesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

constexpr int kWidth = 640, kHeight = 480;

class TransferWindow : public WindowTest, public testing::WithParamInterface<PeerKind> {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        viewer = std::make_unique<Viewer>(dir);
        if (!peerAvailable(GetParam())) {
            GTEST_SKIP() << peerName(GetParam()) << " is not installed";
        }
        display.displayFlags = kDisplay565; // the window's pixels
        session.deviceWidth = 320;
        ASSERT_EQ(loadPictures(), 0);
        writeFile(dir + "/buttons.dat", kButtons);
        local = dir + "/pocket";
        std::filesystem::create_directories(local);
        ASSERT_TRUE(startFileTransferPeer(&peer, GetParam(), kWidth, kHeight)) << peer.error;
        // The browser walks to the share from the server's "/": every folder on
        // the way must be one its user can list.
        ASSERT_EQ(chmod(peer.dir, 0755), 0);
        sharePath = folders(peer.share);
    }

    // A file of the share, random bytes.
    std::string putShare(const char* relative, size_t size, uint32_t seed) {
        const std::vector<uint8_t> bytes = randomBytes(size, seed);
        EXPECT_TRUE(putShareFile(&peer, relative, bytes.data(), bytes.size())) << peer.error;
        return asText(bytes);
    }

    std::string name(const std::string& page) const {
        return std::string("transfer-") +
               testing::UnitTest::GetInstance()->current_test_info()->name() + "-" + page;
    }
    bool shot(const std::string& page, RgbImage* out) const {
        std::string n = name(page);
        for (char& c : n)
            if (c == '/') c = '-';
        return v().shot(n, out);
    }
    // Polls screenshots until pred holds for one.
    bool shows(const std::string& page, const std::function<bool(const RgbImage&)>& pred,
               int timeoutMs = kPageMs) {
        return waitUntil([&] { return shot(page, &image) && pred(image); }, timeoutMs);
    }
    bool showsLineAt(const std::string& page, const std::string& text, int y, uint32_t ink,
                     int timeoutMs = kPageMs) {
        return shows(
            page, [&](const RgbImage& i) { return showsLine(i, text, y, ink); }, timeoutMs);
    }

    Viewer& v() const { return *viewer; }
    // A row tapped twice at page y: armed, then acting.
    void choose(int y) const {
        v().tap(kMenuX, y);
        v().tap(kMenuX, y);
    }
    // The same for the item whose line is drawn at lineY.
    void twice(int lineY) const { choose(lineY + kTapBelowLine); }

    // The viewer started with its own local folder and logged on to the peer,
    // the remote desktop shown.
    void connect() {
        if (GetParam() == PeerKind::X11vnc) {
            const std::string ppm = dir + "/pattern.ppm";
            writeFile(ppm, patternPpm(kWidth, kHeight));
            ASSERT_TRUE(showOnDisplay(&peer, ppm.c_str())) << peer.error;
        }
        ASSERT_TRUE(v().start({"--files", local}));
        logOn(v(), "127.0.0.1:" + std::to_string(peer.port), "");
        ASSERT_TRUE(shows(
            "desktop", [](const RgbImage& i) { return showsTestPattern(i, kWidth, kHeight); },
            30000))
            << v().log();
    }

    // The settings menu's copy row; the browser that opens first is up.
    void startCopy(bool fromServer) {
        v().button("F3");
        choose(kConnectionY);
        choose(fromServer ? kCopyFromServerY : kCopyToServerY);
        toServer = !fromServer;
        if (fromServer) {
            ASSERT_NO_FATAL_FAILURE(waitRemote());
        } else {
            ASSERT_TRUE(
                showsLineAt("local-browser", "Select source file on Pocket PC", kTitleY, kWhite))
                << v().log();
        }
    }

    int remoteRows() const { return toServer ? kRowsBesideSaveAs : kRowsAlone; }
    int localRows() const { return toServer ? kRowsAlone : kRowsBesideSaveAs; }

    // The heading of the remote folder the browser is in.
    RgbImage remoteHeading() const {
        if (atDrives)
            return lineDrawnHere(
                [] { drawCentredLine("Remote drives", kHeadingY, kWhite, kTextLevel); });
        std::string path = "C:\\";
        for (const std::string& f : remoteAt)
            path += f + "\\";
        return lineDrawnHere([&] {
            drawLabelValueLine("Directory of ", path.c_str(), kHeadingY, kWhite, kTextLevel);
        });
    }

    // The remote browser shows the folder the test took it to, read.
    void waitRemote() {
        const RgbImage heading = remoteHeading();
        const size_t level = atDrives ? 0 : remoteAt.size() + 1;
        ASSERT_TRUE(shows("remote-browser-" + std::to_string(level), [&](const RgbImage& i) {
            return sameLine(i, heading, kHeadingY) &&
                   !showsLine(i, "Reading dir....", kFirstRowY, kBlack);
        })) << v().log();
    }

    // Turns the page by the item whose line is at itemY: the rows change.
    bool turnPage(int itemY, int rows) {
        const RgbImage before = image;
        twice(itemY);
        return shows("rows", [&](const RgbImage& i) {
            return !sameRows(i, before, kFirstRowY, kLinePitch * rows);
        });
    }

    // Finds the row showing `text` in `ink` on the browser page shown, turning
    // pages while there is a next one, and taps it twice; the row and the
    // page (0 the first) in *row and *page. A folder that changes meanwhile
    // (the server's /tmp) may move the row to a page already seen: then the
    // search starts again from the first page.
    testing::AssertionResult openRow(const std::string& text, uint32_t ink, int rows,
                                     uint32_t pageTurnInk, int* row = nullptr,
                                     int* page = nullptr) {
        const int nextY = kFirstRowY + kLinePitch * rows;
        int shown = 0; // the page shown
        for (int round = 0; round < 3; ++round) {
            for (int turns = 0; turns < 40; ++turns) {
                int found = -1;
                shows(
                    "rows",
                    [&](const RgbImage& i) {
                        for (int k = 0; k < rows && found < 0; ++k)
                            if (showsLine(i, text, kFirstRowY + kLinePitch * k, ink)) found = k;
                        return found >= 0;
                    },
                    1500);
                if (found >= 0) {
                    if (row) *row = found;
                    if (page) *page = shown;
                    twice(kFirstRowY + kLinePitch * found);
                    return testing::AssertionSuccess();
                }
                if (!showsLine(image, "Next page", nextY, pageTurnInk)) break;
                if (!turnPage(nextY, rows))
                    return testing::AssertionFailure() << "the next page did not come";
                ++shown;
            }
            for (; shown > 0; --shown)
                if (!turnPage(kPreviousY, rows))
                    return testing::AssertionFailure() << "the previous page did not come";
        }
        return testing::AssertionFailure()
               << "no row \"" << text << "\" on any page; the last is " << name("rows") << ".png";
    }

    // Takes the remote browser from where it is to the folder `target` (the
    // folders below "C:\"), by Parent and by the folders' rows.
    void goRemote(const std::vector<std::string>& target) {
        auto under = [&] {
            return remoteAt.size() <= target.size() &&
                   std::equal(remoteAt.begin(), remoteAt.end(), target.begin());
        };
        while (!atDrives && !under()) {
            twice(kParentY);
            if (remoteAt.empty()) {
                atDrives = true;
            } else {
                remoteAt.pop_back();
            }
            ASSERT_NO_FATAL_FAILURE(waitRemote());
        }
        if (atDrives) {
            ASSERT_TRUE(openRow("C:  (Local disk)", kBlack, remoteRows(), kPageTurnInk));
            atDrives = false;
            ASSERT_NO_FATAL_FAILURE(waitRemote());
        }
        while (remoteAt.size() < target.size()) {
            const std::string& next = target[remoteAt.size()];
            ASSERT_TRUE(openRow(next + " (dir)", kFolderInk, remoteRows(), kPageTurnInk));
            remoteAt.push_back(next);
            ASSERT_NO_FATAL_FAILURE(waitRemote());
        }
    }
    std::vector<std::string> shareFolder(const char* folder) const {
        std::vector<std::string> path = sharePath;
        path.emplace_back(folder);
        return path;
    }

    // From the remote desktop to the confirmation page of a download of
    // files/<file> into the local root.
    // start: from the settings menu, else the drive row has had its first tap.
    void chooseDownload(const std::string& file, uint64_t size, bool start = true) {
        if (start) {
            ASSERT_NO_FATAL_FAILURE(startCopy(true));
        } else {
            v().tap(kMenuX, kFirstRowY + kTapBelowLine);
            atDrives = false;
            ASSERT_NO_FATAL_FAILURE(waitRemote());
        }
        ASSERT_NO_FATAL_FAILURE(goRemote(shareFolder("files")));
        ASSERT_TRUE(
            openRow(file + " (" + sizeText(size) + ")", kBlack, remoteRows(), kPageTurnInk));
        ASSERT_TRUE(
            showsLineAt("local-browser", "Select destination on Pocket PC", kTitleY, kWhite))
            << v().log();
        ASSERT_TRUE(showsLine(image, "Save as: " + file, kSaveAsY, kBlack));
        twice(kSaveAsY);
        ASSERT_TRUE(showsLineAt("confirm", "Transfer file:", kConfirmTitleY, kWhite)) << v().log();
    }

    // From the remote desktop to the confirmation page of an upload of the
    // local root's <file> into the share's <folder>.
    void chooseUpload(const std::string& file, uint64_t size, const char* folder) {
        ASSERT_NO_FATAL_FAILURE(startCopy(false));
        ASSERT_TRUE(openRow(file + " (" + sizeText(size) + ")", kBlack, localRows(), kBlack));
        ASSERT_NO_FATAL_FAILURE(waitRemote());
        ASSERT_TRUE(showsLine(image, "Select destination on server", kTitleY, kWhite));
        ASSERT_NO_FATAL_FAILURE(goRemote(shareFolder(folder)));
        ASSERT_TRUE(showsLineAt("remote-save-as", "Save as: " + file, kSaveAsY, kBlack));
        twice(kSaveAsY);
        ASSERT_TRUE(showsLineAt("confirm", "Transfer file:", kConfirmTitleY, kWhite)) << v().log();
    }

    // Return on the confirmation page: the name is taken.
    void confirm() { v().key("Return"); }

    // The result page shows `text`; Continue goes back to the remote desktop.
    void finish(const std::string& text) {
        ASSERT_TRUE(showsLineAt("result", text, kResultY, kResultInk, kCopyMs)) << v().log();
        EXPECT_TRUE(showsLine(image, "Continue", kContinueY, kBlack));
        v().tap(kMenuX, kContinueY + kTapBelowLine);
        EXPECT_TRUE(shows("after-copy", [](const RgbImage& i) {
            return showsTestPattern(i, kWidth, kHeight);
        })) << v().log();
    }

    std::unique_ptr<Viewer> viewer;     // made once the case's settings folder is named
    std::string local;                  // the viewer's local root (--files)
    std::vector<std::string> sharePath; // the share's folders below the server's "/"
    std::vector<std::string> remoteAt;  // the remote browser's folder below "C:\"
    bool atDrives = true;               // ... or its drive list
    bool toServer = false;
    RgbImage image; // the last screenshot
};

TEST_P(TransferWindow, ADownloadFromTheBrowsedFolderArrivesByteForByte) {
    const std::string bytes = putShare("files/r3M.bin", 3 << 20, 1);
    putShare("files/other.bin", 5000, 2);
    putShare("files/sub/inside.bin", 10, 3);
    ASSERT_NO_FATAL_FAILURE(connect());
    // Cancel on the first page ends the copy: the remote desktop again.
    ASSERT_NO_FATAL_FAILURE(startCopy(true));
    twice(kBrowserCancelY);
    ASSERT_TRUE(shows("cancelled", [](const RgbImage& i) {
        return showsTestPattern(i, kWidth, kHeight);
    })) << v().log();
    ASSERT_NO_FATAL_FAILURE(startCopy(true));
    // The drive list: one drive, no Parent; its row armed by the first tap.
    EXPECT_TRUE(showsLine(image, "C:  (Local disk)", kFirstRowY, kBlack));
    EXPECT_FALSE(showsLine(image, "Parent", kParentY, kBlack));
    v().tap(kMenuX, kFirstRowY + kTapBelowLine);
    EXPECT_TRUE(showsLineAt("drive-armed", "C:  (Local disk)", kFirstRowY, kWhite, 3000));
    ASSERT_NO_FATAL_FAILURE(chooseDownload("r3M.bin", bytes.size(), false));
    confirm();
    EXPECT_TRUE(showsLineAt("progress", "Reading file:", kProgressTitleY, kWhite)) << v().log();
    ASSERT_NO_FATAL_FAILURE(finish("Transfer completed successfully"));
    EXPECT_TRUE(holds(local + "/r3M.bin", bytes));
    EXPECT_EQ(namesIn(local), std::set<std::string>{"r3M.bin"});
    EXPECT_TRUE(v().quit()) << v().log();
}

TEST_P(TransferWindow, AnUploadArrivesInAWritableFolderAndIsRefusedInAReadOnlyOne) {
    const std::vector<uint8_t> bytes = randomBytes(100000, 3);
    writeFile(local + "/up.bin", asText(bytes));
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_NO_FATAL_FAILURE(chooseUpload("up.bin", bytes.size(), "up"));
    confirm();
    ASSERT_NO_FATAL_FAILURE(finish("Transfer completed successfully"));
    EXPECT_TRUE(holds(shareLocalPath(&peer, "up/up.bin"), asText(bytes)));
    // The same into ro/, on the same connection: the server cannot create it.
    ASSERT_NO_FATAL_FAILURE(chooseUpload("up.bin", bytes.size(), "ro"));
    confirm();
    ASSERT_NO_FATAL_FAILURE(finish("Unable to create remote file"));
    EXPECT_FALSE(std::filesystem::exists(shareLocalPath(&peer, "ro/up.bin")));
    EXPECT_TRUE(v().quit()) << v().log();
}

// The download replaces a local file of that name only once it is complete:
// cancelled half way, the local file is as it was and no part is left.
TEST_P(TransferWindow, ACancelledDownloadLeavesTheLocalFileAsItWas) {
    const std::string bytes = putShare("files/big.bin", 40 << 20, 4);
    const std::string kept = "the local file, kept as it was\n";
    writeFile(local + "/big.bin", kept);
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_NO_FATAL_FAILURE(chooseDownload("big.bin", bytes.size()));
    confirm();
    ASSERT_TRUE(showsLineAt("overwrite", "big.bin exists already. Overwrite ?", kQuestionY, kBlack))
        << v().log();
    EXPECT_TRUE(showsLine(image, "Yes                           No", kYesNoY, kBlack));
    v().tap(kYesX, kYesNoY + kTapBelowLine);
    // Under way: the bar has started to fill.
    const RgbImage fill = deviceToRgb(&kBarGrey, 1, 1, true);
    const uint32_t barGrey = fill.rgb[0] << 16 | fill.rgb[1] << 8 | fill.rgb[2];
    ASSERT_TRUE(shows("progress", [&](const RgbImage& i) {
        return showsLine(i, "Reading file:", kProgressTitleY, kWhite) &&
               nearColour(pagePixel(i, kBarX, kBarY), barGrey);
    })) << v().log();
    v().tap(kMenuX, kProgressCancelY + kTapBelowLine);
    EXPECT_TRUE(showsLineAt("cancel-armed", "Cancel", kProgressCancelY, kWhite, 3000));
    v().tap(kMenuX, kProgressCancelY + kTapBelowLine);
    ASSERT_NO_FATAL_FAILURE(finish("Transfer from server aborted"));
    EXPECT_EQ(namesIn(local), std::set<std::string>{"big.bin"});
    EXPECT_TRUE(holds(local + "/big.bin", kept));
    EXPECT_TRUE(v().quit()) << v().log();
}

// A download, an upload and a download under a typed name, one after the
// other on one connection; each copy opens the remote browser where the last
// one left it.
TEST_P(TransferWindow, ThreeCopiesInARowOnOneConnection) {
    const std::string first = putShare("files/first.bin", 20000, 5);
    const std::string second = putShare("files/second.bin", 300000, 6);
    const std::vector<uint8_t> up = randomBytes(70000, 7);
    writeFile(local + "/mine.bin", asText(up));
    ASSERT_NO_FATAL_FAILURE(connect());

    ASSERT_NO_FATAL_FAILURE(chooseDownload("first.bin", first.size()));
    confirm();
    ASSERT_NO_FATAL_FAILURE(finish("Transfer completed successfully"));
    EXPECT_TRUE(holds(local + "/first.bin", first));

    ASSERT_NO_FATAL_FAILURE(chooseUpload("mine.bin", up.size(), "up"));
    confirm();
    ASSERT_NO_FATAL_FAILURE(finish("Transfer completed successfully"));
    EXPECT_TRUE(holds(shareLocalPath(&peer, "up/mine.bin"), asText(up)));

    ASSERT_NO_FATAL_FAILURE(chooseDownload("second.bin", second.size()));
    v().key("Delete"); // the name emptied, another one typed
    v().type("renamed.bin");
    confirm();
    ASSERT_NO_FATAL_FAILURE(finish("Transfer completed successfully"));
    EXPECT_TRUE(holds(local + "/renamed.bin", second));
    EXPECT_EQ(namesIn(local), (std::set<std::string>{"first.bin", "mine.bin", "renamed.bin"}));
    if (GetParam() == PeerKind::TestServer) {
        EXPECT_EQ(ask(&peer, "clients"), "CLIENTS 1");
    }
    EXPECT_TRUE(v().quit()) << v().log();
}

// A folder of more files than a page holds: the 17th listed is the third row
// of the second page, which Next page brings; the page then has Previous page.
TEST_P(TransferWindow, AFileOnTheNextPageDownloads) {
    constexpr int kFiles = 20, kPicked = 16;
    std::vector<std::string> contents;
    for (int i = 0; i < kFiles; ++i) {
        const std::string file = "files/many/f" + std::to_string(10 + i) + ".bin";
        contents.push_back(putShare(file.c_str(), 1000 + i, 10 + i));
    }
    const std::vector<std::string> order = listedOrder(shareLocalPath(&peer, "files/many"));
    ASSERT_EQ(order.size(), static_cast<size_t>(kFiles));
    const std::string picked = order[kPicked];
    const std::string bytes = contents[std::stoi(picked.substr(1)) - 10];
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_NO_FATAL_FAILURE(startCopy(true));
    std::vector<std::string> many = shareFolder("files");
    many.emplace_back("many");
    ASSERT_NO_FATAL_FAILURE(goRemote(many));
    EXPECT_FALSE(showsLine(image, "Previous page", kPreviousY, kPageTurnInk));
    int row = -1, page = -1;
    ASSERT_TRUE(openRow(picked + " (" + sizeText(bytes.size()) + ")", kBlack, kRowsAlone,
                        kPageTurnInk, &row, &page));
    EXPECT_EQ(page, 1);
    EXPECT_EQ(row, kPicked - kRowsAlone);
    EXPECT_TRUE(showsLine(image, "Previous page", kPreviousY, kPageTurnInk));
    EXPECT_FALSE(showsLine(image, "Next page", kFirstRowY + kLinePitch * kRowsAlone, kPageTurnInk));
    ASSERT_TRUE(showsLineAt("local-browser", "Select destination on Pocket PC", kTitleY, kWhite))
        << v().log();
    twice(kSaveAsY);
    ASSERT_TRUE(showsLineAt("confirm", "Transfer file:", kConfirmTitleY, kWhite)) << v().log();
    confirm();
    ASSERT_NO_FATAL_FAILURE(finish("Transfer completed successfully"));
    EXPECT_TRUE(holds(local + "/" + picked, bytes));
    EXPECT_TRUE(v().quit()) << v().log();
}

INSTANTIATE_TEST_SUITE_P(Servers, TransferWindow,
                         testing::Values(PeerKind::X11vnc, PeerKind::TestServer),
                         [](const testing::TestParamInfo<PeerKind>& info) {
                             return std::string(peerName(info.param));
                         });
} // namespace
