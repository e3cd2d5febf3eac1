#include "shell/pass_plan.h"

#include "display/overlays.h"
#include "display/screen_surface.h"
#include "display/view.h"
#include "input/input_state.h"
#include "input/keys.h"
#include "platform/platform.h"
#include "state/frame_damage.h"
#include "state/session_state.h"
#include "ui/pages.h"
#include "ui/text_cursor.h"

namespace {
constexpr uint32_t kBlinkHiddenMs = 256, kBlinkPeriodMs = 511; // as textCursor turns it

// Everything a planned page reads besides the frame buffer and the events.
struct PassKey {
    ScreenState screen = ScreenState::viewer;
    ViewerPage page = ViewerPage::beforeStartup;
    int32_t remoteWidth = 0, remoteHeight = 0, deviceWidth = 0, deviceHeight = 0, panelHeight = 0,
            viewX = 0, viewY = 0;
    int32_t fitStepX = 0, fitStepY = 0, fitOffsetX = 0, fitOffsetY = 0, fitHalfStepX = 0,
            fitHalfStepY = 0;
    ZoomMode zoomMode = ZoomMode::fullScreen;
    int32_t keyboardShown = 0, keypadShown = 0, updateVisibleOnly = 0, magnify = 0;
    uint16_t displayFlags = 0;
    int32_t suspended = 0;
    int16_t pointerX = 0, pointerY = 0;
    CursorKind cursorKind = CursorKind::none;
    int32_t miniMapInsetX = 0, miniMapInsetY = 0, keypadX = 0, keypadY = 0;
    int32_t busyIconShown = 0, slowUpdate = 0;
    int16_t statusLineShown = 0;
    int32_t settingsOverlay = 0;
    bool blinkHidden = false, blinkDue = false;
    bool operator==(const PassKey&) const = default;
};

struct Planner {
    bool inputSeen = true;
    bool known = false;
    PassKey last;
    // Read before the pass draws: what the other thread changes while it
    // draws differs from it, and so is drawn by the next pass.
    PassKey drawing;
    bool drawingPlanned = false;
};
Planner planner;

bool hasTextLine(ViewerPage page) {
    return page == ViewerPage::chooser || page == ViewerPage::password;
}

PassKey currentKey(ScreenState screen) {
    PassKey k;
    k.screen = screen;
    k.page = session.viewerPage();
    k.remoteWidth = session.remoteWidth();
    k.remoteHeight = session.remoteHeight();
    k.deviceWidth = session.deviceWidth();
    k.deviceHeight = session.deviceHeight();
    k.panelHeight = session.panelHeight();
    k.viewX = session.viewX();
    k.viewY = session.viewY();
    k.fitStepX = session.fitStepX();
    k.fitStepY = session.fitStepY();
    k.fitOffsetX = session.fitOffsetX();
    k.fitOffsetY = session.fitOffsetY();
    k.fitHalfStepX = session.fitHalfStepX();
    k.fitHalfStepY = session.fitHalfStepY();
    const Settings& s = session.settings;
    k.zoomMode = s.zoomMode();
    k.keyboardShown = s.keyboardShown();
    k.keypadShown = s.keypadShown();
    k.updateVisibleOnly = s.updateVisibleOnly();
    k.magnify = s.magnify();
    k.displayFlags = display.displayFlags;
    k.suspended = session.suspended();
    k.pointerX = session.pointerX();
    k.pointerY = session.pointerY();
    k.cursorKind = session.cursorKind();
    k.miniMapInsetX = input.miniMapInsetX;
    k.miniMapInsetY = input.miniMapInsetY;
    k.keypadX = input.keypadX;
    k.keypadY = input.keypadY;
    k.busyIconShown = session.busyIconShown();
    k.slowUpdate = session.slowUpdate();
    k.statusLineShown = session.statusLineShown();
    k.settingsOverlay = settingsOverlay;
    if (hasTextLine(k.page)) {
        const uint32_t since = platTicks() - blinkStart;
        k.blinkHidden = since < kBlinkHiddenMs;
        k.blinkDue = since > kBlinkPeriodMs;
    }
    return k;
}

// Pages whose passes are planned; every other one draws as it always has.
bool planned(ScreenState screen) {
    if (screen != ScreenState::viewer) return false;
    switch (session.viewerPage()) {
    case ViewerPage::remoteScreen:
    case ViewerPage::chooser:
    case ViewerPage::password:
    case ViewerPage::savedList:
        return true;
    default:
        return false;
    }
}

// Something on a timer is up: every pass may differ from the last.
bool overlayOnTimer() {
    return lensShown() || arrowShown() || input.lastKeypadHit != 0 || keyState.lastKeyHit != -1;
}

// The area grown until every overlay it meets lies wholly inside it: an
// overlay is drawn again only where its whole picture is composed afresh.
SurfaceArea withOverlays(SurfaceArea area) {
    const ScreenPoint at = cursorScreenPosition();
    // The map is opaque and drawn again pixel by pixel where the area is: it
    // need not be whole.
    const SurfaceArea overlays[] = {
        cursorArea(at.x, at.y), session.settings.keypadShown() ? keypadStripArea() : SurfaceArea{},
        statusIconsArea()};
    for (bool grown = true; grown;) {
        grown = false;
        for (const SurfaceArea& o : overlays) {
            const SurfaceArea united = unite(area, o);
            if (area.meets(o) && united != area) {
                area = united;
                grown = true;
            }
        }
    }
    return clipArea(area, session.deviceWidth(), session.deviceHeight());
}

PassPlan remoteScreenPlan(const FrameArea& damage) {
    SurfaceArea area = viewAreaOfRemote(damage);
    if (statusIconsAnimate()) area = unite(area, statusIconsArea());
    area = withOverlays(area);
    // The map shows all of the remote screen: besides the area, its pixels
    // sampled from the changes are drawn again.
    SurfaceArea shown = area;
    if (!damage.empty()) shown = unite(shown, miniMapArea());
    if (shown.empty()) return {PassKind::skip, {}, {}, {}};
    return {PassKind::partial, area, damage, shown};
}
} // namespace

void notePassInput() {
    planner.inputSeen = true;
}

PassPlan planPass(ScreenState screen) {
    // Taken on every pass, so that marks made behind another page do not pile up.
    const FrameArea damage = takeFrameDamage();
    const bool cursorChanged = takeCursorChanged();
    planner.drawingPlanned = planned(screen);
    if (!planner.drawingPlanned) {
        planner.known = false;
        return {};
    }
    planner.drawing = currentKey(screen);
    const bool whole = planner.inputSeen || !planner.known || planner.drawing != planner.last ||
                       overlayOnTimer() || cursorChanged;
    if (whole) return {};
    if (session.viewerPage() != ViewerPage::remoteScreen) return {PassKind::skip, {}, {}, {}};
    return remoteScreenPlan(damage);
}

void notePassDrawn(ScreenState screen) {
    planner.inputSeen = false;
    // A pass that changed page leaves nothing to compare with.
    planner.known = planner.drawingPlanned && planned(screen) && planner.drawing.screen == screen &&
                    planner.drawing.page == session.viewerPage();
    planner.last = planner.drawing;
}
