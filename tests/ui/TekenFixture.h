/*
 * Draws a single track cell from stores the test has filled and remembers which sheet cells were
 * asked for, so that a test can compare the picture, the requests or both. SetUp puts the
 * addresses of the fixture's own stores into the drawing context, so a change made through a
 * helper shows in the next drawing without further wiring. Style sheets and panel symbols are
 * loaded once and shared, while stores, options and recorder start fresh for each test. The
 * recorder turns sheet pointers into names, which lets expected values be written as text.
 */
#pragma once

// Stores, sheets and a recording sheet drawer for the cell drawing tests.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "model/Blok.h"
#include "model/Hulptoets.h"
#include "model/Markers.h"
#include "model/Meld.h"
#include "model/Opties.h"
#include "model/Tekst.h"
#include "model/Vormgeving.h"
#include "model/Wissel.h"
#include "ui/MyFontQt.h"
#include "ui/Symbolen.h"
#include "ui/Tekenen.h"
#include "ui/Tselbmp.h"

// One sheet cell a drawer asked for: the sheet as "style/role", column, row and copy mode.
struct SheetCall {
    // Holds what NameOf returns, so besides "style/role" it may be "none" or "own". The target
    // position is not recorded.
    std::string sheet;
    int column;
    int row;
    uint32_t mode;
    bool operator==(const SheetCall&) const = default;
};

// Used for failure messages. The stream goes back to decimal afterwards, or later numbers would
// come out in hexadecimal too.
inline std::ostream& operator<<(std::ostream& out, const SheetCall& call) {
    return out << "{" << call.sheet << " " << call.column << "," << call.row << " 0x" << std::hex
               << call.mode << std::dec << "}";
}

// The role's value is the index, so the names must stay in the order of SheetRole.
inline const char* RoleName(SheetRole role) {
    static const char* const Names[] = {
        "extra",   "aussentasten", "gleis",  "weiche",     "festleger",    "sperr", "stellung",
        "laterne", "tasten",       "signal", "formsignal", "signal_spiel", "merker"};
    return Names[static_cast<int>(role)];
}

// Records every sheet cell and passes it on, so that the picture is drawn as well.
class RecordingSheets : public SheetCellDrawer {
  public:
    void Draw(QPainter& canvas, const TSelBitmap* sheet, int column, int row, int x, int y,
              uint32_t copyMode) const override {
        // Recorded before the base class draws, so a null sheet still leaves an entry, named
        // "none".
        calls.push_back({NameOf(sheet), column, row, copyMode});
        SheetCellDrawer::Draw(canvas, sheet, column, row, x, y, copyMode);
    }
    // Searches styles upwards and takes the first match: a sheet shared by two styles gets the
    // name of the lower one.
    static std::string NameOf(const TSelBitmap* sheet) {
        if (!sheet) return "none";
        for (int style = 0; style < 8; ++style)
            for (int role = 0; role < SheetRoleCount; ++role)
                if (SymbolSheet(style, static_cast<SheetRole>(role)) == sheet)
                    return std::to_string(style) + "/" + RoleName(static_cast<SheetRole>(role));
        return "own";
    }
    // Mutable because Draw is const. Entries pile up in drawing order until the fixture's Draw
    // clears them.
    mutable std::vector<SheetCall> calls;
};

class TekenTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Sheets outlive a test suite, so a later suite in the same process finds them loaded and
        // skips this.
        if (!StyleSheets) {
            ASSERT_TRUE(LoadStyleSheets());
        }
        if (!PanelSymbols) PanelSymbols = TSymbolen::Load(TSymbolen::Group::PanelStyles);
        ASSERT_NE(PanelSymbols, nullptr);
    }

    // An override must call this first and may then replace parts of the context.
    void SetUp() override {
        options.ExpertMode = 0;
        DrawingStores& stores = context.stores;
        stores.turnouts = &turnouts;
        stores.blocks = &blocks;
        stores.sensors = &sensors;
        stores.auxKeys = &keys;
        stores.texts = &texts;
        stores.markers = &markers;
        stores.options = &options;
        // Reads the member at the time of the call, so a test may set clockMinutes after SetUp.
        context.stores.clockMinutesOfDay = [this] { return clockMinutes; };
        context.appearance = &appearance;
        context.sheets = &recorder;
        appearance.AlwaysShowPosition = 0;
    }

    // Draws the cell alone in `style` and returns its picture; the recorder holds the calls.
    QImage Draw(const TrackCell& cell, int style, int highlight = 0) {
        // Only the latest drawing stays on record; a test that needs earlier calls must copy them.
        recorder.calls.clear();
        // The style is set in the context and the appearance alike. The style in options is
        // separate and stays as it was.
        context.style = style;
        appearance.Style = static_cast<int16_t>(style);
        return DrawCellImage(cell, context, highlight);
    }

    // An element or block of -1 means none. The casts narrow silently, so a glyph must lie within
    // 0 to 255.
    static TrackCell Cell(int glyph, int kind = 0, int element = -1, int block = -1,
                          int orientation = 0) {
        TrackCell cell;
        cell.Glyph = static_cast<uint8_t>(glyph);
        cell.Kind = static_cast<int16_t>(kind);
        cell.Element = static_cast<int16_t>(element);
        cell.Block = static_cast<int16_t>(block);
        cell.Orientation = static_cast<int16_t>(orientation);
        return cell;
    }

    void DefineAccessory(int n, int type, int position = 0) {
        WISSELGEGEVENS record;
        record.Defined = 1;
        record.Type = static_cast<uint8_t>(type);
        record.PositionCount = 4;
        turnouts.SetRecord(n, record);
        turnouts.SetStateWithoutCommand(n, position, 0);
    }
    // Reads the record, changes two fields and writes it back, so the type given to
    // DefineAccessory survives.
    void SetTurnoutOccupied(int n) {
        WISSELGEGEVENS record = turnouts.GetRecord(n);
        record.OccupancySensor = 0;
        record.TrackFault = 1;
        turnouts.SetRecord(n, record);
    }
    // Overwrites all run flags, and the train becomes -1 unless given. Direction and measured
    // speed are left alone. The number must be that of an existing block, as the pointer is used
    // at once.
    void SetBlock(int n, bool occupied, int routeStatus, int trainNumber = -1) {
        BlockRecord* block = blocks.GetBlock(n);
        block->RunFlags = occupied ? RUN_OCCUPIED : 0;
        block->RouteStatus = static_cast<uint8_t>(routeStatus);
        block->TrainNumber = static_cast<int16_t>(trainNumber);
    }
    // Ignores order and repeats, for tests that care about one overlay among other cells.
    bool Drew(const SheetCall& call) const {
        for (const SheetCall& c : recorder.calls)
            if (c == call) return true;
        return false;
    }

    WISSELS turnouts{[] { return int64_t{0}; }};
    TBLOKKEN blocks;
    MELD sensors;
    HULPTOETSEN keys;
    TTeksten texts;
    MarkerTable markers;
    OPTIES options;
    TVormgeving appearance;
    int clockMinutes = 0;
    RecordingSheets recorder;
    // Declared last and therefore destroyed first, before the stores it points to.
    DrawingContext context;
};
