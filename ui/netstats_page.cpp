// Netstats: eight figures from the traffic counters and their snapshot, each
// followed by an empty line, then CANCEL below a groove.
#include "ui/netstats_page.h"

#include "input/input_state.h"
#include "input/keys.h"
#include "ui/menu_rows.h"
#include "ui/number_text.h"
#include "ui/pages.h"
#include "ui/panels.h"
#include "ui/paragraph.h"

namespace {
constexpr int kWrapWidth = 264;
// The panel's tap target is built from the same left edge and width, so the two move together.
constexpr int kPanelLeft = 24, kPanelWidth = 272, kLinePitch = 11;
constexpr int kPanelHeightMax = 238;
// CANCEL's highlight box in settingsRows starts at 172, right below this groove; the two have to
// change together.
constexpr int kGrooveOffset = 171; // above CANCEL, from the panel's top
// A wrap of the counter is 2^30, which is 1024 of kMega; the scaling below relies on this.
constexpr uint32_t kKilo = 1024, kMega = 1u << 20;

struct CountUnits {
    const char *giga, *mega, *kilo, *ones;
};
constexpr CountUnits kByteUnits{" GB", " MB", " KB", " bytes"};
constexpr CountUnits kPixelUnits{" GP", " MP", " KP", " pixels"};

// Decimal without leading zeros; counts of the whole run go past formatDecimal's 9999.
int appendNumber(char* out, int n, uint64_t v) {
    // The largest 64-bit value has 20 digits. They come out lowest first and are copied in
    // reverse, and the do loop makes 0 print as "0".
    char digits[21];
    int d = 0;
    do {
        digits[d++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (d > 0)
        out[n++] = digits[--d];
    out[n] = 0;
    return n;
}

// Each branch sets v to the count in 1/1024ths of the chosen unit, so one piece of code can print
// the whole part and the hundredths. Counts below 1024 return early, without decimals.
int formatCount(TrafficPair count, const CountUnits& units, char* out) {
    uint64_t v;
    const char* unit;
    if (count.wraps > 0) {
        // Each wrap is 1024 parts of a GB and each 2^20 of low is one more: one wrap and a low of
        // 2^29 give 1024 + 512 = 1536, shown as "1.50 GB". The widening keeps the product from
        // overflowing 32 bits.
        v = uint64_t{count.wraps} * kKilo + count.low / kMega;
        unit = units.giga;
    } else if (count.low >= kMega) {
        v = count.low / kKilo;
        unit = units.mega;
    } else if (count.low < kKilo) {
        return appendText(out, appendNumber(out, 0, count.low), units.ones);
    } else {
        v = count.low;
        unit = units.kilo;
    }
    int n = appendNumber(out, 0, v / kKilo);
    out[n++] = '.';
    // Hundredths, cut off; none shows as a single 0.
    const auto h = static_cast<uint32_t>((v % kKilo) * 100 / kKilo);
    // The tens digit is left out only when h is 0. A remainder of 11 gives 1100 / 1024 = 1 and
    // prints ".01", while 10 gives 0 and prints ".0".
    if (h != 0) out[n++] = static_cast<char>('0' + h / 10);
    out[n++] = static_cast<char>('0' + h % 10);
    out[n] = 0;
    return appendText(out, n, unit);
}

// A difference that went below zero (a count taken from one that began
// later) reads as none, not as four billion wraps.
TrafficPair differenceOrNone(TrafficPair total, TrafficPair part) {
    // Wraps and low are joined into one 64-bit number because comparing either field alone could
    // order the pairs wrongly.
    const uint64_t t = uint64_t{total.wraps} * kTrafficWrap + total.low;
    const uint64_t p = uint64_t{part.wraps} * kTrafficWrap + part.low;
    return t < p ? TrafficPair{} : trafficDifference(total, part);
}

} // namespace

// From menuTop: 25..295 across, and the 214 rows below the panel's top.
constexpr PageTarget netstatsPanelTarget = {kPanelLeft, 0, kPanelLeft + kPanelWidth, 215};

int formatBytes(TrafficPair count, char* out) {
    return formatCount(count, kByteUnits, out);
}

int formatPixels(TrafficPair count, char* out) {
    return formatCount(count, kPixelUnits, out);
}

// Cuts the quotient to hundredths in integer arithmetic: 107 prints as "1.07". Both decimals are
// always written, unlike in formatCount.
int formatRatio(TrafficPair bytes, TrafficPair pixels, char* out) {
    uint64_t b = bytes.low, p = pixels.low;
    // Once either count has wrapped, both are taken in units of 1024, where a wrap is 2^20.
    // Scaling just one would distort the ratio by 1024. One wrap of bytes over 2^29 pixels is
    // 1048576 / 524288, shown as "2.00".
    if (bytes.wraps != 0 || pixels.wraps != 0) {
        b = bytes.low / kKilo + uint64_t{bytes.wraps} * kMega;
        p = pixels.low / kKilo + uint64_t{pixels.wraps} * kMega;
    }
    // Tested after the scaling, since fewer than 1024 pixels beside a wrapped byte count become 0
    // there and would be divided by.
    if (p == 0) return appendText(out, 0, "-");
    const uint64_t r = 100 * b / p; // b < 2^52: no overflow
    int n = appendNumber(out, 0, r / 100);
    out[n++] = '.';
    out[n++] = static_cast<char>('0' + r % 100 / 10);
    out[n++] = static_cast<char>('0' + r % 10);
    out[n] = 0;
    return n;
}

void netstatsLines(const TrafficCounters& totals, const TrafficCounters& snapshot,
                   char lines[kNetstatsFigures][kNetstatsLineSize]) {
    // Subtracting the snapshot leaves the current connection's share of the run's totals.
    const TrafficPair received = trafficDifference(totals.bytesReceived, snapshot.bytesReceived);
    const TrafficPair sent = trafficDifference(totals.bytesSent, snapshot.bytesSent);
    const TrafficPair pixels = trafficDifference(totals.pixelsReceived, snapshot.pixelsReceived);
    const TrafficPair transfer =
        trafficDifference(totals.transferBytesReceived, snapshot.transferBytesReceived);
    // The order is tied to the figures indexes below; moving a label means moving its format call.
    static constexpr const char* kLabels[kNetstatsFigures] = {
        "Total bytes received: ",
        "Total bytes transmitted: ",
        "Bytes received on current connection: ",
        "Bytes transmitted on current connection: ",
        "Total pixels received: ",
        "Pixels received on current connection: ",
        "Bytes per pixel received (total): ",
        "Bytes per pixel received (current): ",
    };
    // Each figure right after its label; the longest line is 41 + 23 characters.
    char* figures[kNetstatsFigures];
    // appendText returns the label's length, so each pointer is at the label's closing NUL and the
    // figure overwrites it.
    for (int i = 0; i < kNetstatsFigures; ++i)
        figures[i] = lines[i] + appendText(lines[i], 0, kLabels[i]);
    formatBytes(totals.bytesReceived, figures[0]);
    formatBytes(totals.bytesSent, figures[1]);
    formatBytes(received, figures[2]);
    formatBytes(sent, figures[3]);
    formatPixels(totals.pixelsReceived, figures[4]);
    formatPixels(pixels, figures[5]);
    // File copies travel as bytes without pixels: they are left out of the ratio.
    formatRatio(differenceOrNone(totals.bytesReceived, totals.transferBytesReceived),
                totals.pixelsReceived, figures[6]);
    // Both byte counts are already relative to the snapshot, so only the current connection's file
    // copies are taken out.
    formatRatio(differenceOrNone(received, transfer), pixels, figures[7]);
}

void drawNetstats() {
    TrafficCounters totals, snapshot;
    readTraffic(&totals, &snapshot);
    drawNetstatsFor(totals, snapshot);
}

void drawNetstatsFor(const TrafficCounters& totals, const TrafficCounters& snapshot) {
    char lines[kNetstatsFigures][kNetstatsLineSize];
    netstatsLines(totals, snapshot, lines);
    LayoutBuffer layout;
    int lineCount = 0, position = 0;
    for (const char* line : lines) {
        layoutParagraph(&layout, line, &lineCount, &position, kWrapWidth);
        appendLayoutMarker(&layout, LineBreak, &position); // an empty line between figures
        // The extra break is added by hand, so its line is counted by hand too; otherwise the
        // panel would come out too short.
        ++lineCount;
    }
    layoutParagraph(&layout, "CANCEL", &lineCount, &position, kWrapWidth);
    appendLayoutMarker(&layout, EndOfText, &position);
    // If no figure wraps there are 8 * 2 + 1 = 17 lines, so the height is 11 * 17 + 8 = 195 and
    // the top is 45 >> 1 = 22. CANCEL's box, 172 + 23, ends exactly at 195.
    int height = kLinePitch * lineCount + 8;
    if (height > kPanelHeightMax) height = kPanelHeightMax;
    const int top = (240 - height) >> 1;
    drawPanel(top, kPanelLeft, kPanelWidth, height);
    drawSeparator(top + kGrooveOffset, kPanelLeft, kPanelWidth);
    // netstatsTap and the mark on CANCEL measure from here, so the panel must be drawn before a
    // tap is handled.
    menuTop = top;
    drawParagraph(&layout, top + 4);
}

// The whole panel acts as the CANCEL button, and taps outside it do nothing. The options menu sets
// selectedRow to 0 before it opens this page, so the first tap has no old row to restore and only
// marks CANCEL.
void netstatsTap() {
    if (!hitsTarget(netstatsPanelTarget, input.pageX, input.pageY - menuTop)) return;
    if (selectedRow == kNetstatsCancelRow) {
        session.screenState = ScreenState::viewer;
        return;
    }
    selectMenuRow(kNetstatsCancelRow, settingsRows);
}

void netstatsKeys() {
    const uint32_t key = keyState.pendingTextKey;
    // Cleared whichever key it was, so a key that doesn't close the page is dropped and can't act
    // later on another screen.
    keyState.pendingTextKey = 0;
    // Return closes at once, with no need for CANCEL to be marked first as with taps.
    if (key == kKeyEscape || key == kKeyReturn) session.screenState = ScreenState::viewer;
}
