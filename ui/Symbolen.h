#pragma once

#include <QCursor>
#include <array>
#include <cstdint>
#include <memory>

#include "ui/SymbolSheets.h"
#include "ui/Tselbmp.h"

// The symbol sheets of a group of panel styles, kept until the program ends. A style's sheets
// are loaded when it is first drawn, so that the program holds only the styles it shows.
// GUI thread only.
class TSymbolen {
  public:
    // The styles 0 to 3 and the styles 4 to 7.
    enum class Group { StaticStyles, PanelStyles };

    // Loads every sheet of the group in table order. At the first missing sheet the message
    // has been shown and the result is null.
    static std::unique_ptr<TSymbolen> Load(Group group);
    // A group with no style loaded yet.
    static std::unique_ptr<TSymbolen> Empty();

    // Loads the sheets of one style of this group in table order, once: true when they are
    // there. A missing sheet shows its message on the first try only.
    bool LoadStyle(int style);

    // The sheet of a role in a style of this group; null when the style has no such sheet.
    const TSelBitmap* Sheet(int style, SheetRole role) const;

  private:
    TSymbolen() = default;

    std::array<std::array<std::unique_ptr<TSelBitmap>, SheetRoleCount>, 8> sheets_;
    std::array<bool, 8> tried_{};
    std::array<bool, 8> loaded_{};
};

// Styles 0 to 3 and styles 4 to 7; null until a style of the group is first loaded.
extern std::unique_ptr<TSymbolen> StyleSheets;
extern std::unique_ptr<TSymbolen> PanelSymbols;

// Every sheet of styles 0 to 3 at once. False when a sheet is missing (the message has been
// shown). FreeStyleSheets lets them go.
bool LoadStyleSheets();
void FreeStyleSheets();

// Loads the sheets of a style unless they are there: at start for the options' style, and
// when a window of a style is shown, so that the missing-file message comes then.
bool LoadStyleSymbols(int style);

// The sheet of a role in any style, from StyleSheets or PanelSymbols, loaded on first use;
// null when the style has no such sheet or a sheet of the style is missing.
const TSelBitmap* SymbolSheet(int style, SheetRole role);

// The style's symbol size: the cell size of its `gleis` sheet. An unknown style, or one not
// loaded, is logged and leaves both outputs unchanged.
void GetSymbolSize(int style, int& width, int& height);

// The style's panel background as a Windows colour, from the second pixel row of its
// `gleis` sheet; style 7 takes the background of style 2. Silver for an unknown style.
uint32_t GetPanelBackgroundColour(int style);

// The drag cursors -34 to -37 (index 0 to 3); an arrow where a picture cannot be loaded.
QCursor LoadDragCursor(int index);
